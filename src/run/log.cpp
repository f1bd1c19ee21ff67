#include "run/log.h"

#include <cstdio>

#include "platform/dos.h"
#include "platform/files.h"

namespace {

constexpr uint32_t Here = 0x0002'0000;

TextOutput Log;
bool LogOpen = false;

void Check(int code, uint32_t step) {
  if (code != 0) FatalStop(code, Here | step);
}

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
  Check(WriteText(Log, "----------  VASK \r\n"), 0x0001);
}

bool IsLogOpen() { return LogOpen; }

void LogStamp(char marker) {
  TimeRec time = SystemTime();
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%c %2u:%02u:%02u  ", marker, static_cast<unsigned>(time.Hour % 100),
                static_cast<unsigned>(time.Minute % 100), static_cast<unsigned>(time.Second % 100));
  Check(WriteText(Log, stamp), 0x0002);
}

void LogText(std::string_view text) { Check(WriteText(Log, text), 0x0003); }

void LogLineEnd() { Check(WriteText(Log, "\r\n"), 0x0004); }

void LogLine(char marker, std::string_view text) {
  LogStamp(marker);
  LogText(text);
  LogLineEnd();
}

void CloseLog() {
  if (!LogOpen) return;
  LogOpen = false;
  Check(CloseTextOutput(Log), 0x0005);
}
