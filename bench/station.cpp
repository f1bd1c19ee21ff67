// vask-bench-station: the developers' station maker. It makes a whole
// station with the counts asked, up to the busy stations of the
// benchmarks (bench/run.sh, bench/floor_check.sh) and the system-call
// budgets (tests/budget_test.sh), by the layout of vask-station station.
// Not installed.
//
//   vask-bench-station DIR [--messages N] [--new N] [--old N] [--passwords N]
//       [--twits N] [--history N] [--outcome unprotected|protected|twit|outbound]
//       [--drive X]
//
// DIR is a folder that does not exist yet; nothing is ever removed, so a
// script that makes a station anew removes its own folder first. Exit
// status: 0 made; 1 a file could not be written; 2 bad usage or DIR
// refused, with nothing made.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "station/station_maker.h"

namespace {

constexpr const char* Program = "vask-bench-station";

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", Program, message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  StationCounts counts;
  std::optional<std::string> dir;
  const std::pair<const char*, long StationCounts::*> numbers[] = {
      {"--messages", &StationCounts::Messages}, {"--new", &StationCounts::NewFiles},
      {"--old", &StationCounts::OldFiles},      {"--passwords", &StationCounts::Passwords},
      {"--twits", &StationCounts::Twits},       {"--history", &StationCounts::HistoryRecords}};
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option.empty() || option[0] != '-') {
      if (dir) return Fail("one DIR only: " + option);
      dir = option;
      continue;
    }
    if (i + 1 >= argc) return Fail(option + " needs a value");
    const std::string value = argv[++i];
    if (option == "--outcome" || option == "--drive") {
      if (std::string wrong = TakeStationOption(option, value, counts); !wrong.empty()) return Fail(wrong);
      continue;
    }
    long StationCounts::*count = nullptr;
    for (const auto& [name, member] : numbers)
      if (option == name) count = member;
    if (!count) return Fail("unknown option " + option);
    char* end = nullptr;
    errno = 0;
    long number = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || errno != 0 || number < 0 || number > 10000000)
      return Fail(option + " wants a count from 0 to 10000000: " + value);
    counts.*count = number;
  }
  if (!dir) return Fail("name the directory to make");
  return MakeStation(*dir, counts, Program);
}
