#include "report/log.h"

#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "platform/files.h"

namespace {

TextOutput Log;
bool LogOpen = false;
// Where the log is, for the line that tells why a write to it failed.
std::string LogPath;

void StopOnLogError(int code, Location where) { StopOnError(code, where, LogPath); }

}  // namespace

void OpenLog(std::string_view logPath) {
  LogPath = logPath;
  DosFile probe;
  int readable = OpenReadOnlyFile(logPath, probe);
  if (readable == 0) {
    CloseFile(probe);
    AppendTextOutput(logPath, CtrlZ::CutAtFirst, Log);
  } else if (readable == DosFileNotFound) {
    // Another run that ended at the same moment may create it first.
    if (CreateTextOutput(logPath, Log) == DosFileExists) AppendTextOutput(logPath, CtrlZ::CutAtFirst, Log);
  } else {
    // A log that exists but cannot be read is never emptied: the failure
    // is reported by the header line below.
    Log = TextOutput{};
    Log.PendingError = readable;
  }
  LogOpen = true;
  // A run killed mid-line left the log without its line end: the header
  // begins a line of its own.
  if (!Log.EndedWithLineEnd) StopOnLogError(WriteText(Log, "\r\n"), Location::LogHeader);
  StopOnLogError(WriteText(Log, "----------  VASK \r\n"), Location::LogHeader);
}

bool IsLogOpen() { return LogOpen; }

void LogStamp(char marker) {
  TimeRec time = SystemTime();
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%c %2u:%02u:%02u  ", marker, static_cast<unsigned>(time.Hour % 100),
                static_cast<unsigned>(time.Minute % 100), static_cast<unsigned>(time.Second % 100));
  StopOnLogError(WriteText(Log, stamp), Location::LogStamp);
}

void LogText(std::string_view text) { StopOnLogError(WriteText(Log, text), Location::LogText); }

void LogLineEnd() { StopOnLogError(WriteText(Log, "\r\n"), Location::LogLineEnd); }

void LogLine(char marker, std::string_view text) {
  LogStamp(marker);
  LogText(text);
  LogLineEnd();
}

void CloseLog() {
  if (!LogOpen) return;
  LogOpen = false;
  StopOnLogError(CloseTextOutput(Log), Location::LogClose);
}
