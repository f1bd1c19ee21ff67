// Directory entries as DOS gives them: attributes, renames, whether a
// name is taken, what a directory is and keeps, the station's locks, with
// the DOS path limits kept here and the rest the host's.
#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/host.h"

DosError SetAttributes(std::string_view path, uint8_t attr) {
  if (DosError refused = AdmitPath(path, FilePathLimit)) return refused;
  return Host().SetAttributes(path, attr, nullptr);
}

DosError SetAttributesOfFile(std::string_view path, const FileId& expected, uint8_t attr) {
  if (DosError refused = AdmitPath(path, FilePathLimit)) return refused;
  return Host().SetAttributes(path, attr, &expected);
}

DosError IdentifyFile(std::string_view path, FileId& id) {
  if (DosError refused = AdmitPath(path, FilePathLimit)) return refused;
  return Host().IdentifyFile(path, id);
}

DosError SetFoundAttributes(const SearchRec& search, uint8_t attr) {
  if (search.SearchStatus != 0 || !search.Listing) return DosFailure(DosNoMoreFiles);
  // A reading of names alone holds too little to store from, on every host.
  if (search.Detail == SearchDetail::Names) return DosFailure(DosAccessDenied);
  // The path the entry is named by, as DOS would hold it; put together only
  // to be refused. A host path has no such limit.
  if (search.Directory.size() + search.Found.Name.size() > FilePathLimit && ChosenPathForm() == PathForm::Dos)
    return CheckPathLength(search.Directory + search.Found.Name, FilePathLimit);
  return Host().SetEntryAttributes(*search.Listing, search.FoundIndex, attr);
}

DosError RenameFile(std::string_view oldPath, std::string_view newPath) {
  if (DosError refused = AdmitPath(oldPath, FilePathLimit)) return refused;
  if (DosError refused = CheckPathLength(newPath, FilePathLimit)) return refused;
  return Host().Rename(oldPath, newPath);
}

bool EntryExists(std::string_view path) { return !AdmitPath(path, FilePathLimit) && Host().EntryExists(path); }

DosError IdentifyDirectory(std::string_view path, DirectoryId& id) {
  if (DosError refused = AdmitPath(path, DirectoryPathLimit)) return refused;
  return Host().IdentifyDirectory(path, id);
}

DosError KeepsAttributes(std::string_view directory, bool& keeps) {
  if (DosError refused = AdmitPath(directory, DirectoryPathLimit)) return refused;
  return Host().KeepsAttributes(directory, keeps);
}

std::string HostPathOf(std::string_view path) {
  LearnDrives();
  return Host().HostPathOf(path);
}

std::string FoldName(std::string_view name) { return Host().FoldName(name); }

DosError FindWriteHindrance(std::string_view path, WriteHindrance& hindrance) {
  hindrance = WriteHindrance::None;
  if (DosError refused = AdmitPath(path, DirectoryPathLimit)) return refused;
  return Host().FindWriteHindrance(path, hindrance);
}

std::string MeaningOfHindrance(WriteHindrance hindrance) {
  switch (hindrance) {
    case WriteHindrance::None: return "";
    case WriteHindrance::ReadOnlyFile: return "the file is read-only";
    case WriteHindrance::ReadOnlyFileSystem: return "its file system is mounted read-only";
    case WriteHindrance::Immutable: return "it is immutable (chattr +i or +a)";
    case WriteHindrance::NoPermission: return "this user may not write to it";
  }
  return "";
}

DosError LockEntry(std::string_view path, bool directory, unsigned& waitMilliseconds) {
  if (DosError refused = AdmitPath(path, directory ? DirectoryPathLimit : FilePathLimit)) return refused;
  return Host().LockEntry(path, directory, waitMilliseconds);
}

DosError IsEntryLocked(std::string_view path, bool directory, bool& locked) {
  locked = false;
  if (DosError refused = AdmitPath(path, directory ? DirectoryPathLimit : FilePathLimit)) return refused;
  return Host().IsEntryLocked(path, directory, locked);
}
