/*
 * Text and its line end go out in one write, whose nonzero result goes to FatalStop with location.
 */
#include "shared/console.h"

#include <string>

#include "platform/dos.h"

void ConsoleText(std::string_view text, uint32_t location) {
  int code = WriteConsole(text);
  if (code != 0) FatalStop(code, location);
}

void ConsoleLine(std::string_view text, uint32_t location) {
  std::string line(text);
  line += "\r\n";
  ConsoleText(line, location);
}
