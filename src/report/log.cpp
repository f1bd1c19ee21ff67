#include "report/log.h"

#include <cstdio>

#include "platform/dos.h"
#include "platform/files.h"

namespace {

TextOutput Log;
bool LogOpen = false;

}  // namespace

void OpenLog(const BoundedString& logPath) {
  DosFile probe;
  int readable = OpenReadOnlyFile(logPath.Text, probe);
  if (readable == 0) {
    CloseFile(probe);
    AppendTextOutput(logPath.Text, CtrlZ::CutAtFirst, Log);
  } else if (readable == DosFileNotFound) {
    // Another run that ended at the same moment may create it first.
    if (CreateTextOutput(logPath.Text, Log) == DosFileExists) AppendTextOutput(logPath.Text, CtrlZ::CutAtFirst, Log);
  } else {
    // A log that exists but cannot be read is never emptied: the failure
    // is reported by the header line below.
    Log = TextOutput{};
    Log.PendingError = readable;
  }
  LogOpen = true;
  // A run killed mid-line left the log without its line end: the header
  // begins a line of its own.
  if (!Log.EndedWithLineEnd) StopOnError(WriteText(Log, "\r\n"), Location::LogHeader);
  StopOnError(WriteText(Log, "----------  VASK \r\n"), Location::LogHeader);
}

bool IsLogOpen() { return LogOpen; }

void LogStamp(char marker) {
  TimeRec time = SystemTime();
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%c %2u:%02u:%02u  ", marker, static_cast<unsigned>(time.Hour % 100),
                static_cast<unsigned>(time.Minute % 100), static_cast<unsigned>(time.Second % 100));
  StopOnError(WriteText(Log, stamp), Location::LogStamp);
}

void LogText(std::string_view text) { StopOnError(WriteText(Log, text), Location::LogText); }

void LogLineEnd() { StopOnError(WriteText(Log, "\r\n"), Location::LogLineEnd); }

void LogLine(char marker, std::string_view text) {
  LogStamp(marker);
  LogText(text);
  LogLineEnd();
}

void CloseLog() {
  if (!LogOpen) return;
  LogOpen = false;
  StopOnError(CloseTextOutput(Log), Location::LogClose);
}
