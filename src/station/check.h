// vask-station check: what the next run of VASK would do on the station
// that FD names, read by VASK's own readers, changing nothing.
#pragma once

#include <string>
#include <vector>

// Runs the check with the arguments after "check": 0 when a run would
// complete, 1 when it would end early or with a runtime error, 2 for bad
// usage.
int CheckStation(const std::vector<std::string>& args);
