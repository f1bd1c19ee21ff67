// Directory entries on a POSIX host: reading a directory, the attribute
// byte of an entry, and storing it. The attribute byte is stored in the
// extended attribute user.DOSATTRIB, as Samba and Wine keep it; a file that
// has none has never been cleared since it arrived, so it has the archive
// bit, as DOS gives every new file.
#include <fcntl.h>
#include <sys/stat.h>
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

// Whether storing attr would change nothing for the entry last read: its
// stored byte, stamp and permission already are what would be written.
bool AlreadyHolds(const EntryReading& reading, uint8_t attr) {
  bool readOnly = (attr & AttrReadOnly) != 0;
  return !reading.IsDirectory && reading.StoredValid && reading.Stored == (attr & 0x27) && reading.StampCurrent &&
         reading.OwnerWritable != readOnly;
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
  // The coarsest step the time's own digits allow: two seconds for a whole
  // second (as FAT keeps times), else the largest power of ten that
  // divides its nanoseconds, up to a tenth of a second.
  int64_t step = 2000000000;
  if (changed.tv_nsec != 0) {
    step = 1;
    while (step < 100000000 && changed.tv_nsec % (step * 10) == 0) step *= 10;
  }
  return Nanoseconds(changed) + step <= Nanoseconds(moment);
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
  PosixState& state = State();
  if (detail == SearchDetail::Names && (kind == EntryKind::Regular || kind == EntryKind::Directory)) {
    // Too little is read of the entry for SetAttributes to rely on.
    state.LastReadPath.clear();
    return ReadMarks(path, name, kind, facts);
  }
  EntryReading reading;
  if (!ReadEntryReading(path, name, reading, &listing.ReadSince)) return false;
  reading.Kind = kind;
  state.LastReadPath = path;
  state.LastReadDosDirectory = listing.DosDirectory;
  state.LastReadName = name;
  state.LastRead = reading;
  facts.Attr = reading.Attr;
  facts.Size = reading.Size;
  facts.Modified = LocalDateTime(reading.Modified.tv_sec);
  facts.Version = EntryVersion{{static_cast<uint64_t>(reading.Device), static_cast<uint64_t>(reading.Inode),
                                static_cast<uint64_t>(reading.Size), static_cast<uint64_t>(Nanoseconds(reading.Modified)),
                                static_cast<uint64_t>(Nanoseconds(reading.Changed))}};
  return true;
}

namespace {

// An entry opened without following a link, so that what is checked is
// what is changed: no path is looked up twice. A file without read
// permission is opened as a path and changed through /proc.
struct OpenedEntry {
  int Descriptor = -1;
  std::string ProcPath;
};

int OpenEntry(const std::string& hostPath, OpenedEntry& entry) {
  entry.Descriptor = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (entry.Descriptor < 0 && errno == EACCES) {
    entry.Descriptor = open(hostPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (entry.Descriptor >= 0) entry.ProcPath = "/proc/self/fd/" + std::to_string(entry.Descriptor);
  }
  if (entry.Descriptor >= 0) return 0;
  // O_NOFOLLOW meets a link with ELOOP: it is never followed.
  return errno == ELOOP ? DosAccessDenied : DosCodeForErrno(errno);
}

int ChangeMode(const OpenedEntry& entry, mode_t mode) {
  int done = entry.ProcPath.empty() ? fchmod(entry.Descriptor, mode) : chmod(entry.ProcPath.c_str(), mode);
  return done == 0 ? 0 : DosCodeForErrno(errno);
}

int StoreAttribute(const OpenedEntry& entry, const char* name, const std::string& value) {
  int done = entry.ProcPath.empty() ? fsetxattr(entry.Descriptor, name, value.data(), value.size(), 0)
                                    : setxattr(entry.ProcPath.c_str(), name, value.data(), value.size(), 0);
  return done == 0 ? 0 : DosCodeForErrno(errno);
}

int StoreThrough(const OpenedEntry& entry, const EntryReading* searched, uint8_t attr) {
  struct stat status {};
  if (fstat(entry.Descriptor, &status) != 0) return DosCodeForErrno(errno);
  if (!S_ISREG(status.st_mode)) return DosAccessDenied;
  // The stamp is that of the reading the search made: should the file
  // have been written after it, the stamp differs and the file counts as
  // new in the next run, as it should. An entry that is another file now
  // than the one the search read is left alone.
  if (searched) {
    if (status.st_dev != searched->Device || status.st_ino != searched->Inode) return DosAccessDenied;
    status.st_size = searched->Size;
    status.st_mtim = searched->Modified;
  }
  mode_t mode = status.st_mode & 07777;
  mode_t wanted = (attr & AttrReadOnly) ? (mode & ~mode_t{S_IWUSR}) : (mode | S_IWUSR);
  if (wanted != mode)
    if (int code = ChangeMode(entry, wanted)) return code;
  // What the reading found stored already is not written again.
  if (!searched || !searched->StoredValid || searched->Stored != (attr & 0x27)) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(attr & 0x27));
    if (int code = StoreAttribute(entry, StoredAttributesName, text)) return code;
  }
  if (searched && searched->StampCurrent) return 0;
  // Changing the mode and the extended attributes leaves the modification
  // time and size alone, so the stamp of the reading still holds.
  return StoreAttribute(entry, StampName, StampText(status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_size));
}

}  // namespace

namespace {

// Whether path is the DOS path the entry ReadEntry gave last was found
// under: the search's directory text and the name it listed.
bool NamesLastRead(const PosixState& state, std::string_view path) {
  const std::string& directory = state.LastReadDosDirectory;
  const std::string& name = state.LastReadName;
  return !state.LastReadPath.empty() && path.size() == directory.size() + name.size() &&
         path.substr(0, directory.size()) == directory && path.substr(directory.size()) == name;
}

}  // namespace

int PosixSetAttributes(std::string_view path, uint8_t attr) {
  PosixState& state = State();
  HostPath resolved;
  const EntryReading* searched = nullptr;
  if (NamesLastRead(state, path)) {
    // The clearing pass names each entry as its search found it: the host
    // path is known without a second walk along the DOS path.
    resolved.Path = state.LastReadPath;
    searched = &state.LastRead;
  } else {
    if (int code = ResolveDosParent(path, resolved)) return code;
    if (resolved.Path == state.LastReadPath) searched = &state.LastRead;
  }
  if (searched) {
    // A clearing pass over files that are clear already writes nothing.
    if (AlreadyHolds(*searched, attr)) return 0;
    // Through a symbolic link the attributes of a file elsewhere would
    // change; the directory reading told which entries are links.
    if (searched->Kind == EntryKind::Link) return DosAccessDenied;
  }
  OpenedEntry entry;
  int code = OpenEntry(resolved.Path, entry);
  // DOS names are case-blind: without the exact name, its variant.
  if (code == DosFileNotFound && !searched && TakeCaseVariant(resolved)) code = OpenEntry(resolved.Path, entry);
  if (code != 0) return code;
  code = StoreThrough(entry, searched, attr);
  close(entry.Descriptor);
  // What was read of the entry no longer holds.
  if (searched) state.Readings.erase(FileKey{searched->Device, searched->Inode});
  if (code == 0 && searched) state.LastReadPath.clear();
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
