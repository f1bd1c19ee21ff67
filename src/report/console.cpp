#include "report/console.h"

#include <string>

#include "platform/dos.h"

void ConsoleText(std::string_view text, Location where) { StopOnError(WriteConsole(text), where); }

void ConsoleLine(std::string_view text, Location where) {
  std::string line(text);
  line += "\r\n";
  ConsoleText(line, where);
}
