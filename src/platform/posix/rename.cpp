// Renaming that never replaces a file: a plain rename would silently
// destroy a file already standing under the new name.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/posix/posix_host.h"

namespace {

bool RefusesTheFlag(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// Hard links are a feature some file systems (network ones, FAT) lack.
bool RefusesLinks(int error) { return error == EPERM || error == ENOTSUP || error == ENOSYS || error == EMLINK; }

int RenameNoReplace(const std::string& source, const std::string& target) {
  int error = RenameWithoutReplacing(source, target);
  if (error == 0 || !RefusesTheFlag(error)) return error;
  // A file system that refuses the flag: a hard link cannot replace either.
  // Killed between the two steps, the file stays under both names, whole.
  if (link(source.c_str(), target.c_str()) == 0) {
    if (unlink(source.c_str()) != 0) {
      error = errno;
      unlink(target.c_str());
      return error;
    }
    return 0;
  }
  error = errno;
  if (!RefusesLinks(error)) return error;
  // Neither: make sure the name is free, then rename. Only here could a
  // name that another program creates in between be replaced.
  struct stat status {};
  if (lstat(target.c_str(), &status) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  if (rename(source.c_str(), target.c_str()) != 0) return errno;
  return 0;
}

}  // namespace

DosError PosixRename(std::string_view oldPath, std::string_view newPath) {
  HostPath source, target;
  if (DosError error = ResolvePath(oldPath, source)) return error;
  if (DosError error = ResolvePath(newPath, target)) return error;
  // DOS names are case-blind: an entry that differs only in case is taken.
  std::string found;
  if (FindEntry(target.Directory, target.Name, found)) return Refuse(DosAccessDenied, found + " exists there already");
  int error = RenameNoReplace(source.Path, target.Path);
  if (error == ENOENT && ResolveToCaseVariant(source)) error = RenameNoReplace(source.Path, target.Path);
  if (error == EEXIST) NoteChange(Change::Added, target.Directory, target.Name);
  if (error != 0) return ErrorOfErrno(error);
  NoteChange(Change::Removed, source.Directory, source.Name);
  NoteChange(Change::Added, target.Directory, target.Name);
  return {};
}
