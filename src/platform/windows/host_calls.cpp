// The Windows host's primitives, and its process-wide state.
#include "platform/windows/windows_host.h"

namespace {

// Binds the host interface to Windows: callers get one constant table of functions, and those
// functions share one state object through HostState(). That object carries what must outlast a
// single call, such as the start directory, the station's held locks and the path to delete on an
// interrupt. The console interrupt handler reads it too, on a thread of its own.
WindowsState TheState;

void WindowsReset() {
  // The station's locks stay with the process.
  auto locks = std::move(TheState.StationLocks);
  // Empties StartDirectory among the rest, so the next WindowsStartFolder takes the working
  // directory of that moment.
  TheState = WindowsState{};
  // Without the list IsHeldHere would miss a mutex this process still owns, and
  // WindowsIsEntryLocked would report it as locked by another run.
  TheState.StationLocks = std::move(locks);
}

// Designated initializers must follow the order in which HostCalls declares its fields.
const HostCalls WindowsCalls = {
    .Start = WindowsStart,
    .EnvValue = WindowsEnvValue,
    .WriteOutput = WindowsWriteOutput,
    .WriteError = WindowsWriteError,
    .OnInterrupt = WindowsOnInterrupt,
    .HoldInterrupts = WindowsHoldInterrupts,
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
    .RemoveFile = WindowsRemoveFile,
    .RemoveWhenInterrupted = WindowsRemoveWhenInterrupted,
    .ListDirectory = WindowsListDirectory,
    .ReadEntry = WindowsReadEntry,
    .SetEntryAttributes = WindowsSetEntryAttributes,
    .SetAttributes = WindowsSetAttributes,
    .Rename = WindowsRename,
    .IdentifyDirectory = WindowsIdentifyDirectory,
    .KeepsAttributes = WindowsKeepsAttributes,
    .LockEntry = WindowsLockEntry,
    .HostPathOf = WindowsHostPathOf,
    .StartFolder = WindowsStartFolder,
    .DriveFolders = WindowsDriveFolders,
    .FolderHolds = WindowsFolderHolds,
    .FindFolder = WindowsFindFolder,
    .EnterFolder = WindowsEnterFolder,
    .OwnCurrentDrive = WindowsOwnCurrentDrive,
    .HasOwnDrive = WindowsHasOwnDrive,
    .OwnDirectory = WindowsOwnDirectory,
    .ChangeOwnDirectory = WindowsChangeOwnDirectory,
    .LeaveOwnDrive = WindowsLeaveOwnDrive,
    // For the station tool alone.
    .EntryExists = WindowsEntryExists,
    .IdentifyFile = WindowsIdentifyFile,
    .FoldName = WindowsFoldName,
    .FindWriteHindrance = WindowsFindWriteHindrance,
    .IsEntryLocked = WindowsIsEntryLocked,
    // For the test build alone.
    .OpenedPath = WindowsOpenedPath,
    .ListedPath = WindowsListedPath,
    .Reset = WindowsReset,
};

}  // namespace

// WindowsReset assigns into this same object, so a reference kept across a reset stays valid but
// sees the new values.
WindowsState& HostState() { return TheState; }

const HostCalls& NativeHost() { return WindowsCalls; }
