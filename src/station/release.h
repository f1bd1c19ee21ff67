// vask-station release: lets files that the mover held back in the
// unprotected or twit directory through to the inbound directory, stored
// as old, so that no later run moves them out again.
#pragma once

#include <string>
#include <vector>

// Runs the command on the station that FD (and any VASK_DRIVE_X) names,
// through VASK's DOS layer, which main has started. Gives the exit status:
// 0 every file released; 1 the station could not be read, or a file is
// left in the inbound directory without its stored attributes; 2 bad
// usage, or a file refused or not moved, which then stays where it was.
int ReleaseFiles(const std::vector<std::string>& args);
