// DOS texts and the system's: the OEM code page both ways, and the facts
// of a path that the error codes depend on.
#include "platform/windows/windows_host.h"

#include <windows.h>

std::wstring WideFromOem(std::string_view text) {
  if (text.empty()) return {};
  int length = MultiByteToWideChar(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::wstring WidePath(std::string_view path) {
  std::wstring wide = WideFromOem(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}

// A name counts as carried only when its OEM bytes turn back into the very
// same name: a best fit ("e" for an accented letter) would name another
// file.
bool OemFromWide(std::wstring_view text, std::string& oem) {
  oem.clear();
  if (text.empty()) return true;
  BOOL defaulted = FALSE;
  int size = static_cast<int>(text.size());
  int length = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0, nullptr, &defaulted);
  oem.assign(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(), size, oem.data(), length, nullptr, &defaulted);
  return !defaulted && WideFromOem(oem) == text;
}

std::string OemText(std::wstring_view text) {
  std::string oem;
  OemFromWide(text, oem);
  return oem;
}

// The file system compares names case-blind over all of Unicode, not just
// ASCII: the upper case the system gives each letter.
std::string WindowsFoldName(std::string_view name) {
  std::wstring wide = WideFromOem(name);
  if (!wide.empty()) CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return OemText(wide);
}

std::wstring FullPathOf(const std::wstring& path) {
  const wchar_t* given = path.empty() ? L"." : path.c_str();
  wchar_t buffer[MAX_PATH];
  DWORD got = GetFullPathNameW(given, MAX_PATH, buffer, nullptr);
  if (got > 0 && got < MAX_PATH) return std::wstring(buffer, got);
  if (got == 0) return {};
  std::wstring full(got, L'\0');
  DWORD again = GetFullPathNameW(given, got, full.data(), nullptr);
  if (again == 0 || again >= got) return {};
  full.resize(again);
  return full;
}

std::wstring WorkingDirectory() {
  DWORD need = GetCurrentDirectoryW(0, nullptr);
  std::wstring path(need, L'\0');
  DWORD got = GetCurrentDirectoryW(need, path.data());
  path.resize(got < need ? got : 0);
  return path;
}

bool IsDirectory(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.empty() ? L"." : path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Exists(const std::wstring& path) {
  return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int NotFoundCode(const std::wstring& path) {
  std::size_t split = path.find_last_of(L'\\');
  if (split == std::wstring::npos) return 3;
  // The root keeps its backslash: "X:\".
  std::wstring directory = path.substr(0, split);
  if (!directory.empty() && directory.back() == L':') directory += L'\\';
  return IsDirectory(directory) ? 2 : 3;
}
