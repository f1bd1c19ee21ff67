#include <cstdio>

#include "platform/dos.h"
#include "platform/files.h"

void FatalStop(int code, uint32_t location) {
  FlushOpenTextOutputs();
  char message[64];
  std::snprintf(message, sizeof message, "Runtime error %03d at %04X:%04X.\r\n", code % 1000,
                static_cast<unsigned>(location >> 16), static_cast<unsigned>(location & 0xFFFF));
  WriteConsole(message);
  ExitProgram(code);
}
