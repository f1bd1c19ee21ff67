// Host paths on a POSIX host: a directory and a name in it.
#include "platform/posix/posix_host.h"

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}
