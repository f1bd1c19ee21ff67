// Drive letters, the current drive and the current directory of each drive,
// as DOS programs see them, and the system's path of every DOS path.
//
// A letter that VASK_DRIVE_X maps is a folder, as a DOS emulator's drive
// is (DOSBox's C: on a station whose mailer runs in it): this host keeps
// its current directory, as the POSIX host keeps every drive's. Any other
// letter is the system's own drive: the system keeps the process
// directory, and cmd.exe's "=X:" variables keep the directory of every
// other drive, which GetFullPathNameW("X:") resolves. A change of drive
// writes the system drive it leaves into its variable, so that coming back
// finds it again. The process directory follows the current directory,
// mapped or not, so that the system sees the same place.
#include "platform/windows/windows_host.h"

#include <windows.h>

#include "platform/dos.h"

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

void LearnDrives() {
  WindowsState& state = HostState();
  if (state.DrivesKnown) return;
  state.DrivesKnown = true;
  if (state.StartDirectory.empty()) state.StartDirectory = WorkingDirectory();
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    wchar_t name[] = L"VASK_DRIVE_?";
    name[11] = letter;
    std::wstring folder = Variable(name);
    if (folder.empty()) continue;
    for (wchar_t& c : folder)
      if (c == L'/') c = L'\\';
    // A relative folder is taken from where VASK started, once: the run
    // changes directory, and the drive must stay where it was.
    bool relative = !HasDrive(folder) && folder[0] != L'\\';
    std::wstring full = FullPathOf(relative ? state.StartDirectory + L"\\" + folder : folder);
    state.MappedRoots[letter - L'A'] = DosForm(full.empty() ? folder : full);
  }
}

bool IsMapped(wchar_t letter) {
  if (letter < L'A' || letter > L'Z') return false;
  LearnDrives();
  return !HostState().MappedRoots[letter - L'A'].empty();
}

// The current drive is the mapped drive whose folder holds the process
// directory (the deepest such folder), in the directory below it; when
// none does, the system's drive of the process directory, unless its
// letter is mapped to another folder: then that drive, at its root.
void LearnCurrentDrive() {
  WindowsState& state = HostState();
  LearnDrives();
  if (state.CurrentKnown) return;
  state.CurrentKnown = true;
  std::wstring cwd = DosForm(WorkingDirectory());
  std::size_t deepest = 0;
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    const std::wstring& root = state.MappedRoots[letter - L'A'];
    if (root.empty() || cwd.size() < root.size() || !SameFolderText(std::wstring_view(cwd).substr(0, root.size()), root))
      continue;
    bool below = cwd.size() == root.size() || root.back() == L'\\' || cwd[root.size()] == L'\\';
    if (!below || (state.MappedCurrent && root.size() < deepest)) continue;
    deepest = root.size();
    state.MappedCurrent = letter;
    state.MappedDirectories[letter - L'A'] = SplitNames(std::wstring_view(cwd).substr(root.size()));
  }
  if (!state.MappedCurrent && IsMapped(ProcessDrive())) state.MappedCurrent = ProcessDrive();
}

wchar_t CurrentDrive() {
  LearnCurrentDrive();
  return HostState().MappedCurrent ? HostState().MappedCurrent : ProcessDrive();
}

// The folder of a mapped drive's directory.
std::wstring MappedFolder(wchar_t letter, const std::vector<std::wstring>& names) {
  return JoinNames(HostState().MappedRoots[letter - L'A'], names);
}

// The names below a mapped drive's folder that a DOS path leads to: from
// its root when the path begins with a backslash, else from the drive's
// current directory; ".." goes up, but never above the root, as in DOS.
std::vector<std::wstring> MappedNames(wchar_t letter, std::wstring_view rest) {
  std::vector<std::wstring> names;
  if (rest.empty() || rest[0] != L'\\') names = HostState().MappedDirectories[letter - L'A'];
  for (std::wstring& name : SplitNames(rest)) {
    if (name == L".") continue;
    if (name == L"..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(std::move(name));
  }
  return names;
}

// The directory of one of the system's drives. While a mapped drive is
// current, the process directory is that drive's folder: the process's
// own drive then keeps its directory in its variable (or where VASK
// started, if that was on it).
std::wstring SystemDriveDirectory(wchar_t letter) {
  LearnCurrentDrive();
  const wchar_t drive[] = {letter, L':', 0};
  if (!HostState().MappedCurrent || letter != ProcessDrive()) return DosForm(FullPathOf(drive));
  const wchar_t variable[] = {L'=', letter, L':', 0};
  std::wstring saved = Variable(variable);
  if (!saved.empty()) return DosForm(saved);
  const std::wstring& start = HostState().StartDirectory;
  if (HasDrive(start) && UpperLetter(start[0]) == letter) return DosForm(start);
  return std::wstring{letter, L':', L'\\'};
}

// The system's full path of a DOS directory (an empty path is the current
// directory); empty when there is none.
std::wstring FullDirectory(std::wstring_view dos) {
  LearnCurrentDrive();
  wchar_t letter = HasDrive(dos) ? UpperLetter(dos[0]) : 0;
  std::wstring_view rest = letter ? dos.substr(2) : dos;
  wchar_t drive = letter ? letter : CurrentDrive();
  if (IsMapped(drive)) return FullPathOf(MappedFolder(drive, MappedNames(drive, rest)));
  if (letter && (rest.empty() || rest[0] != L'\\') && HostState().MappedCurrent && letter == ProcessDrive())
    return FullPathOf(JoinNames(SystemDriveDirectory(letter), SplitNames(rest)));
  return FullPathOf(dos.empty() ? std::wstring(L".") : std::wstring(dos));
}

// The "\\?\" form of a full path.
std::wstring LongForm(const std::wstring& full) {
  if (full.empty() || full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool DriveExists(wchar_t letter) {
  if (IsMapped(letter)) return true;
  const wchar_t root[] = {letter, L':', L'\\', 0};
  return IsDirectory(root);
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

// Makes a drive the current one, in its own current directory (its root
// when that has gone), as DOS selects the drive of a path before it
// changes that drive's directory. A drive that cannot be entered leaves
// the current drive as it was.
DosError SelectDrive(wchar_t letter) {
  WindowsState& state = HostState();
  if (!state.MappedCurrent) RememberCurrentDirectory();
  if (IsMapped(letter)) {
    std::vector<std::wstring>& names = state.MappedDirectories[letter - L'A'];
    if (EnterFolder(FullPathOf(MappedFolder(letter, names)))) {
      if (DosError error = EnterFolder(state.MappedRoots[letter - L'A'])) return error;
      names.clear();
    }
    state.MappedCurrent = letter;
    return {};
  }
  const wchar_t root[] = {letter, L':', L'\\', 0};
  if (EnterFolder(SystemDriveDirectory(letter)))
    if (DosError error = EnterFolder(root)) return error;
  state.MappedCurrent = 0;
  RememberCurrentDirectory();
  return {};
}

const std::wstring* HandedOutDirectory(std::string_view text) {
  for (const auto& [issued, path] : HostState().HandedOutDirectories)
    if (issued == text) return &path;
  return nullptr;
}

}  // namespace

std::wstring SystemEntryPath(std::string_view dosPath) {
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

std::wstring SystemDirectoryPath(std::string_view dosPath) { return LongForm(DosForm(FullDirectory(WidePath(dosPath)))); }

std::wstring PlainPath(const std::wstring& path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  if (path.starts_with(L"\\\\?\\")) return path.substr(4);
  return path;
}

std::string WindowsCurrentDirectory(int drive) {
  wchar_t current = CurrentDrive();
  wchar_t letter = (drive >= 1 && drive <= 26) ? static_cast<wchar_t>(L'A' + drive - 1) : current;
  std::wstring path;
  if (IsMapped(letter))
    path = JoinNames(std::wstring{letter, L':', L'\\'}, HostState().MappedDirectories[letter - L'A']);
  else if (letter == current)
    path = DosForm(WorkingDirectory());
  else
    path = SystemDriveDirectory(letter);
  std::string text = OemText(path);
  for (auto& issued : HostState().HandedOutDirectories)
    if (issued.first == text) {
      issued.second = path;
      return text;
    }
  HostState().HandedOutDirectories.emplace_back(text, path);
  return text;
}

DosError WindowsChangeDirectory(std::string_view path) {
  if (path.empty()) return {};
  const std::wstring* issued = HandedOutDirectory(path);
  std::wstring wanted = issued ? *issued : WidePath(path);
  wchar_t letter = CurrentDrive();
  std::wstring_view rest = wanted;
  if (HasDrive(wanted)) {
    // The drive is selected first, as DOS does; its own directory then.
    letter = UpperLetter(wanted[0]);
    rest.remove_prefix(2);
    if (!DriveExists(letter)) return DosFailure(DosInvalidDrive);
    if (letter != CurrentDrive())
      if (DosError error = SelectDrive(letter)) return error;
    if (rest.empty()) return {};
  }
  if (!IsMapped(letter)) return EnterSystemDirectory(FullPathOf(wanted));
  std::vector<std::wstring> names = MappedNames(letter, rest);
  std::wstring folder = FullPathOf(MappedFolder(letter, names));
  if (!IsDirectory(LongForm(folder))) return DosFailure(DosPathNotFound);
  if (DosError error = EnterFolder(folder)) return error;
  HostState().MappedDirectories[letter - L'A'] = std::move(names);
  return {};
}

std::string WindowsHostPathOf(std::string_view path) { return OemText(PlainPath(SystemEntryPath(path))); }
