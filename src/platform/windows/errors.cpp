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

namespace {

// The system's own message for an error, without its closing full stop.
std::string SystemWords(uint32_t error) {
  wchar_t* text = nullptr;
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words(text ? text : L"", length);
  if (text) LocalFree(text);
  while (!words.empty() &&
         (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' ' || words.back() == L'.'))
    words.pop_back();
  return words.empty() ? "system error " + std::to_string(error) : OemText(words);
}

}  // namespace

DosError ErrorOf(uint32_t error) {
  int code = DosCodeFor(error);
  return DosError{code, code != 0 ? SystemWords(error) : std::string()};
}

DosError ErrorOfLastError() {
  uint32_t last = GetLastError();
  // A failure that left no code is a general failure, never success.
  if (last == ERROR_SUCCESS) return DosFailure(DosGeneralFailure);
  return ErrorOf(last);
}

DosError Refuse(int code, std::string words) { return DosError{code, std::move(words)}; }
