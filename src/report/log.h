// VASK.LOG: a header line for each run that finds an inbound session, then
// lines that begin with a time stamp. The log is open from OpenLog to
// CloseLog; every failing write to it stops the run.
#pragma once

#include <string_view>

#include "platform/dos.h"
#include "report/stop.h"

// How the log stands before a run opens it: there (and readable), to be
// appended to; missing, to be created; or there and unreadable, which the
// header line then reports. VASK and vask-station check both ask this.
enum class LogState : uint8_t { Readable, Missing, Unreadable };
LogState ProbeLog(std::string_view logPath, DosError& why);
// The log's open as a run makes it, foreseen without writing: the state it
// meets, and the failure that the run's header line would report (a log
// that cannot be read, or a log or mailer directory this process may not
// write).
DosError ForeseeLogOpen(std::string_view logPath, LogState& state);

// Appends to the log at logPath, creating it only when it does not exist,
// and writes the header line.
Stop OpenLog(std::string_view logPath);
bool IsLogOpen();
// The 12-character prefix: marker, blank, hh:mm:ss (hour right-aligned),
// two blanks.
Stop LogStamp(char marker);
Stop LogText(std::string_view text);
Stop LogLineEnd();
// A whole line: the stamp with marker, the text, the line end.
Stop LogLine(char marker, std::string_view text);
// Writes out and closes the log, when it is open.
Stop CloseLog();
