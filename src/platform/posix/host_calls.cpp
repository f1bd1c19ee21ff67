// The POSIX host's primitives, and its process-wide state.
#include "platform/posix/posix_host.h"

namespace {

PosixState TheState;

void PosixReset() {
  // A pass that is away goes back first.
  if (TheState.AwayPass) LeaveAfterPass(*TheState.AwayPass);
  // The station's locks stay with the process.
  std::vector<int> locks = std::move(TheState.StationLocks);
  TheState = PosixState{};
  TheState.StationLocks = std::move(locks);
}

// The program runs on the system itself: no layer lies between.
std::string PosixCompatibilityLayer() { return {}; }

const HostCalls PosixCalls = {
    .Start = PosixStart,
    .EnvValue = PosixEnvValue,
    .WriteOutput = PosixWriteOutput,
    .WriteError = PosixWriteError,
    .OnInterrupt = PosixOnInterrupt,
    .HoldInterrupts = PosixHoldInterrupts,
    .Exit = PosixExit,
    .ReadClock = PosixReadClock,
    .TickCount = PosixTickCount,
    .Delay = PosixDelay,
    .CompatibilityLayer = PosixCompatibilityLayer,
    .OpenFile = PosixOpenFile,
    .CreateFile = PosixCreateFile,
    .ReadAt = PosixReadAt,
    .Write = PosixWrite,
    .FileSize = PosixFileSize,
    .Truncate = PosixTruncate,
    .CloseFile = PosixCloseFile,
    .RemoveFile = PosixRemoveFile,
    .RemoveWhenInterrupted = PosixRemoveWhenInterrupted,
    .ListDirectory = PosixListDirectory,
    .ReadEntry = PosixReadEntry,
    .SetEntryAttributes = PosixSetEntryAttributes,
    .SetAttributes = PosixSetAttributes,
    .Rename = PosixRename,
    .IdentifyDirectory = PosixIdentifyDirectory,
    .KeepsAttributes = PosixKeepsAttributes,
    .LockEntry = PosixLockEntry,
    .HostPathOf = PosixHostPathOf,
    .StartFolder = PosixStartFolder,
    .DriveFolders = PosixDriveFolders,
    .FolderHolds = PosixFolderHolds,
    .FindFolder = PosixFindFolder,
    .EnterFolder = PosixEnterFolder,
    // No drives of its own: the own-drive calls are left empty.
    .TakeHostPaths = PosixTakeHostPaths,
    .CurrentFolder = PosixCurrentFolder,
    .ReadInput = PosixReadInput,
    // For the station tool alone.
    .EntryExists = PosixEntryExists,
    .IdentifyFile = PosixIdentifyFile,
    .FoldName = PosixFoldName,
    .FindWriteHindrance = PosixFindWriteHindrance,
    .IsEntryLocked = PosixIsEntryLocked,
    // For the test build alone.
    .OpenedPath = PosixOpenedPath,
    .ListedPath = PosixListedPath,
    .Reset = PosixReset,
};

}  // namespace

PosixState& HostState() { return TheState; }

const HostCalls& NativeHost() { return PosixCalls; }
