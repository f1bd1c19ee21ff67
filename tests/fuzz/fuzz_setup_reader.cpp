/*
 * Reads arbitrary bytes as a setup file: only codes 0 and 100 may come back, and a success must
 * keep both strings within their lengths.
 */
#include "config/mailer_setup.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DosFile file = MemoryFile(data, size);
  MailerSetup setup;
  int code = ReadSetupFields(file, setup).Error.Code;
  if (code == 0 && (setup.NetmailDir.Text.size() > 253 || setup.SysopName.Text.size() > 254)) __builtin_trap();
  if (code != 0 && code != 100) __builtin_trap();
  CloseMemoryFile(file);
  return 0;
}
