// Drive letters, the current drive and the current directory of each drive,
// and the turning of DOS paths into host paths with case-blind lookup.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/posix/posix_host.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) {
  c = AsciiUpper(c);
  return c >= 'A' && c <= 'Z';
}

std::string WorkingDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

// The components of a DOS path (split at either separator), or of a host
// path (split at slashes alone: a backslash is part of a host name).
std::vector<std::string> SplitComponents(std::string_view text, bool hostPath = false) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text) {
    if (hostPath ? c == '/' : IsSeparator(c)) {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

// The host directory that is the root of the drive, without a closing
// slash ("/" for the host's root).
bool DriveRoot(char drive, std::string& root) {
  LearnDrives();
  root = HostState().DriveRoots[drive - 'A'];
  return !root.empty();
}

void LearnCurrentDirectories() {
  PosixState& state = HostState();
  if (state.CurrentKnown) return;
  LearnDrives();
  state.CurrentKnown = true;
  // The working directory VASK started in: the process works in the
  // directory of each pass since.
  std::string cwd = state.StartDirectory;
  std::size_t deepest = 0;
  bool found = false;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    std::string root;
    if (!DriveRoot(drive, root)) continue;
    char canonical[PATH_MAX];
    if (!realpath(root.c_str(), canonical)) continue;
    std::string base = canonical;
    bool holds = base == "/" || cwd == base || cwd.compare(0, base.size() + 1, base + "/") == 0;
    if (!holds || (found && base.size() < deepest)) continue;
    found = true;
    deepest = base.size();
    state.CurrentDrive = drive;
    state.Directories[drive - 'A'] = SplitComponents(base == "/" ? cwd : cwd.substr(base.size()), true);
  }
  if (!found) {
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
      std::string root;
      if (DriveRoot(drive, root)) {
        state.CurrentDrive = drive;
        break;
      }
    }
  }
}

std::string NoDriveWords(char drive) {
  return std::string("drive ") + drive + ": is not mapped to a folder (VASK_DRIVE_" + drive + " is not set)";
}

enum class LastComponent { AsGiven, Directory };

// Walks the components of a DOS path from its drive's root. Every
// component but the last must be an existing directory; the last is one
// too for LastComponent::Directory, and is left as given for AsGiven.
// On failure, resolved.Path is the host directory reached, and missing
// (when given) the components from the one not found on.
DosError WalkDosPath(std::string_view dosPath, LastComponent last, char& drive, HostPath& resolved,
                std::vector<std::string>& hostComponents, std::vector<std::string>* missing = nullptr) {
  PosixState& state = HostState();
  LearnCurrentDirectories();
  drive = state.CurrentDrive;
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':' && IsDriveLetter(rest[0])) {
    drive = AsciiUpper(rest[0]);
    rest.remove_prefix(2);
  }
  std::string root;
  if (!DriveRoot(drive, root)) return Refuse(DosPathNotFound, NoDriveWords(drive));
  std::vector<std::string> wanted;
  if (rest.empty() || !IsSeparator(rest[0])) wanted = state.Directories[drive - 'A'];
  for (std::string& piece : SplitComponents(rest)) {
    if (piece == ".") continue;
    if (piece == "..") {
      if (!wanted.empty()) wanted.pop_back();
      continue;
    }
    wanted.push_back(piece);
  }
  std::string host = root;
  hostComponents.clear();
  resolved = HostPath{};
  resolved.Directory = root;
  resolved.Path = root;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (i + 1 == wanted.size() && last != LastComponent::Directory) {
      resolved.Directory = host;
      resolved.Name = wanted[i];
      resolved.Path = JoinHostPath(host, resolved.Name);
      return {};
    }
    std::string next;
    if (!FindDirectory(host, wanted[i], next)) {
      resolved.Path = host;
      if (missing) missing->assign(wanted.begin() + static_cast<std::ptrdiff_t>(i), wanted.end());
      return Refuse(DosPathNotFound, "there is no folder " + wanted[i] + " in " + host);
    }
    std::size_t slash = next.find_last_of('/');
    hostComponents.push_back(next.substr(slash + 1));
    resolved.Directory = host;
    resolved.Name = hostComponents.back();
    host = next;
  }
  resolved.Path = host;
  return {};
}

DosError Resolve(std::string_view dosPath, LastComponent last, HostPath& resolved) {
  char drive = 0;
  std::vector<std::string> components;
  return WalkDosPath(dosPath, last, drive, resolved, components);
}

// A change of the current directory enters it: a directory that cannot be
// entered is no directory to change to, as in DOS.
DosError EnterCurrentDirectory() {
  PosixState& state = HostState();
  std::string root;
  DriveRoot(state.CurrentDrive, root);
  std::string path = root;
  for (const std::string& name : state.Directories[state.CurrentDrive - 'A']) path = JoinHostPath(path, name);
  return EnterHostDirectory(path);
}

}  // namespace

void LearnDrives() {
  PosixState& state = HostState();
  if (state.DrivesKnown) return;
  state.DrivesKnown = true;
  if (state.StartDirectory.empty()) state.StartDirectory = WorkingDirectory();
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    std::string variable = "VASK_DRIVE_";
    variable += drive;
    const char* value = std::getenv(variable.c_str());
    std::string root = value ? value : "";
    if (root.empty() && drive == 'Z') root = "/";
    // A relative folder is taken from where VASK started, once: the run
    // changes directory, and the drive must stay where it was.
    if (!root.empty() && root[0] != '/') root = JoinHostPath(state.StartDirectory, root);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    state.DriveRoots[drive - 'A'] = root;
  }
}

DosError ResolveDosParent(std::string_view dosPath, HostPath& resolved) {
  // Most paths are a directory the run names again and again and a plain
  // name in it: the directory is walked once.
  std::size_t split = dosPath.find_last_of("\\/");
  std::string_view name = split == std::string_view::npos ? std::string_view() : dosPath.substr(split + 1);
  if (name.empty() || name == "." || name == "..") return Resolve(dosPath, LastComponent::AsGiven, resolved);
  std::string directory(dosPath.substr(0, split + 1));
  if (!FindResolvedDirectory(directory, resolved.Directory)) {
    HostPath walked;
    if (DosError error = Resolve(directory, LastComponent::Directory, walked)) return error;
    NoteResolvedDirectory(std::move(directory), walked.Path);
    resolved.Directory = walked.Path;
  }
  resolved.Name = name;
  resolved.Path = JoinHostPath(resolved.Directory, name);
  return {};
}

DosError ResolveDosDirectory(std::string_view dosPath, HostPath& resolved) {
  return Resolve(dosPath, LastComponent::Directory, resolved);
}

std::string PosixCurrentDirectory(int drive) {
  PosixState& state = HostState();
  LearnCurrentDirectories();
  char letter = (drive >= 1 && drive <= 26) ? static_cast<char>('A' + drive - 1) : state.CurrentDrive;
  std::string text = std::string(1, letter) + ":\\";
  const std::vector<std::string>& components = state.Directories[letter - 'A'];
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text += '\\';
    text += components[i];
  }
  for (auto& issued : state.HandedOutDirectories)
    if (issued.first == text) {
      issued.second = {letter, components};
      return text;
    }
  state.HandedOutDirectories.push_back({text, {letter, components}});
  return text;
}

DosError PosixChangeDirectory(std::string_view path) {
  if (path.empty()) return {};
  PosixState& state = HostState();
  // A DOS path may stand for another entry now: it is walked again.
  NoteChange(Change::CurrentDirectory);
  LearnCurrentDirectories();
  // A text CurrentDirectory gave back restores what it stood for, also
  // when a host name in it holds a backslash that the text cannot carry.
  for (const auto& [text, saved] : state.HandedOutDirectories)
    if (text == path) {
      state.CurrentDrive = saved.first;
      state.Directories[saved.first - 'A'] = saved.second;
      return EnterCurrentDirectory();
    }
  std::string_view rest = path;
  if (rest.size() >= 2 && rest[1] == ':' && IsDriveLetter(rest[0])) {
    char drive = AsciiUpper(rest[0]);
    std::string root;
    if (!DriveRoot(drive, root)) return Refuse(DosInvalidDrive, NoDriveWords(drive));
    state.CurrentDrive = drive;
    rest.remove_prefix(2);
  }
  if (rest.empty()) return EnterCurrentDirectory();
  char drive = 0;
  HostPath resolved;
  std::vector<std::string> components;
  std::string full = std::string(1, state.CurrentDrive) + ":" + std::string(rest);
  if (DosError error = WalkDosPath(full, LastComponent::Directory, drive, resolved, components)) return error;
  state.Directories[drive - 'A'] = components;
  return EnterHostDirectory(resolved.Path);
}

std::string PosixHostPathOf(std::string_view path) {
  HostPath resolved;
  if (!ResolveDosParent(path, resolved)) {
    if (!resolved.Name.empty()) ResolveToCaseVariant(resolved);
    return resolved.Path;
  }
  // As far as the path leads, and the rest as given.
  char drive = 0;
  std::vector<std::string> components, missing;
  if (!WalkDosPath(path, LastComponent::AsGiven, drive, resolved, components, &missing) || missing.empty())
    return "";
  std::string host = resolved.Path;
  for (const std::string& piece : missing) host = JoinHostPath(host, piece);
  return host;
}

bool PosixEntryExists(std::string_view path) {
  HostPath resolved;
  if (ResolveDosParent(path, resolved) || resolved.Name.empty()) return false;
  std::string found;
  return FindEntry(resolved.Directory, resolved.Name, found);
}

DosError PosixIdentifyDirectory(std::string_view path, DirectoryId& id) {
  HostPath resolved;
  if (DosError error = ResolveDosDirectory(path, resolved)) return error;
  struct stat status {};
  if (stat(resolved.Path.c_str(), &status) != 0) return ErrorOfErrno(errno);
  id = DirectoryId{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  return {};
}
