// Storing attributes on a POSIX host: the attribute byte in the extended
// attribute user.DOSATTRIB, the stamp of the modification time and size it
// was stored for in user.vask.stamp, read-only as the owner's write
// permission; whether a file system keeps them at all; and what would keep
// a write from happening, found without writing.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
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
  // lsetxattr never follows a link: what is named is what is changed.
  if (lsetxattr(hostPath.c_str(), name, value.data(), value.size(), 0) == 0) return {};
  return ErrorOfStore(errno);
}

// Gives the owner's write permission back, or takes it away, through a
// descriptor of the entry opened without following a link and checked to
// be the file read: a mode set by path would follow a link swapped in.
// A file without read permission is opened as a path and changed through
// /proc.
DosError ChangeMode(const std::string& hostPath, const EntryReading& read, bool readOnly) {
  std::string procPath;
  int descriptor = OpenEntryForModeChange(hostPath, procPath);
  // O_NOFOLLOW meets a link with ELOOP: it is never followed.
  if (descriptor < 0) return errno == ELOOP ? Refuse(DosAccessDenied, "it is a link") : ErrorOfErrno(errno);
  struct stat status {};
  DosError error;
  if (fstat(descriptor, &status) != 0)
    error = ErrorOfErrno(errno);
  else if (!S_ISREG(status.st_mode) || status.st_dev != read.Device || status.st_ino != read.Inode)
    error = Refuse(DosAccessDenied, "it changed while it was looked at");
  if (!error) {
    mode_t mode = status.st_mode & 07777;
    mode_t wanted = readOnly ? (mode & ~mode_t{S_IWUSR}) : (mode | S_IWUSR);
    int done = wanted == mode ? 0 : procPath.empty() ? fchmod(descriptor, wanted) : chmod(procPath.c_str(), wanted);
    if (done != 0) error = ErrorOfErrno(errno);
  }
  close(descriptor);
  return error;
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
  if (read.Kind == EntryKind::Link || read.IsDirectory) return DosFailure(DosAccessDenied);
  if (AlreadyHolds(read, attr)) return {};
  // A stamp stored now for a file whose time lies within a step of the
  // clock could still hold after a later write in that step. A time a
  // step or more ahead of the clock vouches: a write now gives the present
  // time, not that one.
  struct timespec now {};
  ReadFileSystemClock(now);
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
  // Changing the mode and the extended attributes leaves the modification
  // time and size alone, so the stamp of the reading still holds.
  return StoreText(hostPath, StampName, StampText(read.Modified.tv_sec, read.Modified.tv_nsec, read.Size));
}

}  // namespace

DosError PosixSetEntryAttributes(HostListing& listing, std::size_t index, uint8_t attr) {
  if (index >= listing.Readings.size() || !listing.Readings[index].Valid) return DosFailure(DosAccessDenied);
  EntryReading& read = listing.Readings[index];
  const std::string& name = listing.Names[index];
  DosError error = StoreAttributes(EntryPath(listing.Directory, name), read, attr);
  // What was read of the entry no longer holds.
  if (!error && !AlreadyHolds(read, attr)) ForgetReading(listing.Directory, &listing, index);
  read.Valid = false;
  return error;
}

namespace {

// The entry a DOS path names, itself (a link is not followed), found
// case-blind as DOS finds names.
DosError FindEntryItself(std::string_view path, HostPath& resolved, struct stat& status) {
  if (DosError error = ResolveDosParent(path, resolved)) return error;
  if (lstat(resolved.Path.c_str(), &status) != 0 && (errno != ENOENT || !ResolveToCaseVariant(resolved) ||
                                                     lstat(resolved.Path.c_str(), &status) != 0))
    return ErrorOfErrno(errno);
  return {};
}

// An entry opened without following a link, so that what is checked is
// what is changed: every store goes through the descriptor, or, for a
// file its owner may not read, through the descriptor's /proc path.
struct OpenedEntry {
  int Descriptor = -1;
  std::string ProcPath;
  struct stat Facts {};
  ~OpenedEntry() {
    if (Descriptor >= 0) close(Descriptor);
  }
  const char* Path() const { return ProcPath.c_str(); }
};

DosError StoreOn(const OpenedEntry& entry, const char* name, const std::string& value) {
  int done = entry.ProcPath.empty() ? fsetxattr(entry.Descriptor, name, value.data(), value.size(), 0)
                                    : setxattr(entry.Path(), name, value.data(), value.size(), 0);
  if (done == 0) return {};
  return ErrorOfStore(errno);
}

bool ReadFrom(const OpenedEntry& entry, const char* name, std::string& value) {
  char buffer[128];
  ssize_t length = entry.ProcPath.empty() ? fgetxattr(entry.Descriptor, name, buffer, sizeof buffer)
                                          : getxattr(entry.Path(), name, buffer, sizeof buffer);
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
  entry.Descriptor = OpenEntryForModeChange(resolved.Path, entry.ProcPath);
  if (entry.Descriptor < 0) return errno == ELOOP ? Refuse(DosAccessDenied, "it is a link") : ErrorOfErrno(errno);
  if (fstat(entry.Descriptor, &entry.Facts) != 0) return ErrorOfErrno(errno);
  const struct stat& facts = entry.Facts;
  // What was looked at is what is changed; with an identity given, only
  // that very file, and only while no other name leads to it.
  if (!S_ISREG(facts.st_mode) || facts.st_dev != status.st_dev || facts.st_ino != status.st_ino)
    return Refuse(DosAccessDenied, "it changed while it was looked at");
  if (expected && (static_cast<uint64_t>(facts.st_dev) != expected->Volume ||
                   static_cast<uint64_t>(facts.st_ino) != expected->Object))
    return Refuse(DosAccessDenied, "it is no longer the file that was checked");
  if (expected && facts.st_nlink != 1) return Refuse(DosAccessDenied, "another name leads to it (a hard link)");
  struct timespec now {};
  ReadFileSystemClock(now);
  if (!IsSettledAt(facts.st_mtim, now)) return DosFailure(DosFileInUse);
  bool readOnly = (attr & AttrReadOnly) != 0;
  mode_t mode = facts.st_mode & 07777;
  mode_t wanted = readOnly ? (mode & ~mode_t{S_IWUSR}) : (mode | S_IWUSR);
  if (wanted != mode && (entry.ProcPath.empty() ? fchmod(entry.Descriptor, wanted) : chmod(entry.Path(), wanted)) != 0)
    return ErrorOfErrno(errno);
  char text[8];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(attr & AttrSettable));
  std::string stored;
  if (!ReadFrom(entry, StoredAttributesName, stored) || stored != text)
    if (DosError error = StoreOn(entry, StoredAttributesName, text)) return error;
  std::string stamp = StampText(facts.st_mtim.tv_sec, facts.st_mtim.tv_nsec, facts.st_size);
  std::string present;
  if (!ReadFrom(entry, StampName, present) || present != stamp)
    if (DosError error = StoreOn(entry, StampName, stamp)) return error;
  ForgetReading(resolved.Directory);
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
  if (DosError error = ResolveDosDirectory(directory, resolved)) return error;
  // Asking for an attribute the directory lacks tells whether the file
  // system has user attributes at all, without storing one.
  char buffer[1];
  keeps = getxattr(resolved.Path.c_str(), "user.vask.probe", buffer, sizeof buffer) >= 0 || errno == ENODATA ||
          errno == ERANGE;
  return {};
}


DosError PosixFindWriteHindrance(std::string_view path, WriteHindrance& hindrance) {
  hindrance = WriteHindrance::None;
  HostPath resolved;
  if (DosError error = ResolveDosParent(path, resolved)) return error;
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
