// vask-station session-stamp: the stamp of the last session each history
// file of the mailer holds (its time, remote and bytes received), and the
// answer to the session loops' one question: is there a session that VASK
// has not finished, and can one run of VASK finish it?
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Runs the command with the arguments after "session-stamp" on the station
// that FD (and any VASK_DRIVE_X) names, through VASK's DOS layer, which
// main has started. Prints the stamp, one line. Exit status: 0 the stamp
// printed; with --since, one session the recorded stamp has not seen;
// with --new-files, new files in the inbound directory; 1 with --since or
// --new-files, none; 2 bad usage; 3 the history or the recorded stamp
// cannot be read, or a history file holds a record cut short, and nothing
// is printed; 4 with --since, more than one session the recorded stamp
// has not seen, which one run of VASK cannot tell apart.
int StampSessions(const std::vector<std::string>& args);

// A history file whose length is no multiple of a record holds a record
// cut short: a run reads its last record at the last multiple, which is
// made of two records' halves once the mailer has appended a whole one
// behind the cut. The words for it, or empty when the length is whole.
std::string CutHistoryWords(std::string_view name, int64_t length);
