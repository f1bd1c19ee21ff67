#include "support/test_support.h"

#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the six X's, so the pattern must be a writable array and
  // not a literal.
  char pattern[] = "/tmp/vt-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  Path = pattern;
}

TempDir::~TempDir() {
  // The error_code overloads keep the destructor from throwing. A folder's mode is changed before
  // the iterator steps on, because that step is what opens the folder to go down into it.
  std::error_code ignored;
  // Read-only directories left by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(Path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0755);
  // The iterator yields what lies below Path but not Path itself, whose entries can be removed
  // only if it is writable too.
  chmod(Path.c_str(), 0755);
  std::filesystem::remove_all(Path, ignored);
}

std::string ReadWholeFile(const std::string& path) {
  int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Tells a file that cannot be opened from an empty one, which gives an empty text.
  if (handle < 0) return "<missing>";
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = read(handle, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(handle);
  return text;
}

bool FileExists(const std::string& path) {
  struct stat facts {};
  // lstat looks at the link itself, so a symbolic link that leads nowhere still exists here.
  return lstat(path.c_str(), &facts) == 0;
}

bool IsPlainFile(const std::string& path) {
  struct stat facts {};
  return lstat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

void MakeDirectory(const std::string& path) { std::filesystem::create_directories(path); }

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* directory = opendir(path.c_str())) {
    while (struct dirent* entry = readdir(directory))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names.emplace_back(entry->d_name);
    closedir(directory);
  }
  // readdir gives names in no set order; sorted, they can be compared with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

void SetFileMode(const std::string& path, unsigned mode) { chmod(path.c_str(), mode); }

void SetVariable(const std::string& name, const char* value) {
  if (value)
    setenv(name.c_str(), value, 1);
  else
    unsetenv(name.c_str());
}

std::string WorkingFolder() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

bool EnterFolder(const std::string& path) { return chdir(path.c_str()) == 0; }

bool HostHasDrive(char) { return false; }

// The system's words for an error, and the host's own for a folder that
// is not there, which name it and where it was looked for.
std::vector<std::regex> HostErrorWords() {
  std::vector<std::regex> words;
  for (int error : {ENOENT, ENOTDIR, EBADF, ENOSPC, EPIPE}) words.emplace_back(LiteralPattern(std::strerror(error)));
  words.emplace_back(R"(there is no folder \S+ in \S+)");
  return words;
}

// VASK compares a file's time with the real-time clock, which no file's
// time passes, and lets it vouch once it lies the lag of the file
// system's own clock behind (and a step: a nanosecond's, here). Waits
// until the real clock is that far past where it is now, so past every
// time a write before the call left.
void LetTheFileClockTick() {
  struct timespec start {
  }, now{};
  clock_gettime(CLOCK_REALTIME, &start);
  // One millisecond more than the lag, in nanoseconds: if the lag were 10 and the clock stood at 5
  // s, the wait would end past 5,011,000,000.
  int64_t until = start.tv_sec * int64_t{1000000000} + start.tv_nsec + (FileClockLagMilliseconds + 1) * 1000000;
  do {
    usleep(1000);
    clock_gettime(CLOCK_REALTIME, &now);
  } while (now.tv_sec * int64_t{1000000000} + now.tv_nsec <= until);
}

std::string ExtendedAttribute(const std::string& path, const char* name) {
  char text[256];
  ssize_t length = getxattr(path.c_str(), name, text, sizeof text);
  return length < 0 ? "<none>" : std::string(text, static_cast<std::size_t>(length));
}

// The stamp kept with the stored attributes tells a file written since.
bool ArchiveBitStaysCleared() { return true; }

StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::map<std::string, std::string>& environment, const std::string& directory,
                            long fileSizeLimit, const std::vector<int>& closedStreams) {
  // The process id keeps test programs that run side by side apart, and the serial keeps apart the
  // children of one.
  static int serial = 0;
  LetTheFileClockTick();
  StartedProgram started;
  started.OutputPath = "/tmp/vt-out-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  started.ErrorsPath = started.OutputPath + ".err";
  std::vector<std::string> envText;
  for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
  // The child gets only the variables the test names, and these few from the test's own
  // environment where the test does not set them itself.
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TZ"})
    if (const char* value = std::getenv(keep); value && !environment.count(keep))
      envText.push_back(std::string(keep) + "=" + value);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The pointers lead into the strings of envText, which must not grow from here on: growing could
  // move them.
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    int out = open(started.OutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(started.ErrorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // A descriptor of 0 to 2 is itself a standard stream by now and must stay open.
    for (int descriptor : {in, out, err})
      if (descriptor > 2) close(descriptor);
    // Closed only after the redirection, which would otherwise open these streams again.
    for (int stream : closedStreams) close(stream);
    // _exit leaves out the exit handlers and buffered output copied from the test program. The
    // child reports 126 for a folder it cannot enter and 127 for a program it cannot start.
    if (chdir(directory.c_str()) != 0) _exit(126);
    // The limit outlasts execve and holds for the captured output files as well; zero or less sets
    // none.
    if (fileSizeLimit > 0) {
      struct rlimit limit {
        static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)
      };
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  started.Pid = child;
  return started;
}

ProgramResult FinishProgram(const StartedProgram& started) {
  int status = 0;
  waitpid(started.Pid, &status, 0);
  ProgramResult result;
  // A child ended by a signal gives 128 and the signal's number, as shells do: signal 9 gives 137.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.Output = ReadWholeFile(started.OutputPath);
  result.Errors = ReadWholeFile(started.ErrorsPath);
  unlink(started.OutputPath.c_str());
  unlink(started.ErrorsPath.c_str());
  return result;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const std::string& directory,
                         long fileSizeLimit) {
  return FinishProgram(StartProgram(program, arguments, environment, directory, fileSizeLimit));
}

void SetModified(const std::string& path, int64_t seconds) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  // The seconds count from now, so -60 dates the file a minute back, on a whole second. UTIME_OMIT
  // leaves the access time as it is.
  struct timespec times[2] = {{0, UTIME_OMIT}, {now.tv_sec + seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void DateJustAheadOfTheClock(const std::string& path) {
  struct timespec now {};
  for (;;) {
    clock_gettime(CLOCK_REALTIME, &now);
    // Waits for the middle of a second, so that the date set below lies between 1.1 and 1.95
    // seconds ahead: at 10.90 s the file gets 12 s, and at 10.05 s the same.
    if (now.tv_nsec >= 50000000 && now.tv_nsec <= 900000000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  struct timespec times[2] = {{0, UTIME_OMIT}, {now.tv_sec + 2, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}
