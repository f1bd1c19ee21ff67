// vask-station mark-old: the first day's step. Files that lie in the
// inbound directory before VASK's first run have no stored attributes and
// count as new, so the first twit or unprotected session would move them
// out with its own; this stores every file there as old, as a run's
// closing pass after an outbound session does.
#pragma once

#include <string>
#include <vector>

// Runs the command on the station that FD (and any VASK_DRIVE_X) names,
// through VASK's DOS layer, which main has started. Gives the exit status:
// 0 every file stored as old; 1 the station could not be read, or a file
// is left new (the line says how many and why); 2 bad usage.
int MarkInboundOld(const std::vector<std::string>& args);
