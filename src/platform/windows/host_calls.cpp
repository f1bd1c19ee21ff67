// The Windows host's primitives, and its process-wide state.
#include "platform/windows/windows_host.h"

namespace {

WindowsState TheState;

void WindowsReset() { TheState = WindowsState{}; }

const HostCalls WindowsCalls = {
    .Start = WindowsStart,
    .EnvValue = WindowsEnvValue,
    .WriteOutput = WindowsWriteOutput,
    .WriteError = WindowsWriteError,
    .OnInterrupt = WindowsOnInterrupt,
    .Exit = WindowsExit,
    .ReadClock = WindowsReadClock,
    .TickCount = WindowsTickCount,
    .CompatibilityLayer = WindowsCompatibilityLayer,
    .OpenFile = WindowsOpenFile,
    .CreateFile = WindowsCreateFile,
    .ReadAt = WindowsReadAt,
    .Write = WindowsWrite,
    .FileSize = WindowsFileSize,
    .Truncate = WindowsTruncate,
    .CloseFile = WindowsCloseFile,
    .OpenedPath = WindowsOpenedPath,
    .RemoveFile = WindowsRemoveFile,
    .RemoveWhenInterrupted = WindowsRemoveWhenInterrupted,
    .ListDirectory = WindowsListDirectory,
    .ReadEntry = WindowsReadEntry,
    .SetAttributes = WindowsSetAttributes,
    .SetEntryAttributes = WindowsSetEntryAttributes,
    .Rename = WindowsRename,
    .EntryExists = WindowsEntryExists,
    .IdentifyDirectory = WindowsIdentifyDirectory,
    .KeepsAttributes = WindowsKeepsAttributes,
    .HostPathOf = WindowsHostPathOf,
    .FoldName = WindowsFoldName,
    .FindWriteHindrance = WindowsFindWriteHindrance,
    .LockDirectory = WindowsLockDirectory,
    .IsDirectoryLocked = WindowsIsDirectoryLocked,
    .FailureText = WindowsFailureText,
    .CurrentDirectory = WindowsCurrentDirectory,
    .ChangeDirectory = WindowsChangeDirectory,
    .Reset = WindowsReset,
};

}  // namespace

WindowsState& HostState() { return TheState; }

const HostCalls& NativeHost() { return WindowsCalls; }
