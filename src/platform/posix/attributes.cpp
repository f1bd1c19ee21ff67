// Storing attributes on a POSIX host: the attribute byte in the extended
// attribute user.DOSATTRIB, the stamp of the modification time and size it
// was stored for in user.vask.stamp, read-only as the owner's write
// permission; whether a file system keeps them at all; and what would keep
// a write from happening, found without writing.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "platform/posix/posix_host.h"

namespace {

DosError ErrorOfStore(int error) {
  // A user attribute cannot be stored on a symbolic link at all.
  if (error == EPERM) return Refuse(DosAccessDenied, "no attribute can be stored on a link");
  return ErrorOfErrno(error);
}

DosError StoreText(const std::string& hostPath, const char* name, const std::string& value) {
  // Stored on the entry itself, never through a link: what is named is
  // what is changed.
  if (int error = StoreExtendedAttribute(hostPath, name, value)) return ErrorOfStore(error);
  return {};
}

// An entry opened without following a link, so that what is checked is
// what is changed: every change goes through the descriptor, or, for a
// file its owner may not read, through the path the descriptor gives.
DosError OpenItself(const std::string& hostPath, OpenedEntry& entry, struct stat& facts) {
  OpenEntryItself(hostPath, entry);
  // Opened without following a link, a link is met with ELOOP.
  if (entry.Descriptor < 0) return errno == ELOOP ? Refuse(DosAccessDenied, "it is a link") : ErrorOfErrno(errno);
  if (fstat(entry.Descriptor, &facts) != 0) return ErrorOfErrno(errno);
  return {};
}

mode_t ModeWanted(mode_t mode, bool readOnly) {
  mode &= 07777;
  return readOnly ? (mode & ~mode_t{S_IWUSR}) : (mode | S_IWUSR);
}

// Gives the owner's write permission back, or takes it away, through the
// entry opened itself and checked to be the file read: a mode set by path
// would follow a link swapped in.
DosError ChangeMode(const std::string& hostPath, const EntryReading& read, bool readOnly) {
  OpenedEntry entry;
  struct stat status {};
  if (DosError error = OpenItself(hostPath, entry, status)) return error;
  if (!S_ISREG(status.st_mode) || status.st_dev != read.Device || status.st_ino != read.Inode)
    return Refuse(DosAccessDenied, "it changed while it was looked at");
  mode_t wanted = ModeWanted(status.st_mode, readOnly);
  if (wanted != (status.st_mode & 07777))
    if (int error = ChangeModeOf(entry, wanted)) return ErrorOfErrno(error);
  return {};
}

// Whether storing attr would change nothing: the stored byte, the stamp
// and the permission already are what would be written.
bool AlreadyHolds(const EntryReading& reading, uint8_t attr) {
  bool readOnly = (attr & AttrReadOnly) != 0;
  return reading.StoredValid && reading.Stored == (attr & AttrSettable) && reading.StampCurrent &&
         reading.OwnerWritable != readOnly;
}

// Stores attr for the entry at hostPath, as read: the stamp stored is that
// of the reading, so that a file written after it counts as written.
DosError StoreAttributes(const std::string& hostPath, const EntryReading& read, uint8_t attr) {
  if (read.IsDirectory) return DosFailure(DosAccessDenied);
  // A link's reading is that of what it names: when that already holds
  // the value, nothing is to be stored and the link is no refusal.
  if (AlreadyHolds(read, attr)) return {};
  if (read.Kind == EntryKind::Link) return DosFailure(DosAccessDenied);
  // A stamp stored now for a file whose time lies within a step of the
  // clock could still hold after a later write in that step. A time a
  // step or more ahead of the clock vouches: a write now gives the present
  // time, not that one.
  struct timespec now {};
  ReadRealTimeClock(now);
  if (!IsSettledAt(read.Modified, now)) return DosFailure(DosFileInUse);
  bool readOnly = (attr & AttrReadOnly) != 0;
  if (read.OwnerWritable == readOnly)
    if (DosError error = ChangeMode(hostPath, read, readOnly)) return error;
  if (!read.StoredValid || read.Stored != (attr & AttrSettable)) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(attr & AttrSettable));
    if (DosError error = StoreText(hostPath, StoredAttributesName, text)) return error;
  }
  if (read.StampCurrent) return {};
  // A file system may leave the change time as it was when a value is
  // stored as it stands (ext4 does): a stamp that no longer vouches is
  // taken away first, so that storing it again dates the file's change
  // now, and it vouches again.
  if (read.StampUnvouched)
    if (int error = RemoveExtendedAttribute(hostPath, StampName)) return ErrorOfStore(error);
  // Changing the mode and the extended attributes leaves the modification
  // time and size alone, so the stamp of the reading still holds.
  return StoreText(hostPath, StampName, StampText(read.Modified.tv_sec, read.Modified.tv_nsec, read.Size));
}

}  // namespace

DosError PosixSetEntryAttributes(HostListing& listing, std::size_t index, uint8_t attr) {
  // The pass keeps the reading of the entry it read last: the one its
  // search found.
  EntryReading& read = listing.Last;
  if (index != listing.LastIndex || !read.Valid) return DosFailure(DosAccessDenied);
  std::string name(listing.Names->Name(index));
  bool holds = AlreadyHolds(read, attr);
  DosError error = StoreAttributes(EntryPath(listing.Directory, name), read, attr);
  // Once anything was tried on the entry, what was read of it may no
  // longer hold.
  if (!holds) NoteChange(Change::Changed, listing.Directory, name);
  read.Valid = false;
  return error;
}

namespace {

// The entry a DOS path names, itself (a link is not followed), found
// case-blind as DOS finds names.
DosError FindEntryItself(std::string_view path, HostPath& resolved, struct stat& status) {
  if (DosError error = ResolvePath(path, resolved)) return error;
  if (lstat(resolved.Path.c_str(), &status) != 0 &&
      (errno != ENOENT || !ResolveToCaseVariant(resolved) || lstat(resolved.Path.c_str(), &status) != 0))
    return ErrorOfErrno(errno);
  return {};
}

DosError StoreOn(const OpenedEntry& entry, const char* name, const std::string& value) {
  if (int error = StoreExtendedAttributeOf(entry, name, value)) return ErrorOfStore(error);
  return {};
}

bool ReadFrom(const OpenedEntry& entry, const char* name, std::string& value) {
  char buffer[128];
  ssize_t length = ReadExtendedAttributeOf(entry, name, buffer, sizeof buffer);
  if (length < 0) return false;
  value.assign(buffer, static_cast<std::size_t>(length));
  return true;
}

}  // namespace

DosError PosixSetAttributes(std::string_view path, uint8_t attr, const FileId* expected) {
  HostPath resolved;
  struct stat status {};
  if (DosError error = FindEntryItself(path, resolved, status)) return error;
  if (!S_ISREG(status.st_mode)) return Refuse(DosAccessDenied, "it is no plain file");
  OpenedEntry entry;
  struct stat facts {};
  if (DosError error = OpenItself(resolved.Path, entry, facts)) return error;
  // What was looked at is what is changed; with an identity given, only
  // that very file, and only while no other name leads to it.
  if (!S_ISREG(facts.st_mode) || facts.st_dev != status.st_dev || facts.st_ino != status.st_ino)
    return Refuse(DosAccessDenied, "it changed while it was looked at");
  if (expected && (static_cast<uint64_t>(facts.st_dev) != expected->Volume ||
                   static_cast<uint64_t>(facts.st_ino) != expected->Object))
    return Refuse(DosAccessDenied, "it is no longer the file that was checked");
  if (expected && facts.st_nlink != 1) return Refuse(DosAccessDenied, "another name leads to it (a hard link)");
  struct timespec now {};
  ReadRealTimeClock(now);
  struct timespec modified = ModifiedTime(facts);
  if (!IsSettledAt(modified, now)) return DosFailure(DosFileInUse);
  // From here on the entry may change: what was read of it no longer holds.
  NoteChange(Change::Changed, resolved.Directory, resolved.Name);
  mode_t wanted = ModeWanted(facts.st_mode, (attr & AttrReadOnly) != 0);
  if (wanted != (facts.st_mode & 07777))
    if (int error = ChangeModeOf(entry, wanted)) return ErrorOfErrno(error);
  char text[8];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(attr & AttrSettable));
  std::string stored;
  if (!ReadFrom(entry, StoredAttributesName, stored) || stored != text)
    if (DosError error = StoreOn(entry, StoredAttributesName, text)) return error;
  std::string stamp = StampText(modified.tv_sec, modified.tv_nsec, facts.st_size);
  std::string held;
  bool present = ReadFrom(entry, StampName, held);
  // A stamp that no longer vouches for its time is taken away and stored
  // again, which dates the file's change now (storing a value as it
  // stands may leave the change time as it was).
  struct timespec changed = ChangedTime(facts);
  if (present && held == stamp &&
      !IsStampVouchedFor(modified.tv_sec, static_cast<uint32_t>(modified.tv_nsec), changed.tv_sec,
                         static_cast<uint32_t>(changed.tv_nsec))) {
    if (int error = RemoveExtendedAttributeOf(entry, StampName)) return ErrorOfStore(error);
    present = false;
  }
  if (!present || held != stamp)
    if (DosError error = StoreOn(entry, StampName, stamp)) return error;
  return {};
}

DosError PosixIdentifyFile(std::string_view path, FileId& id) {
  HostPath resolved;
  struct stat status {};
  if (DosError error = FindEntryItself(path, resolved, status)) return error;
  if (!S_ISREG(status.st_mode)) return Refuse(DosAccessDenied, "it is no plain file");
  id = FileId{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
              static_cast<uint32_t>(status.st_nlink)};
  return {};
}

DosError PosixKeepsAttributes(std::string_view directory, bool& keeps) {
  HostPath resolved;
  if (DosError error = ResolveDirectory(directory, resolved)) return error;
  keeps = HasUserAttributes(resolved.Path);
  return {};
}

DosError PosixFindWriteHindrance(std::string_view path, WriteHindrance& hindrance) {
  hindrance = WriteHindrance::None;
  HostPath resolved;
  if (DosError error = ResolvePath(path, resolved)) return error;
  struct stat status {};
  if (stat(resolved.Path.c_str(), &status) != 0 &&
      (errno != ENOENT || !ResolveToCaseVariant(resolved) || stat(resolved.Path.c_str(), &status) != 0))
    return ErrorOfErrno(errno);
  struct statvfs volume {};
  if (statvfs(resolved.Path.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY)) {
    hindrance = WriteHindrance::ReadOnlyFileSystem;
  } else if (IsImmutable(resolved.Path, S_ISDIR(status.st_mode))) {
    hindrance = WriteHindrance::Immutable;
  } else if (S_ISREG(status.st_mode) && !(status.st_mode & S_IWUSR)) {
    // Read-only as DOS sees it: the owner's write permission, also for root.
    hindrance = WriteHindrance::ReadOnlyFile;
  } else if (faccessat(AT_FDCWD, resolved.Path.c_str(), W_OK, AT_EACCESS) != 0) {
    hindrance = WriteHindrance::NoPermission;
  }
  return {};
}
