// Drive letters, the current drive and the current directory of each drive,
// and the turning of DOS paths into host paths with case-blind lookup.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/fault.h"
#include "platform/host.h"

namespace {

struct DriveState {
  bool Known = false;
  char CurrentDrive = 'Z';
  // The current directory of each drive below its root, as host names.
  std::vector<std::string> Directories[26];
  // Texts handed out by CurrentDirectory: given back, they restore that
  // state whatever their length.
  std::vector<std::string> Issued;
};

DriveState State;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) {
  c = AsciiUpper(c);
  return c >= 'A' && c <= 'Z';
}

// The host directory that is the root of the drive, without a closing
// slash ("/" for the host's root).
bool DriveRoot(char drive, std::string& root) {
  // The letter goes into the variable's name as it is, so callers must pass a capital.
  std::string variable = "VASK_DRIVE_";
  variable += drive;
  const char* value = std::getenv(variable.c_str());
  // An empty variable counts as unset, which leaves Z at the host's root and any other letter
  // without a drive.
  if (value && *value) {
    root = value;
  } else if (drive == 'Z') {
    root = "/";
  } else {
    return false;
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return true;
}

std::string JoinHost(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Runs of separators and those at either end give no empty pieces: \A\\B/ gives A and B.
std::vector<std::string> SplitComponents(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text) {
    if (IsSeparator(c)) {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

// Finds which drive the process started on by comparing its working directory with each drive's
// root. The deepest root that holds it wins, and the later letter among equals. With C at
// /srv/bbs, Z at / and the process in /srv/bbs/files, C becomes current with the directory files,
// and Z is passed over as shallower.
void LearnCurrentDirectories() {
  if (State.Known) return;
  State.Known = true;
  char buffer[PATH_MAX];
  std::string cwd = getcwd(buffer, sizeof buffer) ? buffer : "/";
  std::size_t deepest = 0;
  bool found = false;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    std::string root;
    if (!DriveRoot(drive, root)) continue;
    char canonical[PATH_MAX];
    // getcwd gives a path free of symbolic links, so the root must be resolved the same way before
    // the two are compared. A root that does not exist is passed over.
    if (!realpath(root.c_str(), canonical)) continue;
    std::string base = canonical;
    // The slash added to base keeps /srv/bb from matching /srv/bbs.
    bool holds = base == "/" || cwd == base || cwd.compare(0, base.size() + 1, base + "/") == 0;
    if (!holds || (found && base.size() < deepest)) continue;
    found = true;
    deepest = base.size();
    State.CurrentDrive = drive;
    State.Directories[drive - 'A'] = SplitComponents(base == "/" ? cwd : cwd.substr(base.size()));
  }
  // The working directory lies under no drive: the first letter that has a root is taken, with its
  // root as the current directory.
  if (!found) {
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
      std::string root;
      if (DriveRoot(drive, root)) {
        State.CurrentDrive = drive;
        break;
      }
    }
  }
}

enum class LastComponent { AsGiven, Directory };

// Walks the components of a DOS path from its drive's root. Every
// component but the last must be an existing directory; the last is one
// too for LastComponent::Directory, and is left as given for AsGiven.
int WalkDosPath(std::string_view dosPath, LastComponent last, char& drive, HostPath& resolved,
                std::vector<std::string>& hostComponents) {
  LearnCurrentDirectories();
  drive = State.CurrentDrive;
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':' && IsDriveLetter(rest[0])) {
    drive = AsciiUpper(rest[0]);
    rest.remove_prefix(2);
  }
  std::string root;
  if (!DriveRoot(drive, root)) return DosPathNotFound;
  std::vector<std::string> wanted;
  // Without a leading separator the path starts from the drive's own current directory. With C in
  // DATA, C:X.TXT becomes DATA and X.TXT, while C:\X.TXT is X.TXT alone.
  if (rest.empty() || !IsSeparator(rest[0])) wanted = State.Directories[drive - 'A'];
  for (std::string& piece : SplitComponents(rest)) {
    if (piece == ".") continue;
    // Worked out on the names alone, before any lookup, so the folder stepped back from need not
    // exist. At the root it changes nothing.
    if (piece == "..") {
      if (!wanted.empty()) wanted.pop_back();
      continue;
    }
    wanted.push_back(piece);
  }
  std::string host = root;
  hostComponents.clear();
  resolved = HostPath{};
  // These values stand when no component is left: the root itself, with an empty Name.
  resolved.Directory = root;
  resolved.Path = root;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    // The last name is not looked up and may not exist; whoever uses the result finds that out. It
    // is not added to hostComponents either.
    if (i + 1 == wanted.size() && last != LastComponent::Directory) {
      resolved.Directory = host;
      resolved.Name = wanted[i];
      resolved.Path = JoinHost(host, resolved.Name);
      return 0;
    }
    std::string next;
    if (!FindDirectory(host, wanted[i], next)) return DosPathNotFound;
    std::size_t slash = next.find_last_of('/');
    // Keeps the name from the path that was found, not the piece asked for, so the remembered
    // directories hold host names whatever letter case the caller used.
    hostComponents.push_back(next.substr(slash + 1));
    // Directory stays one step behind host, so that after the last step it is the parent of Path.
    resolved.Directory = host;
    resolved.Name = hostComponents.back();
    host = next;
  }
  resolved.Path = host;
  return 0;
}

}  // namespace

static int Resolve(std::string_view dosPath, std::size_t limit, LastComponent last, HostPath& resolved) {
  // The limit applies to the text as given, before the current directory is added. After a failure
  // resolved may be untouched or partly filled, so it is to be used only when the code is 0.
  if (dosPath.size() > limit) return DosPathNotFound;
  char drive = 0;
  std::vector<std::string> components;
  return WalkDosPath(dosPath, last, drive, resolved, components);
}

int ResolveDosParent(std::string_view dosPath, std::size_t limit, HostPath& resolved) {
  return Resolve(dosPath, limit, LastComponent::AsGiven, resolved);
}

int ResolveDosDirectory(std::string_view dosPath, std::size_t limit, HostPath& resolved) {
  return Resolve(dosPath, limit, LastComponent::Directory, resolved);
}

std::string JoinHostPath(const std::string& directory, std::string_view name) { return JoinHost(directory, name); }

std::string CurrentDirectory(int drive) {
  LearnCurrentDirectories();
  // Drives count from 1 for A, so 3 is C; 0 or a number out of range means the current drive.
  char letter = (drive >= 1 && drive <= 26) ? static_cast<char>('A' + drive - 1) : State.CurrentDrive;
  std::string text = std::string(1, letter) + ":\\";
  const std::vector<std::string>& components = State.Directories[letter - 'A'];
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text += '\\';
    text += components[i];
  }
  if (std::find(State.Issued.begin(), State.Issued.end(), text) == State.Issued.end())
    State.Issued.push_back(text);
  return text;
}

int ChangeDirectory(std::string_view path) {
  if (int fault = InjectedFault(FaultOperation::ChangeDirectory, path)) return fault;
  // An empty path changes nothing and succeeds; rest below can therefore be empty only after a
  // drive letter.
  if (path.empty()) return 0;
  LearnCurrentDirectories();
  bool issued = std::find(State.Issued.begin(), State.Issued.end(), path) != State.Issued.end();
  if (!issued && path.size() > DirectoryPathLimit) return DosPathNotFound;
  std::string_view rest = path;
  if (rest.size() >= 2 && rest[1] == ':' && IsDriveLetter(rest[0])) {
    char drive = AsciiUpper(rest[0]);
    std::string root;
    if (!DriveRoot(drive, root)) return DosInvalidDrive;
    // The drive is switched before the directory is looked up, so D:\NONE leaves D current even
    // when NONE is not found.
    State.CurrentDrive = drive;
    rest.remove_prefix(2);
  }
  char drive = 0;
  HostPath resolved;
  std::vector<std::string> components;
  if (!rest.empty()) {
    // The drive is put in front again for the walk: on C, \DATA is walked as C:\DATA and DATA as
    // C:DATA, from C's current directory.
    std::string full = std::string(1, State.CurrentDrive) + ":" + std::string(rest);
    if (int code = WalkDosPath(full, LastComponent::Directory, drive, resolved, components)) return code;
    // Stored only after the whole walk has succeeded, so a path not found leaves the drive's
    // directory as it was.
    State.Directories[drive - 'A'] = components;
  } else {
    // A drive letter alone returns to the directory remembered for that drive. Its root was
    // already found above, and the names are joined without a new lookup.
    drive = State.CurrentDrive;
    std::string root;
    DriveRoot(drive, root);
    resolved.Path = root;
    for (const std::string& name : State.Directories[drive - 'A']) resolved.Path = JoinHost(resolved.Path, name);
  }
  // The host working directory follows the current directory, so that
  // relative host operations see the same place.
  if (chdir(resolved.Path.c_str()) != 0) return DosCodeForErrno(errno);
  return 0;
}

void ForgetCurrentDirectories() {
  // The next call that needs the state learns it again from the working directory and the
  // variables. The issued texts go too, so a long one handed out earlier falls under the length
  // limit again.
  State = DriveState{};
  ForgetDirectoryIndexes();
}
