#include "station_check.h"

#include <cstdio>

int CheckStation(const std::vector<std::string>&) {
  std::fputs("vask-station: check is not built yet\n", stderr);
  return 2;
}
