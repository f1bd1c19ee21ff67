#include "memory_file.h"

// Lines are at most 255 characters and hold no CR; no Ctrl-Z is read past.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TextInput input{MemoryFile(data, size)};
  bool atEnd = false;
  for (int i = 0; i < 100000 && !atEnd; ++i) {
    BoundedString line;
    if (ReadTextLine(input, line)) break;
    if (line.Text.size() > 255 || line.Text.find('\r') != std::string::npos ||
        line.Text.find('\x1A') != std::string::npos)
      __builtin_trap();
    if (TextAtEnd(input, atEnd)) break;
  }
  CloseMemoryFile(input.File);
  return 0;
}
