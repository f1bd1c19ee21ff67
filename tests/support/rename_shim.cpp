// Loaded ahead of the C library (LD_PRELOAD), it stands in for a file
// system without a rename that never replaces, as some network file
// systems are: renameat2 fails with EINVAL. With VASK_SHIM_NO_LINKS set,
// hard links fail with EPERM too.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

extern "C" int renameat2(int, const char*, int, const char*, unsigned int) {
  errno = EINVAL;
  return -1;
}

extern "C" int link(const char* oldPath, const char* newPath) {
  if (getenv("VASK_SHIM_NO_LINKS")) {
    errno = EPERM;
    return -1;
  }
  return linkat(AT_FDCWD, oldPath, AT_FDCWD, newPath, 0);
}
