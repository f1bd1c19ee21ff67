// The calls of the POSIX host that are Linux's own, behind a few
// functions: another POSIX system is one more file in this one's place.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_host.h"

namespace {

constexpr std::size_t DirectoryBufferSize = 256 * 1024;

EntryKind KindOf(unsigned char type) {
  switch (type) {
    case DT_REG: return EntryKind::Regular;
    case DT_DIR: return EntryKind::Directory;
    case DT_LNK: return EntryKind::Link;
    case DT_UNKNOWN: return EntryKind::Unknown;
    default: return EntryKind::Special;
  }
}

}  // namespace

void ReadFileSystemClock(struct timespec& now) {
  // The clock the kernel stamps changes with, read without a call into
  // the kernel.
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
}

bool ReadDirectoryEntries(int directory, std::vector<std::string>& names, std::vector<EntryKind>* kinds) {
  std::vector<char>& buffer = HostState().DirectoryBuffer;
  if (buffer.size() < DirectoryBufferSize) buffer.resize(DirectoryBufferSize);
  for (;;) {
    ssize_t length = getdents64(directory, buffer.data(), buffer.size());
    if (length == 0) return true;
    if (length < 0) return false;
    for (ssize_t at = 0; at < length;) {
      const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") {
        names.emplace_back(name);
        if (kinds) kinds->push_back(KindOf(entry->d_type));
      }
      at += entry->d_reclen;
    }
  }
}

int RenameWithoutReplacing(const std::string& source, const std::string& target) {
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno;
}

int OpenEntryForModeChange(const std::string& hostPath, std::string& modePath) {
  modePath.clear();
  int descriptor = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0 && errno == EACCES) {
    // A file without read permission: opened as a path, changed through
    // /proc, still without following a link.
    descriptor = open(hostPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor >= 0) modePath = "/proc/self/fd/" + std::to_string(descriptor);
  }
  return descriptor;
}

bool IsImmutable(const std::string& hostPath, bool directory) {
  int descriptor = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
  if (descriptor < 0) return false;
  int flags = 0;
  bool immutable = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
  close(descriptor);
  return immutable;
}
