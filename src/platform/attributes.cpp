// DOS attributes on a POSIX host. The attribute byte is stored in the
// extended attribute user.DOSATTRIB, as Samba and Wine keep it; a file that
// has none has never been cleared since it arrived, so it has the archive
// bit, as DOS gives every new file.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "platform/fault.h"
#include "platform/host.h"

namespace {

constexpr const char* StoredAttributesName = "user.DOSATTRIB";
// The modification time and size the file had when its attributes were
// stored: a file written since then counts as new again.
constexpr const char* StampName = "user.vask.stamp";

bool WarnedAboutStorage = false;

std::string StampText(int64_t seconds, int64_t nanoseconds, int64_t size) {
  char text[64];
  std::snprintf(text, sizeof text, "%lld.%09lld %lld", static_cast<long long>(seconds),
                static_cast<long long>(nanoseconds), static_cast<long long>(size));
  return text;
}

std::string StampText(const struct stat& facts) {
  return StampText(facts.st_mtim.tv_sec, facts.st_mtim.tv_nsec, facts.st_size);
}

bool ReadTextAttribute(const std::string& hostPath, const char* name, std::string& value) {
  char buffer[128];
  ssize_t length = getxattr(hostPath.c_str(), name, buffer, sizeof buffer);
  if (length < 0) return false;
  value.assign(buffer, static_cast<std::size_t>(length));
  return true;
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

bool ReadEntryFacts(const std::string& hostPath, std::string_view name, EntryFacts& facts) {
  struct stat status {};
  if (stat(hostPath.c_str(), &status) != 0) return false;
  bool directory = S_ISDIR(status.st_mode);
  if (!directory && !S_ISREG(status.st_mode)) return false;
  facts = EntryFacts{};
  facts.IsDirectory = directory;
  facts.Size = status.st_size;
  facts.ModifiedSeconds = status.st_mtim.tv_sec;
  facts.ModifiedNanoseconds = status.st_mtim.tv_nsec;
  facts.Mode = status.st_mode;
  facts.OwnerWritable = (status.st_mode & S_IWUSR) != 0;
  std::string stored;
  if (ReadTextAttribute(hostPath, StoredAttributesName, stored))
    facts.Stored = ParseStoredAttributes(stored, facts.StoredValid);
  uint8_t attr = facts.StoredValid ? facts.Stored : (directory ? 0 : AttrArchive);
  // The stamp only matters for a file whose byte came from storage.
  std::string stamp;
  if (facts.StoredValid && !directory && ReadTextAttribute(hostPath, StampName, stamp)) {
    facts.StampCurrent = stamp == StampText(status);
    if (!facts.StampCurrent) attr |= AttrArchive;
  }
  if (!facts.OwnerWritable) attr |= AttrReadOnly;
  if (!name.empty() && name[0] == '.') attr |= AttrHidden;
  if (directory) attr |= AttrDirectory;
  facts.Attr = attr;
  return true;
}

namespace {

std::string SearchedPath;
EntryFacts SearchedFacts;

// Whether storing attr would change nothing for the entry just searched:
// its stored byte, stamp and permission already are what would be written.
bool SearchedAlreadyHas(uint8_t attr) {
  const EntryFacts& facts = SearchedFacts;
  bool readOnly = (attr & AttrReadOnly) != 0;
  return !facts.IsDirectory && facts.StoredValid && facts.Stored == (attr & 0x27) && facts.StampCurrent &&
         facts.OwnerWritable != readOnly;
}

}  // namespace

void RememberSearchedEntry(const std::string& hostPath, const EntryFacts& facts) {
  SearchedPath = hostPath;
  SearchedFacts = facts;
}

int SetAttributes(std::string_view path, uint8_t attr) {
  if (int fault = InjectedFault(FaultOperation::SetAttributes, path)) return fault;
  HostPath resolved;
  if (int code = ResolveDosParent(path, FilePathLimit, resolved)) return code;
  struct stat status {};
  if (resolved.Path == SearchedPath) {
    // A clearing pass over files that are clear already writes nothing.
    if (SearchedAlreadyHas(attr)) return 0;
    // Through a symbolic link the attributes of a file elsewhere would
    // change; the directory reading told which entries are links, or ask.
    if (SearchedFacts.Kind == EntryKind::Link) return DosAccessDenied;
    if (SearchedFacts.Kind == EntryKind::Unknown && lstat(resolved.Path.c_str(), &status) == 0 &&
        S_ISLNK(status.st_mode))
      return DosAccessDenied;
    // The search has just read the entry: its reading serves. Should the
    // file be written after it, the stamp differs and the file counts as
    // new in the next run, as it should.
    status.st_mode = SearchedFacts.Mode;
    status.st_size = SearchedFacts.Size;
    status.st_mtim.tv_sec = SearchedFacts.ModifiedSeconds;
    status.st_mtim.tv_nsec = SearchedFacts.ModifiedNanoseconds;
  } else if (lstat(resolved.Path.c_str(), &status) != 0) {
    int error = errno;
    if (error != ENOENT || !TakeCaseVariant(resolved)) return DosCodeForErrno(error);
    if (lstat(resolved.Path.c_str(), &status) != 0) return DosCodeForErrno(errno);
  }
  if (S_ISLNK(status.st_mode)) return DosAccessDenied;
  if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return DosAccessDenied;
  mode_t mode = status.st_mode & 07777;
  mode_t wanted = (attr & AttrReadOnly) ? (mode & ~mode_t{S_IWUSR}) : (mode | S_IWUSR);
  if (wanted != mode && chmod(resolved.Path.c_str(), wanted) != 0) return DosCodeForErrno(errno);
  char text[8];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(attr & 0x27));
  bool refused = InjectedFault(FaultOperation::StoreAttributes, path) != 0;
  if (refused || setxattr(resolved.Path.c_str(), StoredAttributesName, text, std::char_traits<char>::length(text), 0) != 0) {
    int error = refused ? ENOTSUP : errno;
    if ((error == ENOTSUP || error == EOPNOTSUPP) && !WarnedAboutStorage) {
      WarnedAboutStorage = true;
      WriteWarning("this file system cannot store attributes; its files will count as new in every run");
    }
    return DosCodeForErrno(error);
  }
  // Changing the mode and the extended attributes leaves the modification
  // time and size alone, so the stamp of the first reading still holds.
  std::string stamp = StampText(status);
  if (setxattr(resolved.Path.c_str(), StampName, stamp.data(), stamp.size(), 0) != 0) return DosCodeForErrno(errno);
  return 0;
}
