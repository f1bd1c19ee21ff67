/*
 * Writes console text and turns a failed write into a runtime error at the caller's location.
 */
#include "report/console.h"

#include <string>

Stop ConsoleText(std::string_view text, Location where) { return StopAt(WriteConsole(text), where); }

Stop ConsoleLine(std::string_view text, Location where) {
  std::string line(text);
  line += "\r\n";
  return ConsoleText(line, where);
}
