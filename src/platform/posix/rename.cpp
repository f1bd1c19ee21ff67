// Renaming that never replaces a file: a plain rename would silently
// destroy a file already standing under the new name.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/posix/posix_host.h"

namespace {

int RenameNoReplace(const std::string& source, const std::string& target) {
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP && error != EOPNOTSUPP) return error;
  // A file system that refuses the flag: a hard link cannot replace either.
  if (link(source.c_str(), target.c_str()) != 0) return errno;
  if (unlink(source.c_str()) != 0) {
    error = errno;
    unlink(target.c_str());
    return error;
  }
  return 0;
}

}  // namespace

int PosixRename(std::string_view oldPath, std::string_view newPath) {
  HostPath source, target;
  if (int code = ResolveDosParent(oldPath, source)) return code;
  if (int code = ResolveDosParent(newPath, target)) return code;
  // DOS names are case-blind: an entry that differs only in case is taken.
  std::string found;
  if (FindEntry(target.Directory, target.Name, found)) return DosAccessDenied;
  int error = RenameNoReplace(source.Path, target.Path);
  if (error == ENOENT && TakeCaseVariant(source)) error = RenameNoReplace(source.Path, target.Path);
  if (error == EEXIST) NoteEntryAdded(target.Directory, target.Name);
  if (error != 0) return DosCodeForErrno(error);
  NoteEntryRemoved(source.Directory, source.Name);
  NoteEntryAdded(target.Directory, target.Name);
  return 0;
}
