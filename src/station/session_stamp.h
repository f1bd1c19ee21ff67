// vask-station session-stamp: the stamp of the last session each history
// file of the mailer holds (its time, remote and bytes received), and the
// answer to the session loops' one question: is there a session that a
// stamp recorded earlier has not seen?
#pragma once

#include <string>
#include <vector>

// Runs the command with the arguments after "session-stamp" on the station
// that FD (and any VASK_DRIVE_X) names, through VASK's DOS layer, which
// main has started. Prints the stamp, one line. Exit status: 0 the stamp
// printed, or with --since a session the recorded stamp has not seen; 1
// with --since, no such session; 2 bad usage; 3 the history or the
// recorded stamp cannot be read, and nothing is printed.
int StampSessions(const std::vector<std::string>& args);
