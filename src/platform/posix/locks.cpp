// The station's locks on a POSIX host: flock on a file or a directory
// itself, so that nothing is created or changed in it, held by a
// descriptor that stays open for the rest of the process; the kernel lets
// go of it when the process ends, however it ends. Whether another
// process holds one is asked of the lock itself: the kernel's list of
// locks names devices as the file system's superblock does, which is not
// always what stat gives (btrfs).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/posix/posix_host.h"

namespace {

// Opens the entry for reading alone, which is all a lock needs: every run
// reads the inbound directory and SETUP.FD, so it can always open them.
DosError OpenEntry(std::string_view path, bool directory, int& descriptor) {
  HostPath resolved;
  if (directory) {
    if (DosError error = ResolveDosDirectory(path, resolved)) return error;
  } else if (DosError error = FindExistingFile(path, false, resolved)) {
    return error;
  }
  descriptor = open(resolved.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (directory ? O_DIRECTORY : 0));
  if (descriptor < 0) return ErrorOfErrno(errno);
  return {};
}

bool IsHeldElsewhere(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

int64_t MonotonicMilliseconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether this process holds a lock on the same entry already: a second
// open of it would wait for the first.
bool IsHeldHere(int descriptor) {
  struct stat wanted {};
  if (fstat(descriptor, &wanted) != 0) return false;
  for (int held : HostState().StationLocks) {
    struct stat facts {};
    if (fstat(held, &facts) == 0 && facts.st_dev == wanted.st_dev && facts.st_ino == wanted.st_ino) return true;
  }
  return false;
}

}  // namespace

DosError PosixLockEntry(std::string_view path, bool directory, unsigned waitSeconds) {
  int descriptor = -1;
  if (DosError error = OpenEntry(path, directory, descriptor)) return error;
  if (IsHeldHere(descriptor)) {
    close(descriptor);
    return {};
  }
  int64_t deadline = MonotonicMilliseconds() + int64_t{waitSeconds} * 1000;
  for (;;) {
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
      HostState().StationLocks.push_back(descriptor);
      return {};
    }
    int error = errno;
    if (error == EINTR) continue;
    if (!IsHeldElsewhere(error) || MonotonicMilliseconds() >= deadline) {
      close(descriptor);
      return IsHeldElsewhere(error) ? Refuse(DosLockViolation, "another process holds its lock") : ErrorOfErrno(error);
    }
    usleep(50 * 1000);
  }
}

DosError PosixIsEntryLocked(std::string_view path, bool directory, bool& locked) {
  locked = false;
  int descriptor = -1;
  if (DosError error = OpenEntry(path, directory, descriptor)) return error;
  DosError error;
  // A shared lock that cannot be had tells that another process holds
  // the lock; one that can is let go at once.
  if (IsHeldHere(descriptor)) {
    locked = false;
  } else if (flock(descriptor, LOCK_SH | LOCK_NB) == 0) {
    flock(descriptor, LOCK_UN);
  } else if (IsHeldElsewhere(errno)) {
    locked = true;
  } else {
    error = ErrorOfErrno(errno);
  }
  close(descriptor);
  return error;
}
