// The calls of the POSIX host that are Linux's own, behind a few
// functions: another POSIX system is one more file in this one's place.
// What is Linux's here: glibc's mallopt, the stat's st_mtim and st_ctim,
// getdents64, renameat2, the extended attribute calls as glibc declares
// them (and ENODATA for a missing one), O_PATH (and /proc/self/fd for a
// file that cannot be opened for reading), and statx's attributes with
// FS_IOC_GETFLAGS behind them.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <malloc.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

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

void GiveBackLargeBlocks() {
  // glibc keeps a freed block for later ones, and with every large block
  // freed raises the size from which it maps blocks of their own: a run's
  // large blocks (a directory's names, a pass's readings) come and go pass
  // by pass, and the heap would keep the peak of them all. Blocks from
  // this size on are mapped, and given back to the system when freed.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
}

bool ReadDirectoryEntries(const std::string& hostDirectory, DirectoryNames& names) {
  int directory = open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return false;
  // Held only while the directory is read.
  std::unique_ptr<char[]> buffer(new char[DirectoryBufferSize]);
  bool read = true;
  for (;;) {
    ssize_t length = getdents64(directory, buffer.get(), DirectoryBufferSize);
    if (length <= 0) {
      read = length == 0;
      break;
    }
    for (ssize_t at = 0; at < length;) {
      const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.Add(name, KindOf(entry->d_type));
      at += entry->d_reclen;
    }
    // The names are found by their offsets in one text.
    if (names.Text.size() > UINT32_MAX - 2 * DirectoryBufferSize) {
      read = false;
      break;
    }
  }
  close(directory);
  return read;
}

int RenameWithoutReplacing(const std::string& source, const std::string& target) {
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno;
}

struct timespec ModifiedTime(const struct stat& status) {
  return status.st_mtim;
}

struct timespec ChangedTime(const struct stat& status) {
  return status.st_ctim;
}

ssize_t ReadExtendedAttribute(const std::string& hostPath, const char* name, void* buffer, std::size_t size) {
  return getxattr(hostPath.c_str(), name, buffer, size);
}

int StoreExtendedAttribute(const std::string& hostPath, const char* name, const std::string& value) {
  return lsetxattr(hostPath.c_str(), name, value.data(), value.size(), 0) == 0 ? 0 : errno;
}

int RemoveExtendedAttribute(const std::string& hostPath, const char* name) {
  return lremovexattr(hostPath.c_str(), name) == 0 ? 0 : errno;
}

bool HasUserAttributes(const std::string& hostDirectory) {
  // Asking for an attribute the directory lacks tells whether the file
  // system has user attributes at all.
  char buffer[1];
  return getxattr(hostDirectory.c_str(), "user.vask.probe", buffer, sizeof buffer) >= 0 || errno == ENODATA ||
         errno == ERANGE;
}

OpenedEntry::~OpenedEntry() {
  if (Descriptor >= 0) close(Descriptor);
}

void OpenEntryItself(const std::string& hostPath, OpenedEntry& entry) {
  entry.ThroughPath.clear();
  entry.Descriptor = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (entry.Descriptor < 0 && errno == EACCES) {
    // A file without read permission: opened as a path, changed through
    // /proc, still without following a link.
    entry.Descriptor = open(hostPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (entry.Descriptor >= 0) entry.ThroughPath = "/proc/self/fd/" + std::to_string(entry.Descriptor);
  }
}

int ChangeModeOf(const OpenedEntry& entry, mode_t mode) {
  int done = entry.ThroughPath.empty() ? fchmod(entry.Descriptor, mode) : chmod(entry.ThroughPath.c_str(), mode);
  return done == 0 ? 0 : errno;
}

ssize_t ReadExtendedAttributeOf(const OpenedEntry& entry, const char* name, void* buffer, std::size_t size) {
  return entry.ThroughPath.empty() ? fgetxattr(entry.Descriptor, name, buffer, size)
                                   : getxattr(entry.ThroughPath.c_str(), name, buffer, size);
}

int StoreExtendedAttributeOf(const OpenedEntry& entry, const char* name, const std::string& value) {
  int done = entry.ThroughPath.empty() ? fsetxattr(entry.Descriptor, name, value.data(), value.size(), 0)
                                       : setxattr(entry.ThroughPath.c_str(), name, value.data(), value.size(), 0);
  return done == 0 ? 0 : errno;
}

int RemoveExtendedAttributeOf(const OpenedEntry& entry, const char* name) {
  int done =
      entry.ThroughPath.empty() ? fremovexattr(entry.Descriptor, name) : removexattr(entry.ThroughPath.c_str(), name);
  return done == 0 ? 0 : errno;
}

int OpenWorkingDirectory() { return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC); }

bool IsImmutable(const std::string& hostPath, bool directory) {
  // The flags as statx reports them, without opening the entry (a file
  // watcher would see an open); a file system that reports none of them
  // is asked through a descriptor.
  struct statx facts {};
  constexpr uint64_t Flags = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  if (statx(AT_FDCWD, hostPath.c_str(), 0, STATX_TYPE, &facts) == 0 && (facts.stx_attributes_mask & Flags) == Flags)
    return (facts.stx_attributes & Flags) != 0;
  int descriptor = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
  if (descriptor < 0) return false;
  int flags = 0;
  bool immutable = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
  close(descriptor);
  return immutable;
}
