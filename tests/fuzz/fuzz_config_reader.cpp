/*
 * Reads arbitrary bytes as config lines and traps if the twit count or the unprotected directory's
 * length passes its limit.
 */
#include "config/config_file.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TextInput input{MemoryFile(data, size)};
  static VaskConfig config;
  ReadConfigLines(input, NodeAddress{2, 345, 6, 0}, config);
  if (config.Twits.Count > MostTwitEntries || config.UnprotectedDir.Text.size() > 255) __builtin_trap();
  CloseMemoryFile(input.File);
  return 0;
}
