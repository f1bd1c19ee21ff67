// The process on a POSIX host: its start, environment, standard streams,
// clock, signals and exit.
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/posix/posix_host.h"

namespace {

DosError WriteAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(descriptor, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return ErrorOfErrno(errno);
    }
    if (written == 0) return Refuse(DosShortWrite, "the output took no more bytes");
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

void LocalNow(struct tm& local, long& nanoseconds) {
  struct timespec now {};
  ReadRealTimeClock(now);
  localtime_r(&now.tv_sec, &local);
  nanoseconds = now.tv_nsec;
}

}  // namespace

void ReadRealTimeClock(struct timespec& now) { clock_gettime(CLOCK_REALTIME, &now); }

void PosixStart() {
  GiveBackLargeBlocks();
  // Drive folders given as relative paths are taken from where the
  // process starts.
  PosixStartFolder();
  // A closed console or a file over the size limit must come back as an
  // error code that the run reports, not end the process by a signal.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // A closed standard input or error would be the number the next file
  // opened gets: the log would then take the warnings meant for standard
  // error. They are opened on /dev/null. A closed standard output stays
  // closed: the banner fails and the run ends before any file is opened.
  for (int descriptor : {STDIN_FILENO, STDERR_FILENO}) {
    if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    int null = open("/dev/null", O_RDWR | O_NOCTTY);
    if (null >= 0 && null != descriptor) {
      dup2(null, descriptor);
      close(null);
    }
  }
}

std::string PosixEnvValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

DosError PosixWriteOutput(std::string_view bytes) { return WriteAll(STDOUT_FILENO, bytes); }

void PosixWriteError(std::string_view bytes) { WriteAll(STDERR_FILENO, bytes); }

DosError PosixReadInput(std::string& bytes, std::size_t most) {
  bytes.clear();
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return ErrorOfErrno(errno);
    }
    if (got == 0) return {};
    if (bytes.size() + static_cast<std::size_t>(got) > most)
      return Refuse(DosNotEnoughMemory, "more than " + std::to_string(most) + " bytes came on standard input");
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

namespace {

// Once: the log's buffer is written out and a notice not yet whole is
// removed, then the process ends by the signal it was sent, as it would
// have without VASK's handler.
void EndBySignal(int signalNumber) {
  PosixState& state = HostState();
  void (*flush)() = state.InterruptFlush;
  state.InterruptFlush = nullptr;
  if (flush) flush();
  if (!state.UnfinishedPath.empty()) unlink(state.UnfinishedPath.c_str());
  raise(signalNumber);
}

}  // namespace

void PosixOnInterrupt(void (*flush)()) {
  HostState().InterruptFlush = flush;
  struct sigaction action {};
  action.sa_handler = EndBySignal;
  // Back to the default at once, and not blocked, so that raising it again
  // ends the process; the other two wait.
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, signalNumber);
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

void PosixHoldInterrupts(bool held) {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signalNumber);
  sigprocmask(held ? SIG_BLOCK : SIG_UNBLOCK, &signals, nullptr);
}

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

void PosixDelay(unsigned milliseconds) {
  struct timespec left {
    static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000
  };
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
