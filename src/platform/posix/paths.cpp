// DOS paths on a POSIX host: what the DOS layer's drive services need of
// the host (the folders of the drives, names looked up case-blind, the
// working directory entered), and the turning of a DOS path into a host
// path through the drive table. POSIX has no drives of its own (it leaves
// the host table's own-drive calls empty): every drive is a folder, Z: the
// host's root unless VASK_DRIVE_Z says otherwise.
//
// In host form (TakeHostPaths) a path is the host's own and no table is
// asked: "/" alone separates names, a relative path is taken from the
// current folder, "." and ".." stay in the path for the system to take as
// it does. A directory on the way is taken as it stands, and only where
// no entry has its name exactly is it looked for case-blind, folder by
// folder, as a DOS path's are.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/drive_table.h"
#include "platform/posix/posix_host.h"

namespace {

std::string WorkingFolderNow() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

// The names of a host path, split at slashes alone: a backslash is part of
// a host name.
std::vector<std::string> SplitHostNames(std::string_view text) {
  std::vector<std::string> names;
  std::string name;
  for (char c : text) {
    if (c == '/') {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty()) names.push_back(name);
  return names;
}

DosError NoDrive(char drive) {
  return Refuse(DosPathNotFound,
                std::string("drive ") + drive + ": is not mapped to a folder (VASK_DRIVE_" + drive + " is not set)");
}

// Walks the first count of names below the host folder root, each a folder
// found as the host finds names (the exact name, else a case-blind
// match): reached is the folder reached and parent the one before it
// (root for none), stored (when given) each name as the host stores it. On
// failure reached is the last folder found, failedAt the first name that
// is none.
DosError WalkFolders(const std::string& root, const std::vector<std::string>& names, std::size_t count,
                     std::string& reached, std::string& parent, std::vector<std::string>* stored,
                     std::size_t& failedAt) {
  reached = root;
  parent = root;
  if (stored) stored->clear();
  for (std::size_t i = 0; i < count; ++i) {
    std::string next;
    if (!FindDirectory(reached, names[i], next)) {
      failedAt = i;
      return Refuse(DosPathNotFound, "there is no folder " + names[i] + " in " + reached);
    }
    if (stored) stored->push_back(next.substr(next.find_last_of('/') + 1));
    parent = std::move(reached);
    reached = std::move(next);
  }
  return {};
}

enum class LastComponent { AsGiven, Directory };

// Walks a DOS path through the drive table from its drive's folder. Every
// component but the last must be an existing directory; the last is one
// too for LastComponent::Directory, and is left as given for AsGiven. On
// failure, resolved.Path is the host directory reached, and missing (when
// given) the components from the one not found on.
DosError WalkDosPath(std::string_view dosPath, LastComponent last, HostPath& resolved,
                     std::vector<std::string>* missing = nullptr) {
  DrivePath drive;
  char letter = 0;
  if (!MapDosPath(dosPath, drive, letter)) return NoDrive(letter ? letter : '?');
  resolved = HostPath{};
  const std::vector<std::string>& wanted = drive.Names;
  bool asGiven = last == LastComponent::AsGiven && !wanted.empty();
  std::size_t folders = asGiven ? wanted.size() - 1 : wanted.size();
  std::string reached, parent;
  std::vector<std::string> stored;
  std::size_t failedAt = 0;
  if (DosError error = WalkFolders(drive.Root, wanted, folders, reached, parent, &stored, failedAt)) {
    resolved.Path = reached;
    if (missing) missing->assign(wanted.begin() + static_cast<std::ptrdiff_t>(failedAt), wanted.end());
    return error;
  }
  if (asGiven) {
    resolved.Directory = reached;
    resolved.Name = wanted.back();
    resolved.Path = JoinHostPath(reached, resolved.Name);
    return {};
  }
  resolved.Directory = parent;
  if (!stored.empty()) resolved.Name = stored.back();
  resolved.Path = reached;
  return {};
}

// A host path made absolute from the current folder, with no doubled
// "/" and no closing one but the root's: the form in which the records
// of the host's directories know it. "." and ".." stay as given, since
// through a link ".." leads where the system takes it, not to the name
// before it.
std::string AbsoluteHostPath(std::string_view path) {
  std::string joined;
  if (path.empty() || path.front() != '/') joined = HostState().CurrentFolder + '/';
  joined += path;
  std::string absolute;
  absolute.reserve(joined.size());
  for (char c : joined)
    if (c != '/' || absolute.empty() || absolute.back() != '/') absolute += c;
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return absolute;
}

// The directory a host path names as a whole: one look at the path as it
// stands, and only where some name on the way is missing exactly, a walk
// from the root that finds each folder case-blind. A name that stands
// exactly for something other than a folder is no folder (as in a DOS
// path's walk); any other refusal is the system's own, an overlong path's
// ENAMETOOLONG among them.
DosError WalkHostDirectory(std::string_view path, HostPath& resolved) {
  resolved = HostPath{};
  // The current folder is one the process entered.
  if (path.empty()) {
    resolved.Path = HostState().CurrentFolder;
    return {};
  }
  std::string absolute = AbsoluteHostPath(path);
  struct stat status {};
  if (stat(absolute.c_str(), &status) == 0) {
    if (!S_ISDIR(status.st_mode)) return Refuse(DosPathNotFound, absolute + " is no folder");
    resolved.Path = std::move(absolute);
    return {};
  }
  if (errno != ENOENT) return ErrorOfErrno(errno);
  std::vector<std::string> names = SplitHostNames(absolute);
  std::string reached, parent;
  std::size_t failedAt = 0;
  if (DosError error = WalkFolders("/", names, names.size(), reached, parent, nullptr, failedAt)) return error;
  resolved.Path = std::move(reached);
  return {};
}

// A host path's directory part, walked once for every path that names it
// the same way, and its last name as given.
DosError ResolveHostPath(std::string_view path, HostPath& resolved) {
  std::size_t split = path.rfind('/');
  std::string_view name = split == std::string_view::npos ? path : path.substr(split + 1);
  if (name.empty() || name == "." || name == "..") {
    // A path that names a directory as a whole has no name of its own in
    // it: where ".." leads is the system's to say.
    if (DosError error = WalkHostDirectory(path, resolved)) return error;
    resolved.Directory = resolved.Path;
    return {};
  }
  std::string directory(split == std::string_view::npos ? std::string_view() : path.substr(0, split + 1));
  if (!FindResolvedDirectory(directory, resolved.Directory)) {
    HostPath walked;
    if (DosError error = WalkHostDirectory(directory, walked)) return error;
    NoteResolvedDirectory(std::move(directory), walked.Path);
    resolved.Directory = walked.Path;
  }
  resolved.Name = name;
  resolved.Path = JoinHostPath(resolved.Directory, name);
  return {};
}

}  // namespace

void PosixTakeHostPaths() {
  PosixState& state = HostState();
  state.HostPaths = true;
  // No path has been used: the process works where it started.
  state.CurrentFolder = PosixStartFolder();
}

std::string PosixCurrentFolder() { return HostState().CurrentFolder; }

std::string PosixStartFolder() {
  PosixState& state = HostState();
  if (state.StartDirectory.empty()) state.StartDirectory = WorkingFolderNow();
  return state.StartDirectory;
}

void PosixDriveFolders(const std::array<std::string, 26>& texts, const std::string& start,
                       std::array<std::string, 26>& folders) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string root = texts[i];
    if (root.empty() && i == 'Z' - 'A') root = "/";
    if (!root.empty() && root[0] != '/') root = JoinHostPath(start, root);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    folders[i] = std::move(root);
  }
}

bool PosixFolderHolds(const std::string& folder, const std::string& inner, std::vector<std::string>& names) {
  char canonical[PATH_MAX];
  if (!realpath(folder.c_str(), canonical)) return false;
  std::string base = canonical;
  bool holds = base == "/" || inner == base || inner.compare(0, base.size() + 1, base + "/") == 0;
  if (holds) names = SplitHostNames(base == "/" ? inner : inner.substr(base.size()));
  return holds;
}

DosError PosixFindFolder(const std::string& root, const std::vector<std::string>& names, std::string& folder,
                         std::vector<std::string>& stored) {
  std::string parent;
  std::size_t failedAt = 0;
  return WalkFolders(root, names, names.size(), folder, parent, &stored, failedAt);
}

DosError PosixEnterFolder(const std::string& folder) {
  // A DOS path may stand for another entry now: it is walked again.
  NoteChange(Change::CurrentDirectory);
  PosixState& state = HostState();
  if (!state.HostPaths) return EnterHostDirectory(folder);
  // A host path: the folder as it stands, else the one found case-blind.
  std::string absolute = AbsoluteHostPath(folder);
  DosError error = EnterHostDirectory(absolute);
  if (error.Code == DosFileNotFound) {
    HostPath walked;
    if (DosError missing = WalkHostDirectory(absolute, walked)) return missing;
    absolute = std::move(walked.Path);
    error = EnterHostDirectory(absolute);
  }
  if (!error) state.CurrentFolder = std::move(absolute);
  return error;
}

DosError ResolvePath(std::string_view path, HostPath& resolved) {
  if (HostState().HostPaths) return ResolveHostPath(path, resolved);
  // Most paths are a directory the run names again and again and a plain
  // name in it: the directory is walked once.
  std::size_t split = path.find_last_of("\\/");
  std::string_view name = split == std::string_view::npos ? std::string_view() : path.substr(split + 1);
  if (name.empty() || name == "." || name == "..") return WalkDosPath(path, LastComponent::AsGiven, resolved);
  std::string directory(path.substr(0, split + 1));
  if (!FindResolvedDirectory(directory, resolved.Directory)) {
    HostPath walked;
    if (DosError error = WalkDosPath(directory, LastComponent::Directory, walked)) return error;
    NoteResolvedDirectory(std::move(directory), walked.Path);
    resolved.Directory = walked.Path;
  }
  resolved.Name = name;
  resolved.Path = JoinHostPath(resolved.Directory, name);
  return {};
}

DosError ResolveDirectory(std::string_view path, HostPath& resolved) {
  if (HostState().HostPaths) return WalkHostDirectory(path, resolved);
  return WalkDosPath(path, LastComponent::Directory, resolved);
}

std::string PosixHostPathOf(std::string_view path) {
  // A host path is the host's name already.
  if (HostState().HostPaths) return std::string(path);
  HostPath resolved;
  if (!ResolvePath(path, resolved)) {
    if (!resolved.Name.empty()) ResolveToCaseVariant(resolved);
    return resolved.Path;
  }
  // As far as the path leads, and the rest as given.
  std::vector<std::string> missing;
  if (!WalkDosPath(path, LastComponent::AsGiven, resolved, &missing) || missing.empty()) return "";
  std::string host = resolved.Path;
  for (const std::string& piece : missing) host = JoinHostPath(host, piece);
  return host;
}

bool PosixEntryExists(std::string_view path) {
  HostPath resolved;
  if (ResolvePath(path, resolved) || resolved.Name.empty()) return false;
  std::string found;
  return FindEntry(resolved.Directory, resolved.Name, found);
}

DosError PosixIdentifyDirectory(std::string_view path, DirectoryId& id) {
  HostPath resolved;
  if (DosError error = ResolveDirectory(path, resolved)) return error;
  struct stat status {};
  if (stat(resolved.Path.c_str(), &status) != 0) return ErrorOfErrno(errno);
  id = DirectoryId{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  return {};
}
