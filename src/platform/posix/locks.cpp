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

// Opens the entry to lock it, giving its host path too. A file is opened
// for reading and writing where the lock is taken, as the run opens
// SETUP.FD a moment later: an NFS client makes flock a byte-range lock on
// the server, and an exclusive one needs the file open for writing. A
// directory opens for reading alone, which is all it allows; there flock
// stays the kernel's own, on NFS and FUSE alike. A look at the lock needs
// only to read.
DosError OpenEntry(std::string_view path, bool directory, bool toLock, int& descriptor, std::string& host) {
  HostPath resolved;
  if (directory) {
    if (DosError error = ResolveDirectory(path, resolved)) return error;
  } else if (DosError error = FindExistingFile(path, toLock, resolved)) {
    return error;
  }
  int access = directory || !toLock ? O_RDONLY : O_RDWR;
  descriptor = open(resolved.Path.c_str(), access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (directory ? O_DIRECTORY : 0));
  if (descriptor < 0) return ErrorOfErrno(errno);
  host = resolved.Path;
  return {};
}

bool IsHeldElsewhere(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

bool IsSameEntry(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

int64_t MonotonicMilliseconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether this process holds a lock on the same entry already: a second
// open of it would wait for the first.
bool IsHeldHere(const struct stat& wanted) {
  for (int held : HostState().StationLocks) {
    struct stat facts {};
    if (fstat(held, &facts) == 0 && IsSameEntry(facts, wanted)) return true;
  }
  return false;
}

// Takes the lock through the descriptor, polling until the deadline while
// another process holds it.
DosError LockDescriptor(int descriptor, int64_t deadline) {
  for (;;) {
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return {};
    int error = errno;
    if (error == EINTR) continue;
    if (!IsHeldElsewhere(error)) return ErrorOfErrno(error);
    if (MonotonicMilliseconds() >= deadline) return Refuse(DosLockViolation, "another process holds its lock");
    usleep(50 * 1000);
  }
}

// Locks the entry the path names, until the deadline: an entry renamed
// away and replaced while the lock was waited for is let go, and the one
// that stands under the path now is locked instead.
DosError LockUntil(std::string_view path, bool directory, int64_t deadline) {
  for (bool again = false;; again = true) {
    int descriptor = -1;
    std::string host;
    if (DosError error = OpenEntry(path, directory, true, descriptor, host)) return error;
    struct stat locked {};
    if (fstat(descriptor, &locked) != 0) {
      DosError error = ErrorOfErrno(errno);
      close(descriptor);
      return error;
    }
    if (IsHeldHere(locked)) {
      close(descriptor);
      return {};
    }
    if (DosError error = LockDescriptor(descriptor, deadline)) {
      close(descriptor);
      return error;
    }
    struct stat named {};
    if (stat(host.c_str(), &named) == 0 && IsSameEntry(named, locked)) {
      HostState().StationLocks.push_back(descriptor);
      return {};
    }
    close(descriptor);
    // An entry that is replaced again and again is locked anew until the
    // wait is over, a little apart.
    if (again) {
      if (MonotonicMilliseconds() >= deadline)
        return Refuse(DosLockViolation, "its path named another entry each time it was locked");
      usleep(50 * 1000);
    }
  }
}

}  // namespace

DosError PosixLockEntry(std::string_view path, bool directory, unsigned& waitMilliseconds) {
  int64_t start = MonotonicMilliseconds();
  DosError error = LockUntil(path, directory, start + waitMilliseconds);
  int64_t waited = MonotonicMilliseconds() - start;
  waitMilliseconds = waited >= waitMilliseconds ? 0 : waitMilliseconds - static_cast<unsigned>(waited);
  return error;
}

DosError PosixIsEntryLocked(std::string_view path, bool directory, bool& locked) {
  locked = false;
  int descriptor = -1;
  std::string host;
  if (DosError error = OpenEntry(path, directory, false, descriptor, host)) return error;
  DosError error;
  // A shared lock that cannot be had tells that another process holds
  // the lock; one that can is let go at once.
  struct stat facts {};
  if (fstat(descriptor, &facts) == 0 && IsHeldHere(facts)) {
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
