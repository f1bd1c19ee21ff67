// DOS paths on Windows: what the DOS layer's drive services need of the host
// (the folders of the drives, the working directory entered), the
// system's own drives for the letters no variable maps, and the system's
// path of every DOS path.
//
// A letter that VASK_DRIVE_X maps is a folder, as a DOS emulator's drive
// is (DOSBox's C: on a station whose mailer runs in it): the drive table
// keeps its current directory. Any other letter is the system's own drive:
// the system keeps the process directory, and cmd.exe's "=X:" variables
// keep the directory of every other drive, which GetFullPathNameW("X:")
// resolves. Leaving a system drive writes its directory into its variable,
// so that coming back finds it again. The process directory follows the
// current directory, mapped or not, so that the system sees the same
// place. A folder is handed to the drive table as UTF-8; the names below
// it are DOS texts, in the OEM code page.
#include "platform/windows/windows_host.h"

#include <windows.h>

#include "platform/dos.h"
#include "platform/drive_table.h"

namespace {

wchar_t UpperLetter(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 0x20) : c; }

bool HasDrive(std::wstring_view path) {
  return path.size() >= 2 && path[1] == L':' && UpperLetter(path[0]) >= L'A' && UpperLetter(path[0]) <= L'Z';
}

// Folder names compare as the file system compares them: letter case aside.
bool SameFolderText(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

wchar_t ProcessDrive() {
  std::wstring cwd = WorkingDirectory();
  return HasDrive(cwd) ? UpperLetter(cwd[0]) : 0;
}

// X:\PATH: the letter in upper case, no closing backslash but the root's.
std::wstring DosForm(std::wstring path) {
  if (HasDrive(path)) path[0] = UpperLetter(path[0]);
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

std::wstring Variable(const wchar_t* name) {
  DWORD need = GetEnvironmentVariableW(name, nullptr, 0);
  if (need == 0) return {};
  std::wstring value(need, L'\0');
  DWORD got = GetEnvironmentVariableW(name, value.data(), need);
  value.resize(got < need ? got : 0);
  return value;
}

std::string Utf8Of(std::wstring_view text) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::wstring WideOfUtf8(std::string_view text) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::vector<std::wstring> SplitNames(std::wstring_view text) {
  std::vector<std::wstring> names;
  while (!text.empty()) {
    std::size_t end = text.find(L'\\');
    if (end == std::wstring_view::npos) end = text.size();
    if (end > 0) names.emplace_back(text.substr(0, end));
    text.remove_prefix(end < text.size() ? end + 1 : end);
  }
  return names;
}

std::wstring JoinNames(std::wstring path, const std::vector<std::wstring>& names) {
  for (const std::wstring& name : names) {
    if (path.empty() || path.back() != L'\\') path += L'\\';
    path += name;
  }
  return path;
}

// The folder of a mapped drive's names, DOS texts below its folder.
std::wstring MappedFolder(const std::string& root, const std::vector<std::string>& names) {
  std::vector<std::wstring> wide;
  for (const std::string& name : names) wide.push_back(WideFromOem(name));
  return JoinNames(WideOfUtf8(root), wide);
}

// The directory of one of the system's drives. While a mapped drive is
// current, the process directory is that drive's folder: the process's
// own drive then keeps its directory in its variable (or where VASK
// started, if that was on it).
std::wstring SystemDriveDirectory(wchar_t letter) {
  const wchar_t drive[] = {letter, L':', 0};
  if (!CurrentMappedDrive() || letter != ProcessDrive()) return DosForm(FullPathOf(drive));
  const wchar_t variable[] = {L'=', letter, L':', 0};
  std::wstring saved = Variable(variable);
  if (!saved.empty()) return DosForm(saved);
  const std::wstring& start = HostState().StartDirectory;
  if (HasDrive(start) && UpperLetter(start[0]) == letter) return DosForm(start);
  return std::wstring{letter, L':', L'\\'};
}

// The system's full path of a DOS directory (an empty path is the current
// directory); empty when there is none.
std::wstring FullDirectory(std::string_view dos) {
  DrivePath mapped;
  char drive = 0;
  if (MapDosPath(dos, mapped, drive)) return FullPathOf(MappedFolder(mapped.Root, mapped.Names));
  std::wstring wide = WidePath(dos);
  bool lettered = HasDrive(wide);
  std::wstring_view rest = lettered ? std::wstring_view(wide).substr(2) : std::wstring_view(wide);
  if (lettered && (rest.empty() || rest[0] != L'\\') && CurrentMappedDrive() && UpperLetter(wide[0]) == ProcessDrive())
    return FullPathOf(JoinNames(SystemDriveDirectory(UpperLetter(wide[0])), SplitNames(rest)));
  return FullPathOf(wide.empty() ? std::wstring(L".") : wide);
}

// The "\\?\" form of a full path.
std::wstring LongForm(const std::wstring& full) {
  if (full.empty() || full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The current system drive's directory into its "=X:" variable.
void RememberCurrentDirectory() {
  std::wstring cwd = DosForm(WorkingDirectory());
  if (!HasDrive(cwd)) return;
  const wchar_t variable[] = {L'=', cwd[0], L':', 0};
  SetEnvironmentVariableW(variable, cwd.c_str());
}

// A directory that is not there is a path not found, as DOS reports it.
DosError EnterFolder(const std::wstring& path) {
  if (path.empty() || !SetCurrentDirectoryW(path.c_str())) {
    DosError error = ErrorOfLastError();
    if (error.Code == DosFileNotFound) error.Code = DosPathNotFound;
    return error;
  }
  return {};
}

DosError EnterSystemDirectory(const std::wstring& path) {
  if (DosError error = EnterFolder(path)) return error;
  RememberCurrentDirectory();
  return {};
}

}  // namespace

std::string WindowsStartFolder() {
  WindowsState& state = HostState();
  if (state.StartDirectory.empty()) state.StartDirectory = WorkingDirectory();
  return Utf8Of(DosForm(state.StartDirectory));
}

// A letter no variable maps is the system's own drive, not a folder.
void WindowsDriveFolders(const std::array<std::string, 26>& texts, const std::string& start,
                         std::array<std::string, 26>& folders) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    folders[i].clear();
    if (texts[i].empty()) continue;
    std::wstring folder = WidePath(texts[i]);
    // A relative folder is taken from where VASK started.
    bool relative = !HasDrive(folder) && folder[0] != L'\\';
    std::wstring full = FullPathOf(relative ? WideOfUtf8(start) + L"\\" + folder : folder);
    folders[i] = Utf8Of(DosForm(full.empty() ? folder : full));
  }
}

bool WindowsFolderHolds(const std::string& folder, const std::string& inner, std::vector<std::string>& names) {
  std::wstring root = WideOfUtf8(folder), within = DosForm(WideOfUtf8(inner));
  if (within.size() < root.size() || !SameFolderText(std::wstring_view(within).substr(0, root.size()), root))
    return false;
  bool below = within.size() == root.size() || root.back() == L'\\' || within[root.size()] == L'\\';
  if (!below) return false;
  names.clear();
  for (const std::wstring& name : SplitNames(std::wstring_view(within).substr(root.size())))
    names.push_back(OemText(name));
  return true;
}

// The file system finds names whatever their letter case: a mapped
// drive's names stand as given.
DosError WindowsFindFolder(const std::string& root, const std::vector<std::string>& names, std::string& folder,
                           std::vector<std::string>& stored) {
  std::wstring full = FullPathOf(MappedFolder(root, names));
  if (!IsDirectory(LongForm(full))) return Refuse(DosPathNotFound, "there is no such folder: " + OemText(full));
  folder = Utf8Of(full);
  stored = names;
  return {};
}

DosError WindowsEnterFolder(const std::string& folder) { return EnterFolder(WideOfUtf8(folder)); }

char WindowsOwnCurrentDrive() { return static_cast<char>(ProcessDrive()); }

bool WindowsHasOwnDrive(char letter) {
  const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
  return IsDirectory(root);
}

std::string WindowsOwnDirectory(char letter, std::string& folder) {
  wchar_t drive = static_cast<wchar_t>(letter);
  std::wstring path =
      !CurrentMappedDrive() && drive == ProcessDrive() ? DosForm(WorkingDirectory()) : SystemDriveDirectory(drive);
  folder = Utf8Of(path);
  return OemText(path);
}

DosError WindowsChangeOwnDirectory(char letter, std::string_view path, const std::string& folder) {
  if (!folder.empty()) return EnterSystemDirectory(WideOfUtf8(folder));
  wchar_t drive = static_cast<wchar_t>(letter);
  if (path.empty()) {
    // Selected in its own current directory (its root when that has gone).
    const wchar_t root[] = {drive, L':', L'\\', 0};
    if (EnterFolder(SystemDriveDirectory(drive)))
      if (DosError error = EnterFolder(root)) return error;
    RememberCurrentDirectory();
    return {};
  }
  return EnterSystemDirectory(FullPathOf(std::wstring{drive, L':'} + WidePath(path)));
}

void WindowsLeaveOwnDrive() { RememberCurrentDirectory(); }

std::wstring SystemEntryPath(std::string_view dosPath) {
  std::size_t split = dosPath.find_last_of("\\/");
  bool lettered = dosPath.size() >= 2 && dosPath[1] == ':';
  std::size_t nameAt = split != std::string_view::npos ? split + 1 : lettered ? 2 : 0;
  std::string_view name = dosPath.substr(nameAt);
  if (name.empty() || name == "." || name == "..") return LongForm(DosForm(FullDirectory(dosPath)));
  std::wstring directory = DosForm(FullDirectory(dosPath.substr(0, nameAt)));
  if (directory.empty()) return {};
  if (directory.back() != L'\\') directory += L'\\';
  return LongForm(directory + WideFromOem(name));
}

std::wstring SystemDirectoryPath(std::string_view dosPath) { return LongForm(DosForm(FullDirectory(dosPath))); }

std::wstring PlainPath(const std::wstring& path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  if (path.starts_with(L"\\\\?\\")) return path.substr(4);
  return path;
}

std::string WindowsHostPathOf(std::string_view path) { return OemText(PlainPath(SystemEntryPath(path))); }
