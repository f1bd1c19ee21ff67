// The station's lock on a POSIX host: flock on the mailer directory itself,
// so that nothing is created in it, held by a descriptor that stays open
// for the rest of the process; the kernel lets go of it when the process
// ends, however it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/posix/posix_host.h"

namespace {

int OpenDirectory(std::string_view directory, int& descriptor) {
  HostPath resolved;
  if (int code = ResolveDosDirectory(directory, resolved)) return code;
  descriptor = open(resolved.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return descriptor < 0 ? DosCodeForErrno(errno) : 0;
}

bool IsHeldElsewhere(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

int64_t MonotonicMilliseconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

int PosixLockDirectory(std::string_view directory, unsigned waitSeconds) {
  PosixState& state = HostState();
  if (state.StationLock >= 0) return 0;
  int descriptor = -1;
  if (int code = OpenDirectory(directory, descriptor)) return code;
  int64_t deadline = MonotonicMilliseconds() + int64_t{waitSeconds} * 1000;
  for (;;) {
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
      state.StationLock = descriptor;
      return 0;
    }
    int error = errno;
    if (error == EINTR) continue;
    if (!IsHeldElsewhere(error) || MonotonicMilliseconds() >= deadline) {
      close(descriptor);
      return IsHeldElsewhere(error) ? Refuse(DosLockViolation, "another process holds its lock") : DosCodeForErrno(error);
    }
    usleep(50 * 1000);
  }
}

int PosixIsDirectoryLocked(std::string_view directory, bool& locked) {
  locked = false;
  int descriptor = -1;
  if (int code = OpenDirectory(directory, descriptor)) return code;
  struct stat facts {};
  int code = fstat(descriptor, &facts) == 0 ? 0 : DosCodeForErrno(errno);
  if (code == 0 && !ListsFlockOn(facts, locked)) {
    // Without /proc: a shared lock that cannot be had tells the same, and
    // is let go at once.
    if (flock(descriptor, LOCK_SH | LOCK_NB) == 0)
      flock(descriptor, LOCK_UN);
    else
      locked = IsHeldElsewhere(errno);
  }
  close(descriptor);
  return code;
}
