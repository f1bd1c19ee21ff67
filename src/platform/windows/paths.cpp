// The current drive and the current directory of each drive, as DOS
// programs see them: the system keeps the process directory, and cmd.exe's
// "=X:" variables keep the directory of every other drive, which
// GetFullPathNameW("X:") resolves. A change of drive writes the one it
// leaves into its variable, so that coming back finds it again. Every
// other DOS path becomes the system's full path of what it names.
#include "platform/windows/windows_host.h"

#include <windows.h>

#include "platform/dos.h"

namespace {

wchar_t UpperLetter(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 0x20) : c; }

bool HasDrive(std::wstring_view path) {
  return path.size() >= 2 && path[1] == L':' && UpperLetter(path[0]) >= L'A' && UpperLetter(path[0]) <= L'Z';
}

std::wstring WorkingDirectory() {
  DWORD need = GetCurrentDirectoryW(0, nullptr);
  std::wstring path(need, L'\0');
  DWORD got = GetCurrentDirectoryW(need, path.data());
  path.resize(got < need ? got : 0);
  return path;
}

wchar_t CurrentDrive() {
  std::wstring cwd = WorkingDirectory();
  return HasDrive(cwd) ? UpperLetter(cwd[0]) : 0;
}

// X:\PATH: the letter in upper case, no closing backslash but the root's.
std::wstring DosForm(std::wstring path) {
  if (HasDrive(path)) path[0] = UpperLetter(path[0]);
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

std::wstring DriveDirectory(wchar_t letter) {
  const wchar_t drive[] = {letter, L':', 0};
  return DosForm(FullPathOf(drive));
}

// The current drive's directory into its "=X:" variable.
void RememberCurrentDirectory() {
  std::wstring cwd = DosForm(WorkingDirectory());
  if (!HasDrive(cwd)) return;
  const wchar_t variable[] = {L'=', cwd[0], L':', 0};
  SetEnvironmentVariableW(variable, cwd.c_str());
}

bool DriveExists(wchar_t letter) {
  const wchar_t root[] = {letter, L':', L'\\', 0};
  return IsDirectory(root);
}

// A directory that is not there is a path not found, as DOS reports it.
int EnterDirectory(const std::wstring& path) {
  if (path.empty() || !SetCurrentDirectoryW(path.c_str())) {
    int code = DosCodeForLastError();
    return code == DosFileNotFound ? DosPathNotFound : code;
  }
  RememberCurrentDirectory();
  return 0;
}

// The "\\?\" form of a full path.
std::wstring LongForm(const std::wstring& full) {
  if (full.empty() || full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The system's full path of a DOS directory (an empty path is the current
// directory); empty when there is none.
std::wstring FullDirectory(std::wstring_view dos) {
  return FullPathOf(dos.empty() ? std::wstring(L".") : std::wstring(dos));
}

const std::wstring* IssuedDirectory(std::string_view text) {
  for (const auto& [issued, path] : State().Issued)
    if (issued == text) return &path;
  return nullptr;
}

}  // namespace

std::wstring EntryPath(std::string_view dosPath) {
  std::wstring dos = WidePath(dosPath);
  std::size_t split = dos.find_last_of(L'\\');
  std::size_t nameAt = split != std::wstring::npos ? split + 1 : HasDrive(dos) ? 2 : 0;
  std::wstring_view name = std::wstring_view(dos).substr(nameAt);
  if (name.empty() || name == L"." || name == L"..") return LongForm(DosForm(FullDirectory(dos)));
  std::wstring directory = DosForm(FullDirectory(std::wstring_view(dos).substr(0, nameAt)));
  if (directory.empty()) return {};
  if (directory.back() != L'\\') directory += L'\\';
  return LongForm(directory + std::wstring(name));
}

std::wstring DirectoryPath(std::string_view dosPath) { return LongForm(DosForm(FullDirectory(WidePath(dosPath)))); }

std::wstring PlainPath(const std::wstring& path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  if (path.starts_with(L"\\\\?\\")) return path.substr(4);
  return path;
}

std::string WindowsCurrentDirectory(int drive) {
  wchar_t letter = (drive >= 1 && drive <= 26) ? static_cast<wchar_t>(L'A' + drive - 1) : CurrentDrive();
  std::wstring path = letter == CurrentDrive() ? DosForm(WorkingDirectory()) : DriveDirectory(letter);
  std::string text = OemText(path);
  for (auto& issued : State().Issued)
    if (issued.first == text) {
      issued.second = path;
      return text;
    }
  State().Issued.emplace_back(text, path);
  return text;
}

int WindowsChangeDirectory(std::string_view path) {
  if (path.empty()) return 0;
  const std::wstring* issued = IssuedDirectory(path);
  std::wstring wanted = issued ? *issued : WidePath(path);
  if (HasDrive(wanted)) {
    // The drive is selected first, as DOS does; its own directory then.
    wchar_t letter = UpperLetter(wanted[0]);
    if (!DriveExists(letter)) return DosInvalidDrive;
    if (letter != CurrentDrive()) {
      RememberCurrentDirectory();
      const wchar_t root[] = {letter, L':', L'\\', 0};
      if (EnterDirectory(DriveDirectory(letter)) != 0)
        if (int code = EnterDirectory(root)) return code;
    }
    if (wanted.size() == 2) return 0;
  }
  return EnterDirectory(FullPathOf(wanted));
}

std::string WindowsHostPathOf(std::string_view path) { return OemText(PlainPath(EntryPath(path))); }
