#include <windows.h>

#include "support/oem_text.h"

std::wstring WideOf(std::string_view oem) {
  // The system call rejects a length of 0, so an empty text is answered here.
  if (oem.empty()) return {};
  int length = MultiByteToWideChar(CP_OEMCP, 0, oem.data(), static_cast<int>(oem.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, oem.data(), static_cast<int>(oem.size()), wide.data(), length);
  return wide;
}

std::wstring WidePathOf(std::string_view path) {
  std::wstring wide = WideOf(path);
  // Only paths get this; WideOf keeps each slash.
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}

// As the host turns a name: never by a best fit ("e" for an accented
// letter would name another file); a character with no OEM byte of its
// own becomes the code page's stand-in, which names no file.
std::string OemOf(std::wstring_view wide) {
  if (wide.empty()) return {};
  int size = static_cast<int>(wide.size());
  int length = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string oem(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), size, oem.data(), length, nullptr, nullptr);
  return oem;
}
