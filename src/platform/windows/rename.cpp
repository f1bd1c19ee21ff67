// Renaming that never replaces a file: MoveFileExW without the flag to
// replace, and without the one to copy, so that a target on another drive
// fails (17) as in DOS instead of becoming a copy.
#include "platform/windows/windows_host.h"

#include <windows.h>

#include "platform/dos.h"

DosError WindowsRename(std::string_view oldPath, std::string_view newPath) {
  std::wstring source = SystemEntryPath(oldPath), target = SystemEntryPath(newPath);
  SetLastError(ERROR_SUCCESS);
  if (MoveFileExW(source.c_str(), target.c_str(), 0)) return {};
  DosError error = ErrorOfLastError();
  // Wine can leave an older code behind when the target exists; the
  // target itself tells. DOS names are case-blind, and so is the lookup.
  if (Exists(target)) return Refuse(DosAccessDenied, "a file of that name exists there already");
  if (error.Code == DosFileNotFound) error.Code = Exists(source) ? NotFoundCode(target) : NotFoundCode(source);
  return error;
}
