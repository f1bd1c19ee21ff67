// The station writer's files on a POSIX host: written with plain system
// calls, attributes stored as Samba and Wine store them; folders known by
// device and inode, as VASK's host knows them; a run in a POSIX shell.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "station/station_maker.h"
#include "station/writer.h"

namespace {

// The caller's flag decides what becomes of existing content: O_TRUNC replaces it, O_APPEND adds
// after it. A missing file is created with mode 0644 less the umask, while an existing one keeps
// its mode.
bool WriteOut(const std::string& path, const void* data, std::size_t size, int flags) {
  int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
  if (handle < 0) {
    std::fprintf(stderr, "vask-station: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  const char* at = static_cast<const char*>(data);
  std::size_t left = size;
  // write may take fewer bytes than it was offered, so the loop goes on from where it stopped: of
  // 10000 bytes with 4096 taken, 5904 are left. Empty data skips the loop, yet the file has been
  // created or emptied by then.
  while (left > 0) {
    ssize_t n = write(handle, at, left);
    if (n <= 0) {
      std::fprintf(stderr, "vask-station: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      close(handle);
      return false;
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  // Some file systems report a delayed write error only at close, so its result counts too.
  return close(handle) == 0;
}

}  // namespace

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  return WriteOut(path, bytes.data(), bytes.size(), O_TRUNC);
}

bool WriteWholeFile(const std::string& path, const Bytes& bytes) {
  return WriteOut(path, bytes.data(), bytes.size(), O_TRUNC);
}

bool AppendToFile(const std::string& path, const Bytes& bytes) {
  return WriteOut(path, bytes.data(), bytes.size(), O_APPEND);
}

// The byte is stored as hexadecimal text without a terminating zero: 0x20 becomes the four
// characters "0x20", and 0 becomes "0x0".
bool StoreAttributes(const std::string& path, uint8_t attr) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(attr));
  if (setxattr(path.c_str(), "user.DOSATTRIB", text, std::strlen(text), 0) != 0) {
    std::fprintf(stderr, "vask-station: cannot store attributes on %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// The stamp ties the cleared byte to the file's modification time and size, so a later write that
// changes either can be told. Setting an extended attribute leaves the modification time alone, so
// the two calls do not spoil the stamp.
bool StoreClearedAttributes(const std::string& path) {
  struct stat status {};
  if (!StoreAttributes(path, 0) || stat(path.c_str(), &status) != 0) return false;
  char stamp[64];
  // Nanoseconds are padded to nine digits: 5 s and 42 ns with a size of 100 bytes gives
  // "5.000000042 100".
  std::snprintf(stamp, sizeof stamp, "%lld.%09ld %lld", static_cast<long long>(status.st_mtim.tv_sec),
                static_cast<long>(status.st_mtim.tv_nsec), static_cast<long long>(status.st_size));
  return setxattr(path.c_str(), "user.vask.stamp", stamp, std::strlen(stamp), 0) == 0;
}

// Gives the raw text, built from the returned length because the value carries no terminating
// zero. Any failure gives nullopt, be it a missing file, a missing attribute or a value longer
// than the buffer.
std::optional<std::string> StoredAttributes(const std::string& path) {
  char text[64];
  ssize_t length = getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text);
  if (length < 0) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(length));
}

bool ReadHostEntry(const std::string& path, HostEntryKind& kind, std::string& reason) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    kind = HostEntryKind::Missing;
    if (errno == ENOENT) return true;
    reason = std::strerror(errno);
    return false;
  }
  kind = S_ISREG(status.st_mode)   ? HostEntryKind::File
         : S_ISDIR(status.st_mode) ? HostEntryKind::Folder
         : S_ISLNK(status.st_mode) ? HostEntryKind::Link
                                   : HostEntryKind::Other;
  return true;
}

// stat follows links, so a link whose target is gone counts as not existing.
bool HostPathExists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

bool WriteNewFile(const std::string& path, std::string_view bytes, std::string& reason) {
  // O_EXCL: made here, never an entry that is there, a link included.
  int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (handle < 0) {
    reason = std::strerror(errno);
    return false;
  }
  for (std::string_view left = bytes; reason.empty() && !left.empty();) {
    ssize_t n = write(handle, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      reason = std::strerror(errno);
    else
      left.remove_prefix(static_cast<std::size_t>(n));
  }
  if (close(handle) != 0 && reason.empty()) reason = std::strerror(errno);
  return reason.empty();
}

// The identity VASK's POSIX host gives a directory: its device and inode.
int IdentifyHostFolder(const std::string& path, DirectoryId& id) {
  struct stat status {};
  // Links are followed here, so a link to a folder gets the identity of the folder it leads to. On
  // failure id is left as it was.
  if (stat(path.c_str(), &status) != 0) return errno == EACCES ? DosAccessDenied : DosPathNotFound;
  if (!S_ISDIR(status.st_mode)) return DosPathNotFound;
  id = DirectoryId{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  return 0;
}

std::string RunRecipe(const std::string& folder, char drive) {
  // Quoted for the shell where the folder holds more than a path's usual
  // characters.
  bool plain = !folder.empty();
  for (char c : folder)
    if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("/._-+,:=@%", c)) plain = false;
  std::string word = "'";
  // A single quote cannot stand inside single quotes, so each one closes the word, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : folder) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  std::string quoted = plain ? folder : word + "'";
  // For drive C and folder /srv/st this gives: cd /srv/st && VASK_DRIVE_C=/srv/st FD='C:\FD' vask.
  // The quotes around FD keep the shell from eating the backslash. A drive of 0 takes the relative
  // form below.
  if (drive) return "cd " + quoted + " && VASK_DRIVE_" + drive + "=" + quoted + " FD='" + drive + ":\\FD' vask";
  return "cd " + quoted + " && FD=fd vask";
}
