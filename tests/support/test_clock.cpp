// The clock of the test build: a fixed local date and time, so that runs
// compare byte for byte. VASK_TEST_CLOCK="YYYY-MM-DD hh:mm:ss" sets it;
// VASK_TEST_TICKS="a,b,..." gives the tick counts in the order they are
// read (the last one repeats). The test build's host reads this clock.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_clock.h"

namespace {

struct FixedClock {
  int Year = 2026, Month = 12, Day = 22, Hour = 9, Minute = 5, Second = 7;
  std::vector<long> Ticks;
  std::size_t NextTick = 0;
};

FixedClock& Clock() {
  static FixedClock clock = [] {
    FixedClock c;
    if (const char* text = std::getenv("VASK_TEST_CLOCK"))
      std::sscanf(text, "%d-%d-%d %d:%d:%d", &c.Year, &c.Month, &c.Day, &c.Hour, &c.Minute, &c.Second);
    if (const char* text = std::getenv("VASK_TEST_TICKS")) {
      std::string list = text;
      std::size_t at = 0;
      while (at <= list.size()) {
        std::size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        c.Ticks.push_back(std::strtol(list.substr(at, end - at).c_str(), nullptr, 10));
        at = end + 1;
      }
    }
    return c;
  }();
  return clock;
}

}  // namespace

void ReadTestClock(ClockReading& reading) {
  FixedClock& c = Clock();
  reading =
      ClockReading{static_cast<uint16_t>(c.Year), static_cast<uint16_t>(c.Month),  static_cast<uint16_t>(c.Day),    0,
                   static_cast<uint16_t>(c.Hour), static_cast<uint16_t>(c.Minute), static_cast<uint16_t>(c.Second), 0};
}

int32_t TestTickCount() {
  FixedClock& c = Clock();
  if (c.Ticks.empty()) return static_cast<int32_t>((c.Hour * 3600 + c.Minute * 60 + c.Second) * 1193180LL / 65536);
  long ticks = c.Ticks[c.NextTick < c.Ticks.size() ? c.NextTick : c.Ticks.size() - 1];
  ++c.NextTick;
  return static_cast<int32_t>(ticks);
}
