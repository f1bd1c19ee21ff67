#include "platform/windows/windows_host.h"

#include <windows.h>

#include "platform/dos.h"

// Codes below 90 are the DOS codes themselves, as the system took them
// over; the later ones the program can meet, as the DOS code its callers
// know.
int DosCodeFor(uint32_t error) {
  switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ALREADY_EXISTS: return DosAccessDenied;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return DosShortWrite;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: return DosPathNotFound;
    default: return error < 90 ? static_cast<int>(error) : DosGeneralFailure;
  }
}

int DosCodeForLastError() {
  int code = DosCodeFor(GetLastError());
  return code != 0 ? code : DosGeneralFailure;
}
