/*
 * Traps unless the last history record is read exactly when the input holds at least one record's
 * bytes.
 */
#include "memory_file.h"
#include "session/history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DosFile file = MemoryFile(data, size);
  HistoryRecord record;
  bool read = !ReadLastRecord(file, record);
  if (read != (size >= HistoryRecordSize)) __builtin_trap();
  CloseMemoryFile(file);
  return 0;
}
