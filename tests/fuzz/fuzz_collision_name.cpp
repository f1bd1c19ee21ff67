#include <set>
#include <string>

#include "inbound/mover.h"

// Every candidate is a base of at most 8 and an extension of at most 3
// characters, and the candidates of one name repeat after 19 at most.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string candidate(reinterpret_cast<const char*>(data), size);
  std::set<std::string> seen;
  for (int i = 0; i < 40; ++i) {
    candidate = NextCollisionName(candidate);
    std::size_t dot = candidate.find('.');
    if (dot == std::string::npos || dot > 8 || candidate.size() - dot - 1 > 3 || candidate.size() - dot - 1 == 0)
      __builtin_trap();
    seen.insert(candidate);
  }
  if (seen.size() > 20) __builtin_trap();
  return 0;
}
