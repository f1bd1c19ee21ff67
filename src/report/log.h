// VASK.LOG: a header line for each run that finds an inbound session, then
// lines that begin with a time stamp. The log is open from OpenLog to
// CloseLog; every failing write to it ends the run.
#pragma once

#include <string_view>

// Appends to the log at logPath, creating it only when it does not exist,
// and writes the header line.
void OpenLog(std::string_view logPath);
bool IsLogOpen();
// The 12-character prefix: marker, blank, hh:mm:ss (hour right-aligned),
// two blanks.
void LogStamp(char marker);
void LogText(std::string_view text);
void LogLineEnd();
// A whole line: the stamp with marker, the text, the line end.
void LogLine(char marker, std::string_view text);
void CloseLog();
