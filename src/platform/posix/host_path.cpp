// Host paths on a POSIX host: a directory and a name in it, and the
// directory the process works in.
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_host.h"

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string EntryPath(const std::string& directory, std::string_view name) {
  if (!directory.empty() && directory == HostState().WorkingDirectory) return std::string(name);
  return JoinHostPath(directory, name);
}

DosError EnterHostDirectory(const std::string& hostDirectory) {
  PosixState& state = HostState();
  if (chdir(hostDirectory.c_str()) != 0) {
    state.WorkingDirectory.clear();
    return ErrorOfErrno(errno);
  }
  state.WorkingDirectory = hostDirectory;
  return {};
}

void WorkIn(const std::string& hostDirectory) {
  // A directory that cannot be entered is named by its full path.
  if (hostDirectory != HostState().WorkingDirectory) EnterHostDirectory(hostDirectory);
}
