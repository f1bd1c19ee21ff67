// DOS paths on a POSIX host: what the DOS layer's drive table needs of the
// host (the folders of the drives, names looked up case-blind, the working
// directory entered), and the turning of a DOS path into a host path
// through that table. POSIX has no drives of its own: every drive is a
// folder, Z: the host's root unless VASK_DRIVE_Z says otherwise.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/drives.h"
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
  return Refuse(DosPathNotFound, std::string("drive ") + drive + ": is not mapped to a folder (VASK_DRIVE_" + drive +
                                     " is not set)");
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
  resolved.Directory = drive.Root;
  resolved.Path = drive.Root;
  const std::vector<std::string>& wanted = drive.Names;
  std::string host = drive.Root;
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
    resolved.Directory = host;
    resolved.Name = next.substr(next.find_last_of('/') + 1);
    host = next;
  }
  resolved.Path = host;
  return {};
}

}  // namespace

std::string PosixStartFolder() {
  PosixState& state = HostState();
  if (state.StartDirectory.empty()) state.StartDirectory = WorkingFolderNow();
  return state.StartDirectory;
}

std::string PosixDriveFolder(char letter, std::string_view text, const std::string& start) {
  std::string root(text);
  if (root.empty() && letter == 'Z') root = "/";
  if (!root.empty() && root[0] != '/') root = JoinHostPath(start, root);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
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
  std::string host = root;
  stored.clear();
  for (const std::string& name : names) {
    std::string next;
    if (!FindDirectory(host, name, next)) return Refuse(DosPathNotFound, "there is no folder " + name + " in " + host);
    stored.push_back(next.substr(next.find_last_of('/') + 1));
    host = next;
  }
  folder = host;
  return {};
}

DosError PosixEnterFolder(const std::string& folder) {
  // A DOS path may stand for another entry now: it is walked again.
  NoteChange(Change::CurrentDirectory);
  return EnterHostDirectory(folder);
}

// POSIX has no drives of its own.
char PosixOwnCurrentDrive() { return 0; }

bool PosixHasOwnDrive(char) { return false; }

std::string PosixOwnDirectory(char, std::string& folder) {
  folder.clear();
  return "";
}

DosError PosixChangeOwnDirectory(char letter, std::string_view, const std::string&) {
  DosError error = NoDrive(letter ? letter : 'X');
  error.Code = DosInvalidDrive;
  return error;
}

void PosixLeaveOwnDrive() {}

DosError ResolveDosParent(std::string_view dosPath, HostPath& resolved) {
  // Most paths are a directory the run names again and again and a plain
  // name in it: the directory is walked once.
  std::size_t split = dosPath.find_last_of("\\/");
  std::string_view name = split == std::string_view::npos ? std::string_view() : dosPath.substr(split + 1);
  if (name.empty() || name == "." || name == "..") return WalkDosPath(dosPath, LastComponent::AsGiven, resolved);
  std::string directory(dosPath.substr(0, split + 1));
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

DosError ResolveDosDirectory(std::string_view dosPath, HostPath& resolved) {
  return WalkDosPath(dosPath, LastComponent::Directory, resolved);
}

std::string PosixHostPathOf(std::string_view path) {
  HostPath resolved;
  if (!ResolveDosParent(path, resolved)) {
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
