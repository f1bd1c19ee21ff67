// The Windows host's primitives, and its process-wide state.
#include "platform/windows/windows_host.h"

namespace {

WindowsState TheState;

void WindowsReset() {
  // The station's locks stay with the process.
  auto locks = std::move(TheState.StationLocks);
  TheState = WindowsState{};
  TheState.StationLocks = std::move(locks);
}

const HostCalls WindowsCalls = {
    .Start = WindowsStart,
    .EnvValue = WindowsEnvValue,
    .WriteOutput = WindowsWriteOutput,
    .WriteError = WindowsWriteError,
    .OnInterrupt = WindowsOnInterrupt,
    .Exit = WindowsExit,
    .ReadClock = WindowsReadClock,
    .TickCount = WindowsTickCount,
    .Delay = WindowsDelay,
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
    .HoldInterrupts = WindowsHoldInterrupts,
    .ListDirectory = WindowsListDirectory,
    .ReadEntry = WindowsReadEntry,
    .SetAttributes = WindowsSetAttributes,
    .IdentifyFile = WindowsIdentifyFile,
    .SetEntryAttributes = WindowsSetEntryAttributes,
    .Rename = WindowsRename,
    .EntryExists = WindowsEntryExists,
    .IdentifyDirectory = WindowsIdentifyDirectory,
    .KeepsAttributes = WindowsKeepsAttributes,
    .HostPathOf = WindowsHostPathOf,
    .FoldName = WindowsFoldName,
    .FindWriteHindrance = WindowsFindWriteHindrance,
    .LockEntry = WindowsLockEntry,
    .IsEntryLocked = WindowsIsEntryLocked,
    .FailureText = WindowsFailureText,
    .CurrentDirectory = WindowsCurrentDirectory,
    .ChangeDirectory = WindowsChangeDirectory,
    .Reset = WindowsReset,
};

}  // namespace

WindowsState& HostState() { return TheState; }

const HostCalls& NativeHost() { return WindowsCalls; }
