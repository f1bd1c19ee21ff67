#include <cerrno>

#include "platform/dos.h"
#include "platform/posix/posix_host.h"

// Every host error the program can meet, as the DOS code its callers know.
int DosCodeForErrno(int error) {
  switch (error) {
    case 0: return 0;
    case ENOENT: return DosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return DosPathNotFound;
    case EMFILE:
    case ENFILE: return DosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ENOTEMPTY: return DosAccessDenied;
    case EBADF: return 6;    // invalid handle
    case ENOMEM: return 8;   // insufficient memory
    case ENODEV:
    case ENXIO: return DosInvalidDrive;
    case EXDEV: return DosNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DosShortWrite;
    case EIO: return 29;     // write fault
    case ENOTSUP: return DosNotSupported;
    default: return DosGeneralFailure;
  }
}
