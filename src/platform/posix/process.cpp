// The process on a POSIX host: its start, environment, standard streams,
// clock, signals and exit.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/posix/posix_host.h"

namespace {

int WriteAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(descriptor, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return DosCodeForErrno(errno);
    }
    if (written == 0) return DosShortWrite;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

void LocalNow(struct tm& local, long& nanoseconds) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  localtime_r(&now.tv_sec, &local);
  nanoseconds = now.tv_nsec;
}

}  // namespace

void PosixStart() {
  // A closed console or a file over the size limit must come back as an
  // error code that the run reports, not end the process by a signal.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

std::string PosixEnvValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

int PosixWriteOutput(std::string_view bytes) { return WriteAll(STDOUT_FILENO, bytes); }

void PosixWriteError(std::string_view bytes) { WriteAll(STDERR_FILENO, bytes); }

void PosixOnInterrupt(void (*)()) {}

void PosixExit(int level) { std::_Exit(level); }

void PosixReadClock(ClockReading& reading) {
  struct tm local {};
  long nanoseconds = 0;
  LocalNow(local, nanoseconds);
  reading = ClockReading{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                         static_cast<uint16_t>(local.tm_mday),        static_cast<uint16_t>(local.tm_wday),
                         static_cast<uint16_t>(local.tm_hour),        static_cast<uint16_t>(local.tm_min),
                         static_cast<uint16_t>(local.tm_sec),         static_cast<uint32_t>(nanoseconds)};
}

int32_t PosixTickCount() {
  struct tm local {};
  long nanoseconds = 0;
  LocalNow(local, nanoseconds);
  return TicksOfDay(static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                    static_cast<unsigned>(local.tm_sec), static_cast<uint32_t>(nanoseconds));
}
