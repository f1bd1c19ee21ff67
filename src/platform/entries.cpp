// Directory entries as DOS gives them: attributes, renames, whether a
// name is taken, what a directory is and keeps, the station's lock, with
// the DOS path limits kept here and the rest the host's.
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/dos_internal.h"

int SetAttributes(std::string_view path, uint8_t attr) {
  if (path.size() > FilePathLimit) return DosPathNotFound;
  return Host().SetAttributes(path, attr, nullptr);
}

int SetAttributesOfFile(std::string_view path, const FileId& expected, uint8_t attr) {
  if (path.size() > FilePathLimit) return DosPathNotFound;
  return Host().SetAttributes(path, attr, &expected);
}

int IdentifyFile(std::string_view path, FileId& id) {
  if (path.size() > FilePathLimit) return DosPathNotFound;
  return Host().IdentifyFile(path, id);
}

int SetFoundAttributes(const SearchRec& search, uint8_t attr) {
  if (search.SearchStatus != 0 || !search.Listing) return DosNoMoreFiles;
  // The path the entry is named by, as DOS would hold it.
  if (search.Directory.size() + search.Found.Name.size() > FilePathLimit) return DosPathNotFound;
  return Host().SetEntryAttributes(*search.Listing, search.FoundIndex, attr);
}

int RenameFile(std::string_view oldPath, std::string_view newPath) {
  if (oldPath.size() > FilePathLimit || newPath.size() > FilePathLimit) return DosPathNotFound;
  return Host().Rename(oldPath, newPath);
}

bool EntryExists(std::string_view path) { return path.size() <= FilePathLimit && Host().EntryExists(path); }

int IdentifyDirectory(std::string_view path, DirectoryId& id) {
  if (path.size() > DirectoryPathLimit) return DosPathNotFound;
  return Host().IdentifyDirectory(path, id);
}

int KeepsAttributes(std::string_view directory, bool& keeps) {
  if (directory.size() > DirectoryPathLimit) return DosPathNotFound;
  return Host().KeepsAttributes(directory, keeps);
}

std::string HostPathOf(std::string_view path) { return Host().HostPathOf(path); }

std::string FoldName(std::string_view name) { return Host().FoldName(name); }

int FindWriteHindrance(std::string_view path, WriteHindrance& hindrance) {
  hindrance = WriteHindrance::None;
  if (path.size() > DirectoryPathLimit) return DosPathNotFound;
  return Host().FindWriteHindrance(path, hindrance);
}

int LockEntry(std::string_view path, bool directory, unsigned waitSeconds) {
  if (path.size() > (directory ? DirectoryPathLimit : FilePathLimit)) return DosPathNotFound;
  return Host().LockEntry(path, directory, waitSeconds);
}

int IsEntryLocked(std::string_view path, bool directory, bool& locked) {
  locked = false;
  if (path.size() > (directory ? DirectoryPathLimit : FilePathLimit)) return DosPathNotFound;
  return Host().IsEntryLocked(path, directory, locked);
}

