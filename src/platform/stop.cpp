#include <cstdio>

#include "platform/dos.h"
#include "platform/files.h"

std::string LocationText(Location where) {
  uint32_t value = static_cast<uint32_t>(where);
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(value >> 16),
                static_cast<unsigned>(value & 0xFFFF));
  return text;
}

void FatalStop(int code, Location where) {
  FlushOpenTextOutputs();
  char message[64];
  std::snprintf(message, sizeof message, "Runtime error %03d at %s.\r\n", code % 1000, LocationText(where).c_str());
  WriteConsole(message);
  ExitProgram(code);
}

void StopOnError(int code, Location where) {
  if (code != 0) FatalStop(code, where);
}
