/*
 * Parses arbitrary text as a twit address, where only a crash or sanitizer report fails.
 */
#include <string_view>

#include "config/twit_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const NodeAddress own{1, 100, 200, 5};
  ParseTwitAddress(std::string_view(reinterpret_cast<const char*>(data), size), own);
  return 0;
}
