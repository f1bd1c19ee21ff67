// Renaming that never replaces a file: a plain rename would silently
// destroy a file already standing under the new name.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/fault.h"
#include "platform/host.h"

int RenameFile(std::string_view oldPath, std::string_view newPath) {
  if (int fault = InjectedFault(FaultOperation::Rename, newPath)) return fault;
  HostPath source, target;
  if (int code = ResolveDosPath(oldPath, FilePathLimit, source)) return code;
  if (!source.Exists) return DosFileNotFound;
  if (int code = ResolveDosPath(newPath, FilePathLimit, target)) return code;
  // DOS names are case-blind: an entry that differs only in case is taken.
  if (target.Exists) return DosAccessDenied;
  if (renameat2(AT_FDCWD, source.Path.c_str(), AT_FDCWD, target.Path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP && error != EOPNOTSUPP) return DosCodeForErrno(error);
  // A file system that refuses the flag: a hard link cannot replace either.
  if (link(source.Path.c_str(), target.Path.c_str()) != 0) return DosCodeForErrno(errno);
  if (unlink(source.Path.c_str()) != 0) {
    error = errno;
    unlink(target.Path.c_str());
    return DosCodeForErrno(error);
  }
  return 0;
}
