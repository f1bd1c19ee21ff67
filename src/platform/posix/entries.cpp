// Directory entries on a POSIX host: reading a directory, the attribute
// byte of an entry, and storing it. The attribute byte is stored in the
// extended attribute user.DOSATTRIB, as Samba and Wine keep it; a file that
// has none has never been cleared since it arrived, so it has the archive
// bit, as DOS gives every new file.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "platform/posix/posix_host.h"

// The host's reading of one directory.
struct HostListing {
  // The DOS directory the search named, with its closing separator, and
  // the host directory it stands for.
  std::string DosDirectory;
  std::string Directory;
  std::vector<std::string> Names;
  std::vector<EntryKind> Kinds;
  // What ReadEntry read of each entry in full, for storing its attributes.
  std::vector<EntryReading> Readings;
  // The clock just before the directory was read: no entry read in this
  // pass has been changed since.
  struct timespec ReadSince = {};
};

namespace {

constexpr const char* StoredAttributesName = "user.DOSATTRIB";
// The modification time and size the file had when its attributes were
// stored: a file written since then counts as new again.
constexpr const char* StampName = "user.vask.stamp";

// "<seconds>.<nanoseconds, 9 digits> <size>".
std::string StampText(int64_t seconds, int64_t nanoseconds, int64_t size) {
  char text[64];
  char* end = std::to_chars(text, text + 24, seconds).ptr;
  *end++ = '.';
  char digits[16];
  char* last = std::to_chars(digits, digits + sizeof digits, nanoseconds).ptr;
  std::size_t count = static_cast<std::size_t>(last - digits);
  for (std::size_t pad = count; pad < 9; ++pad) *end++ = '0';
  end = std::copy(digits, last, end);
  *end++ = ' ';
  end = std::to_chars(end, text + sizeof text, size).ptr;
  return std::string(text, end);
}

bool ReadTextAttribute(const std::string& hostPath, const char* name, std::string& value) {
  char buffer[128];
  ssize_t length = getxattr(hostPath.c_str(), name, buffer, sizeof buffer);
  if (length >= 0) {
    value.assign(buffer, static_cast<std::size_t>(length));
    return true;
  }
  // A longer value (Samba's binary form, or padding another tool wrote) is
  // read whole; it may grow between asking its size and reading it.
  while (errno == ERANGE) {
    ssize_t size = getxattr(hostPath.c_str(), name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size) + 1);
    length = getxattr(hostPath.c_str(), name, value.data(), value.size());
    if (length >= 0) {
      value.resize(static_cast<std::size_t>(length));
      return true;
    }
  }
  return false;
}

void TakeFacts(EntryReading& reading, const struct stat& status) {
  reading.Device = status.st_dev;
  reading.Inode = status.st_ino;
  reading.Size = status.st_size;
  reading.Modified = status.st_mtim;
  reading.Changed = status.st_ctim;
  reading.Mode = status.st_mode;
  reading.IsDirectory = S_ISDIR(status.st_mode);
  reading.OwnerWritable = (status.st_mode & S_IWUSR) != 0;
}

// The attribute byte of what storage holds, the permission and the name.
uint8_t FormAttributes(const EntryReading& reading, std::string_view name) {
  uint8_t attr = reading.StoredValid ? reading.Stored : (reading.IsDirectory ? 0 : AttrArchive);
  // A missing stamp changes nothing; one that differs means written since.
  if (reading.StoredValid && !reading.IsDirectory && reading.StampPresent && !reading.StampCurrent)
    attr |= AttrArchive;
  if (!reading.OwnerWritable) attr |= AttrReadOnly;
  if (!name.empty() && name[0] == '.') attr |= AttrHidden;
  if (reading.IsDirectory) attr |= AttrDirectory;
  return attr;
}

DateTimeRec LocalDateTime(int64_t seconds) {
  // The files of one session share their second: it is turned into local
  // time once.
  PosixState& state = State();
  if (seconds == state.LocalTimeSeconds) return state.LocalTime;
  time_t when = static_cast<time_t>(seconds);
  struct tm local {};
  localtime_r(&when, &local);
  state.LocalTimeSeconds = seconds;
  state.LocalTime = DateTimeRec{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                                static_cast<uint16_t>(local.tm_mday),        static_cast<uint16_t>(local.tm_hour),
                                static_cast<uint16_t>(local.tm_min),         static_cast<uint16_t>(local.tm_sec)};
  return state.LocalTime;
}

int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The entry's stored byte; false when none could be read, errno saying
// why.
bool ReadStoredByte(const std::string& hostPath, EntryReading& reading) {
  std::string stored;
  if (!ReadTextAttribute(hostPath, StoredAttributesName, stored)) return false;
  reading.Stored = ParseStoredAttributes(stored, reading.StoredValid);
  return true;
}

// What storage holds for an entry: its stored byte and, for a file whose
// byte came from storage, whether the stamp is there and matches.
void ReadStorage(const std::string& hostPath, const struct stat& status, EntryReading& reading) {
  ReadStoredByte(hostPath, reading);
  std::string stamp;
  if (reading.StoredValid && !reading.IsDirectory && ReadTextAttribute(hostPath, StampName, stamp)) {
    reading.StampPresent = true;
    reading.StampCurrent = stamp == StampText(status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_size);
  }
}

void TakeStorage(EntryReading& reading, const EntryReading& earlier) {
  reading.StoredValid = earlier.StoredValid;
  reading.Stored = earlier.Stored;
  reading.StampPresent = earlier.StampPresent;
  reading.StampCurrent = earlier.StampCurrent;
}

bool operator==(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Writing a file changes its size or times, and storing an attribute (by
// any program) changes its change time: while these are as they were, so
// is what storage holds.
bool HasSameFacts(const EntryReading& a, const EntryReading& b) {
  return a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size && a.Modified == b.Modified &&
         a.Changed == b.Changed;
}


}  // namespace

uint8_t ParseStoredAttributes(std::string_view text, bool& valid) {
  valid = false;
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return 0;
  unsigned value = 0;
  std::size_t at = 2;
  for (; at < text.size(); ++at) {
    char c = text[at];
    int digit = (c >= '0' && c <= '9') ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0) break;
    value = ((value << 4) | static_cast<unsigned>(digit)) & 0xFF;
  }
  if (at == 2) return 0;
  valid = true;
  return static_cast<uint8_t>(value & ~unsigned{AttrVolumeLabel | AttrDirectory});
}

bool IsSettledBefore(const struct timespec& changed, const struct timespec& moment) {
  return IsSettledBefore(changed.tv_sec, static_cast<uint32_t>(changed.tv_nsec), moment.tv_sec,
                         static_cast<uint32_t>(moment.tv_nsec));
}

bool ReadEntryReading(const std::string& hostPath, std::string_view name, EntryReading& reading,
                      const struct timespec* readSince) {
  struct stat status {};
  if (stat(hostPath.c_str(), &status) != 0) return false;
  if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) return false;
  EntryReading fresh;
  TakeFacts(fresh, status);
  auto& readings = State().Readings;
  FileKey file{status.st_dev, status.st_ino};
  auto earlier = readSince ? readings.find(file) : readings.end();
  if (earlier != readings.end() && HasSameFacts(earlier->second, fresh)) {
    TakeStorage(fresh, earlier->second);
  } else {
    ReadStorage(hostPath, status, fresh);
    if (readSince && IsSettledBefore(status.st_ctim, *readSince))
      readings.insert_or_assign(file, fresh);
    else if (earlier != readings.end())
      readings.erase(earlier);
  }
  fresh.Attr = FormAttributes(fresh, name);
  reading = fresh;
  return true;
}

int PosixListDirectory(std::string_view directory, std::shared_ptr<HostListing>& listing,
                       std::vector<ListedName>& names) {
  HostPath resolved;
  if (int code = ResolveDosDirectory(directory, resolved)) return code;
  auto reading = std::make_shared<HostListing>();
  reading->DosDirectory = directory;
  reading->Directory = resolved.Path;
  // The clock the file system stamps changes with, read without a call
  // into the kernel.
  clock_gettime(CLOCK_REALTIME_COARSE, &reading->ReadSince);
  if (!ReadDirectoryNames(reading->Directory, reading->Names, &reading->Kinds)) return DosPathNotFound;
  // The one reading of the directory serves the case-blind lookups of the
  // names the pass goes on to create or rename there.
  NoteDirectoryListed(reading->Directory, std::shared_ptr<const std::vector<std::string>>(reading, &reading->Names));
  names.clear();
  names.reserve(reading->Names.size());
  for (const std::string& name : reading->Names) names.push_back(ListedName{name, true});
  State().Readings.reserve(State().Readings.size() + reading->Names.size());
  listing = std::move(reading);
  return 0;
}

namespace {

// What a pass over names needs of an entry the directory reading says is a
// regular file or a directory: whether it is hidden, system or a
// directory. Only the stored byte tells the first two.
bool ReadMarks(const std::string& hostPath, std::string_view name, EntryKind kind, EntryFacts& facts) {
  EntryReading reading;
  reading.IsDirectory = kind == EntryKind::Directory;
  reading.OwnerWritable = true;
  if (!ReadStoredByte(hostPath, reading) && (errno == ENOENT || errno == ENOTDIR)) return false;
  facts = EntryFacts{};
  facts.Attr = FormAttributes(reading, name);
  return true;
}

}  // namespace

bool PosixReadEntry(HostListing& listing, std::size_t index, SearchDetail detail, EntryFacts& facts) {
  const std::string& name = listing.Names[index];
  std::string path = JoinHostPath(listing.Directory, name);
  EntryKind kind = listing.Kinds[index];
  if (detail == SearchDetail::Names && (kind == EntryKind::Regular || kind == EntryKind::Directory))
    return ReadMarks(path, name, kind, facts);
  EntryReading reading;
  if (!ReadEntryReading(path, name, reading, &listing.ReadSince)) return false;
  reading.Kind = kind;
  facts.Attr = reading.Attr;
  facts.Size = reading.Size;
  facts.Modified = LocalDateTime(reading.Modified.tv_sec);
  facts.Version = EntryVersion{{static_cast<uint64_t>(reading.Device), static_cast<uint64_t>(reading.Inode),
                                static_cast<uint64_t>(reading.Size), static_cast<uint64_t>(Nanoseconds(reading.Modified)),
                                static_cast<uint64_t>(Nanoseconds(reading.Changed))}};
  facts.Settled = IsSettledBefore(reading.Changed, listing.ReadSince);
  // Kept with the listing, for storing the entry's attributes later.
  if (listing.Readings.size() < listing.Names.size()) listing.Readings.resize(listing.Names.size());
  listing.Readings[index] = reading;
  listing.Readings[index].Valid = true;
  return true;
}

namespace {

int ErrorOfStore(int error) {
  // A user attribute cannot be stored on a symbolic link at all.
  return error == EPERM ? DosAccessDenied : DosCodeForErrno(error);
}

int StoreText(const std::string& hostPath, const char* name, const std::string& value) {
  // lsetxattr never follows a link: what is named is what is changed.
  if (lsetxattr(hostPath.c_str(), name, value.data(), value.size(), 0) == 0) return 0;
  return ErrorOfStore(errno);
}

// Gives the owner's write permission back, or takes it away, through a
// descriptor of the entry opened without following a link and checked to
// be the file read: a mode set by path would follow a link swapped in.
// A file without read permission is opened as a path and changed through
// /proc.
int ChangeMode(const std::string& hostPath, const EntryReading& read, bool readOnly) {
  int descriptor = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  std::string procPath;
  if (descriptor < 0 && errno == EACCES) {
    descriptor = open(hostPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor >= 0) procPath = "/proc/self/fd/" + std::to_string(descriptor);
  }
  // O_NOFOLLOW meets a link with ELOOP: it is never followed.
  if (descriptor < 0) return errno == ELOOP ? DosAccessDenied : DosCodeForErrno(errno);
  struct stat status {};
  int code = 0;
  if (fstat(descriptor, &status) != 0)
    code = DosCodeForErrno(errno);
  else if (!S_ISREG(status.st_mode) || status.st_dev != read.Device || status.st_ino != read.Inode)
    code = DosAccessDenied;
  if (code == 0) {
    mode_t mode = status.st_mode & 07777;
    mode_t wanted = readOnly ? (mode & ~mode_t{S_IWUSR}) : (mode | S_IWUSR);
    int done = wanted == mode ? 0 : procPath.empty() ? fchmod(descriptor, wanted) : chmod(procPath.c_str(), wanted);
    if (done != 0) code = DosCodeForErrno(errno);
  }
  close(descriptor);
  return code;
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
int StoreAttributes(const std::string& hostPath, const EntryReading& read, uint8_t attr) {
  if (read.Kind == EntryKind::Link || read.IsDirectory) return DosAccessDenied;
  if (AlreadyHolds(read, attr)) return 0;
  // A stamp stored now for a file written within the step of its file
  // system's times could still hold after a later write in that step.
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  if (!IsSettledBefore(read.Modified, now)) return DosFileInUse;
  bool readOnly = (attr & AttrReadOnly) != 0;
  if (read.OwnerWritable == readOnly)
    if (int code = ChangeMode(hostPath, read, readOnly)) return code;
  if (!read.StoredValid || read.Stored != (attr & AttrSettable)) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(attr & AttrSettable));
    if (int code = StoreText(hostPath, StoredAttributesName, text)) return code;
  }
  if (read.StampCurrent) return 0;
  // Changing the mode and the extended attributes leaves the modification
  // time and size alone, so the stamp of the reading still holds.
  return StoreText(hostPath, StampName, StampText(read.Modified.tv_sec, read.Modified.tv_nsec, read.Size));
}

}  // namespace

int PosixSetEntryAttributes(HostListing& listing, std::size_t index, uint8_t attr) {
  if (index >= listing.Readings.size() || !listing.Readings[index].Valid) return DosAccessDenied;
  EntryReading& read = listing.Readings[index];
  int code = StoreAttributes(JoinHostPath(listing.Directory, listing.Names[index]), read, attr);
  // What was read of the entry no longer holds.
  if (code == 0 && !AlreadyHolds(read, attr)) State().Readings.erase(FileKey{read.Device, read.Inode});
  read.Valid = false;
  return code;
}

int PosixSetAttributes(std::string_view path, uint8_t attr) {
  HostPath resolved;
  if (int code = ResolveDosParent(path, resolved)) return code;
  struct stat status {};
  // DOS names are case-blind: without the exact name, its variant.
  if (lstat(resolved.Path.c_str(), &status) != 0 && (errno != ENOENT || !TakeCaseVariant(resolved) ||
                                                     lstat(resolved.Path.c_str(), &status) != 0))
    return DosCodeForErrno(errno);
  if (!S_ISREG(status.st_mode)) return DosAccessDenied;
  EntryReading read;
  if (!ReadEntryReading(resolved.Path, resolved.Name, read)) return DosFileNotFound;
  // The entry itself was no link when it was looked at.
  read.Kind = EntryKind::Regular;
  int code = StoreAttributes(resolved.Path, read, attr);
  if (code == 0) State().Readings.erase(FileKey{read.Device, read.Inode});
  return code;
}

bool PosixEntryExists(std::string_view path) {
  HostPath resolved;
  if (ResolveDosParent(path, resolved) != 0 || resolved.Name.empty()) return false;
  std::string found;
  return FindEntry(resolved.Directory, resolved.Name, found);
}

int PosixIdentifyDirectory(std::string_view path, DirectoryId& id) {
  HostPath resolved;
  if (int code = ResolveDosDirectory(path, resolved)) return code;
  struct stat status {};
  if (stat(resolved.Path.c_str(), &status) != 0) return DosCodeForErrno(errno);
  id = DirectoryId{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  return 0;
}

int PosixKeepsAttributes(std::string_view directory, bool& keeps) {
  HostPath resolved;
  if (int code = ResolveDosDirectory(directory, resolved)) return code;
  // Asking for an attribute the directory lacks tells whether the file
  // system has user attributes at all, without storing one.
  char buffer[1];
  keeps = getxattr(resolved.Path.c_str(), "user.vask.probe", buffer, sizeof buffer) >= 0 || errno == ENODATA ||
          errno == ERANGE;
  return 0;
}

namespace {

// The immutable and append-only flags (chattr +i, +a), read through a
// descriptor opened for reading.
bool IsImmutable(const std::string& hostPath, bool directory) {
  int descriptor = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
  if (descriptor < 0) return false;
  int flags = 0;
  bool immutable = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
  close(descriptor);
  return immutable;
}

}  // namespace

int PosixFindWriteHindrance(std::string_view path, WriteHindrance& hindrance) {
  hindrance = WriteHindrance::None;
  HostPath resolved;
  if (int code = ResolveDosParent(path, resolved)) return code;
  struct stat status {};
  if (stat(resolved.Path.c_str(), &status) != 0 &&
      (errno != ENOENT || !TakeCaseVariant(resolved) || stat(resolved.Path.c_str(), &status) != 0))
    return DosCodeForErrno(errno);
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
  return 0;
}
