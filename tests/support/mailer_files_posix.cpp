// The tests' files on a POSIX host: written with plain system calls, DOS
// attributes stored in extended attributes as Samba and Wine store them.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/mailer_files.h"

namespace {

// The caller's flag decides what happens to a file that exists: O_TRUNC empties it, O_APPEND keeps
// it and adds at its end. With size 0 the loop is skipped, so an empty text still makes an empty
// file.
bool WriteOut(const std::string& path, const void* data, std::size_t size, int flags) {
  int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
  if (handle < 0) {
    std::fprintf(stderr, "tests: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  const char* at = static_cast<const char*>(data);
  std::size_t left = size;
  // write may take fewer bytes than it is given, so each round goes on where the last one ended. A
  // return of 0 counts as failure, since it would otherwise repeat without end.
  while (left > 0) {
    ssize_t n = write(handle, at, left);
    if (n <= 0) {
      std::fprintf(stderr, "tests: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      close(handle);
      return false;
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (close(handle) != 0) {
    std::fprintf(stderr, "tests: cannot close %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

bool StoreText(const std::string& path, const char* name, const std::string& text) {
  // Flags 0 makes the attribute or replaces its value; the text is stored without a closing 0
  // byte.
  if (setxattr(path.c_str(), name, text.data(), text.size(), 0) != 0) {
    std::fprintf(stderr, "tests: cannot store %s on %s: %s\n", name, path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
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

bool StoreAttributes(const std::string& path, uint8_t attr) {
  char text[8];
  // A byte gives at most four characters: 0x21 becomes "0x21", and 0 becomes "0x0".
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(attr));
  return StoreText(path, "user.DOSATTRIB", text);
}

std::optional<std::string> StoredAttributes(const std::string& path) {
  char text[64];
  ssize_t length = getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text);
  // A missing file, a missing attribute and a value longer than the buffer all give none.
  if (length < 0) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(length));
}

bool StoreClearedAttributes(const std::string& path) {
  struct stat status {};
  if (!StoreAttributes(path, 0)) return false;
  if (stat(path.c_str(), &status) != 0) {
    std::fprintf(stderr, "tests: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  char stamp[64];
  // The nanoseconds are padded to nine digits: 12 seconds and 5000 ns with 30 bytes give
  // "12.000005000 30". Setting an extended attribute leaves the modification time alone, so the
  // stamp still matches once stored.
  std::snprintf(stamp, sizeof stamp, "%lld.%09ld %lld", static_cast<long long>(status.st_mtim.tv_sec),
                static_cast<long>(status.st_mtim.tv_nsec), static_cast<long long>(status.st_size));
  return StoreText(path, "user.vask.stamp", stamp);
}
