#include "memory_file.h"
#include "session/passwords.h"

// The first 8 bytes are the address asked for, the rest the list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  NodeAddress address{LittleWord(data), LittleWord(data + 2), LittleWord(data + 4), LittleWord(data + 6)};
  DosFile file = MemoryFile(data + 8, size - 8);
  PasswordFinding finding = PasswordFinding::NoEntry;
  int code = ScanPasswordList(file, address, finding).Error.Code;
  if (code != 0 && code != 100) __builtin_trap();
  if (size - 8 < PasswordEntrySize && code != 100) __builtin_trap();
  CloseMemoryFile(file);
  return 0;
}
