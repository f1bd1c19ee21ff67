#include "report/log.h"

#include <cstdio>
#include <string>

#include "platform/files.h"

namespace {

// The log of this run, open from OpenLog to CloseLog, and where it is,
// for the line that tells why a write to it failed.
TextOutput Log;
bool LogOpen = false;
std::string LogPath;

Stop StopOnLogError(DosError error, Location where) { return StopAt(std::move(error), where, LogPath); }

}  // namespace

LogState ProbeLog(std::string_view logPath, DosError& why) {
  DosFile probe;
  why = OpenReadOnlyFile(logPath, probe);
  if (!why) {
    CloseFile(probe);
    return LogState::Readable;
  }
  return why.Code == DosFileNotFound ? LogState::Missing : LogState::Unreadable;
}

DosError ForeseeLogOpen(std::string_view logPath, LogState& state) {
  DosError why;
  state = ProbeLog(logPath, why);
  if (state == LogState::Unreadable) return why;
  // A missing log is created in the mailer directory.
  std::string written(logPath);
  if (state == LogState::Missing) written.erase(written.find_last_of("\\/") + 1);
  WriteHindrance hindrance = WriteHindrance::None;
  if (FindWriteHindrance(written, hindrance) || hindrance == WriteHindrance::None) return {};
  return DosError{DosAccessDenied, MeaningOfHindrance(hindrance)};
}

Stop OpenLog(std::string_view logPath) {
  LogPath = logPath;
  DosError why;
  switch (ProbeLog(logPath, why)) {
    case LogState::Readable: AppendTextOutput(logPath, CtrlZ::CutAtFirst, Log); break;
    case LogState::Missing:
      // Another run that ended at the same moment may create it first.
      if (CreateTextOutput(logPath, Log).Code == DosFileExists) AppendTextOutput(logPath, CtrlZ::CutAtFirst, Log);
      break;
    case LogState::Unreadable:
      // A log that exists but cannot be read is never emptied: the failure
      // is reported by the header line below.
      Log = TextOutput{};
      Log.PendingError = why;
      break;
  }
  LogOpen = true;
  // A run killed mid-line left the log without its line end: the header
  // begins a line of its own.
  if (!Log.EndedWithLineEnd)
    if (Stop stop = StopOnLogError(WriteText(Log, "\r\n"), Location::LogHeader)) return stop;
  return StopOnLogError(WriteText(Log, "----------  VASK \r\n"), Location::LogHeader);
}

bool IsLogOpen() { return LogOpen; }

Stop LogStamp(char marker) {
  TimeRec time = SystemTime();
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%c %2u:%02u:%02u  ", marker, static_cast<unsigned>(time.Hour % 100),
                static_cast<unsigned>(time.Minute % 100), static_cast<unsigned>(time.Second % 100));
  return StopOnLogError(WriteText(Log, stamp), Location::LogStamp);
}

Stop LogText(std::string_view text) { return StopOnLogError(WriteText(Log, text), Location::LogText); }

Stop LogLineEnd() { return StopOnLogError(WriteText(Log, "\r\n"), Location::LogLineEnd); }

Stop LogLine(char marker, std::string_view text) {
  if (Stop stop = LogStamp(marker)) return stop;
  if (Stop stop = LogText(text)) return stop;
  return LogLineEnd();
}

Stop CloseLog() {
  if (!LogOpen) return {};
  LogOpen = false;
  return StopOnLogError(CloseTextOutput(Log), Location::LogClose);
}
