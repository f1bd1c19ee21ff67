// Host paths on a POSIX host: a directory and a name in it, and the
// directory the process works in, whose contract stands in posix_host.h,
// "The working directory".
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
  // The process works here now, also after a pass that was away.
  state.AwayPass = nullptr;
  return {};
}

void EnterForPass(HostListing& pass) {
  PosixState& state = HostState();
  if (pass.Directory == state.WorkingDirectory || state.AwayPass) return;
  // Without a way back exactly, the pass stays where it is.
  pass.HomeDescriptor = OpenWorkingDirectory();
  if (pass.HomeDescriptor < 0) return;
  if (chdir(pass.Directory.c_str()) != 0) {
    close(pass.HomeDescriptor);
    pass.HomeDescriptor = -1;
    return;
  }
  pass.Home = state.WorkingDirectory;
  state.WorkingDirectory = pass.Directory;
  state.AwayPass = &pass;
}

void LeaveAfterPass(HostListing& pass) {
  if (pass.HomeDescriptor < 0) return;
  PosixState& state = HostState();
  if (state.AwayPass == &pass) {
    state.AwayPass = nullptr;
    if (fchdir(pass.HomeDescriptor) == 0)
      state.WorkingDirectory = pass.Home;
    else
      state.WorkingDirectory.clear();
  }
  close(pass.HomeDescriptor);
  pass.HomeDescriptor = -1;
}
