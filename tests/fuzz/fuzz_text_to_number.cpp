/*
 * Turns arbitrary text into a number and traps if a failed conversion leaves a value other than 0.
 */
#include <string_view>

#include "shared/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NumberResult result = TextToNumber(std::string_view(reinterpret_cast<const char*>(data), size));
  if (result.Failed && result.Value != 0) __builtin_trap();
  return 0;
}
