// Readings of directory entries on a POSIX host: the attribute byte of an
// entry from what storage holds (user.DOSATTRIB, as Samba and Wine keep
// it, and VASK's stamp of the modification time and size it was stored
// for), its permission and its name, taken from an earlier pass's reading
// while the entry's stat is unchanged. A file that has no stored byte has
// never been cleared since it arrived, so it has the archive bit, as DOS
// gives every new file.
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>

#include "platform/dos.h"
#include "platform/posix/posix_host.h"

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

namespace {

bool ReadTextAttribute(const std::string& hostPath, const char* name, std::string& value) {
  char buffer[128];
  ssize_t length = ReadExtendedAttribute(hostPath, name, buffer, sizeof buffer);
  if (length >= 0) {
    value.assign(buffer, static_cast<std::size_t>(length));
    return true;
  }
  // A longer value (Samba's binary form, or padding another tool wrote) is
  // read whole; it may grow between asking its size and reading it.
  while (errno == ERANGE) {
    ssize_t size = ReadExtendedAttribute(hostPath, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size) + 1);
    length = ReadExtendedAttribute(hostPath, name, value.data(), value.size());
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
  reading.Modified = ModifiedTime(status);
  reading.Changed = ChangedTime(status);
  reading.IsDirectory = S_ISDIR(status.st_mode);
  reading.OwnerWritable = (status.st_mode & S_IWUSR) != 0;
}

}  // namespace

// The attribute byte of what storage holds, the permission and the name.
uint8_t FormAttributes(const EntryReading& reading, std::string_view name) {
  uint8_t attr = reading.StoredValid ? reading.Stored : (reading.IsDirectory ? 0 : AttrArchive);
  // A missing stamp changes nothing; one that differs means written since.
  if (reading.StoredValid && !reading.IsDirectory && reading.StampPresent && !reading.StampCurrent) attr |= AttrArchive;
  if (!reading.OwnerWritable) attr |= AttrReadOnly;
  if (!name.empty() && name[0] == '.') attr |= AttrHidden;
  if (reading.IsDirectory) attr |= AttrDirectory;
  return attr;
}

DateTimeRec LocalDateTime(int64_t seconds) {
  // The files of one session share their second: it is turned into local
  // time once.
  PosixState& state = HostState();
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

// The entry's stored byte; false when none could be read, errno saying
// why.
bool ReadStoredByte(const std::string& hostPath, EntryReading& reading) {
  std::string stored;
  if (!ReadTextAttribute(hostPath, StoredAttributesName, stored)) return false;
  reading.Stored = ParseStoredAttributes(stored, reading.StoredValid);
  return true;
}

namespace {

// What storage holds for an entry: its stored byte and, for a file whose
// byte came from storage, whether the stamp is there and matches.
void ReadStorage(const std::string& hostPath, const struct stat& status, EntryReading& reading) {
  ReadStoredByte(hostPath, reading);
  std::string stamp;
  if (reading.StoredValid && !reading.IsDirectory && ReadTextAttribute(hostPath, StampName, stamp)) {
    reading.StampPresent = true;
    struct timespec modified = ModifiedTime(status);
    struct timespec changed = ChangedTime(status);
    // A stamp stored for a time ahead of the clock no longer vouches once
    // the file changed with the clock within a step of that time.
    bool matches = stamp == StampText(modified.tv_sec, modified.tv_nsec, status.st_size);
    bool vouched = IsStampVouchedFor(modified.tv_sec, static_cast<uint32_t>(modified.tv_nsec), changed.tv_sec,
                                     static_cast<uint32_t>(changed.tv_nsec));
    reading.StampCurrent = matches && vouched;
    reading.StampUnvouched = matches && !vouched;
  }
}

void TakeStorage(EntryReading& reading, const EntryReading& earlier) {
  reading.StoredValid = earlier.StoredValid;
  reading.Stored = earlier.Stored;
  reading.StampPresent = earlier.StampPresent;
  reading.StampCurrent = earlier.StampCurrent;
  reading.StampUnvouched = earlier.StampUnvouched;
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
    int digit = (c >= '0' && c <= '9')   ? c - '0'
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

bool IsSettledAt(const struct timespec& changed, const struct timespec& moment) {
  return IsSettledAt(changed.tv_sec, static_cast<uint32_t>(changed.tv_nsec), moment.tv_sec,
                     static_cast<uint32_t>(moment.tv_nsec));
}

int64_t MillisecondsUntilSettled(const struct timespec& changed, const struct timespec& moment) {
  return MillisecondsUntilSettled(changed.tv_sec, static_cast<uint32_t>(changed.tv_nsec), moment.tv_sec,
                                  static_cast<uint32_t>(moment.tv_nsec));
}

bool ReadEntryReading(const std::string& hostPath, std::string_view name, EntryReading& reading,
                      const PassOfSearch* pass) {
  const EntryReading* earlier = pass ? pass->Earlier : nullptr;
  // Every pass takes a stat of each entry, also of one an earlier pass
  // found clear: a file written since is seen, and counted, by the pass
  // that leaves it new.
  struct stat status {};
  if (stat(hostPath.c_str(), &status) != 0) return false;
  if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) return false;
  EntryReading fresh;
  TakeFacts(fresh, status);
  if (earlier && HasSameFacts(*earlier, fresh)) {
    TakeStorage(fresh, *earlier);
  } else {
    ReadStorage(hostPath, status, fresh);
  }
  fresh.Attr = FormAttributes(fresh, name);
  fresh.Reusable = pass && IsSettledAt(fresh.Changed, pass->ReadSince);
  reading = fresh;
  return true;
}
