#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/posix/posix_host.h"

namespace {

int CodeForErrno(int error) {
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

}  // namespace

// Every host error the program can meet, as the DOS code its callers know.
int DosCodeForErrno(int error) {
  int code = CodeForErrno(error);
  PosixState& state = HostState();
  state.LastFailureCode = code;
  state.LastFailureErrno = error;
  return code;
}

int Refuse(int code, std::string words) {
  PosixState& state = HostState();
  state.LastFailureCode = code;
  state.LastFailureErrno = 0;
  state.LastFailureWords = std::move(words);
  return code;
}

std::string PosixFailureText(int code) {
  const PosixState& state = HostState();
  if (code == 0 || state.LastFailureCode != code) return "";
  return state.LastFailureErrno != 0 ? std::strerror(state.LastFailureErrno) : state.LastFailureWords;
}
