#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/host.h"

static std::string FirstArgumentText;

void StartPlatform(int argc, char** argv) {
  FirstArgumentText = argc > 1 ? argv[1] : "";
  // A closed console or a file over the size limit must come back as an
  // error code that the run reports, not end the process by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

std::string EnvValue(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  const char* value = std::getenv(upper.c_str());
  return value ? value : "";
}

std::string FirstArgument() { return FirstArgumentText; }

static int WriteAll(int handle, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(handle, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return DosCodeForErrno(errno);
    }
    if (written == 0) return DosShortWrite;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int WriteConsole(std::string_view text) { return WriteAll(STDOUT_FILENO, text); }

void WriteWarning(std::string_view text) {
  std::string line = "VASK: ";
  line += text;
  line += "\r\n";
  WriteAll(STDERR_FILENO, line);
}

void ExitProgram(int level) { std::_Exit(level & 0xFF); }
