// Host errors as the DOS codes the callers know, with the host's own words
// for them.
#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/posix/posix_host.h"

// Folds many errno values into few DOS codes; zero stays zero and unlisted values become a general
// failure. ErrorOfErrno adds the system's text, which keeps apart errors sharing a code, while
// Refuse takes its wording from the caller.
int DosCodeForErrno(int error) {
  switch (error) {
    case 0: return 0;
    case ENOENT: return DosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    // ChangeMode picks out ELOOP before calling here, because there a link means access denied.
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
    case EBADF: return DosInvalidHandle;
    case ENOMEM: return DosNotEnoughMemory;
    case ENODEV:
    case ENXIO: return DosInvalidDrive;
    case EXDEV: return DosNotSameDevice;
    // Running out of space, quota or permitted file size gives the code PosixWrite returns for a
    // zero-byte write.
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DosShortWrite;
    case EIO: return DosWriteFault;
    case ENOTSUP: return DosNotSupported;
    default: return DosGeneralFailure;
  }
}

DosError ErrorOfErrno(int error) { return DosError{DosCodeForErrno(error), std::strerror(error)}; }

DosError Refuse(int code, std::string words) { return DosError{code, std::move(words)}; }
