// A whole station for trying VASK out: the small one of vask-station
// station, and the busy ones the developers' station maker
// (bench/station.cpp) makes for the benchmarks and the system-call
// budgets, by one layout.
#pragma once

#include <string>

enum class StationOutcome { Unprotected, Protected, Twit, Outbound };

// What the station holds; the defaults are the small station's.
struct StationCounts {
  long Messages = 10;
  long NewFiles = 3;
  long OldFiles = 0;
  long Passwords = 1;
  long Twits = 1;
  long HistoryRecords = 1;
  StationOutcome Outcome = StationOutcome::Unprotected;
  // A drive letter: SETUP.FD and VASK.CFG name the folders (then in upper
  // case, FD, NETMAIL, ...) as DOS paths on that drive, mapped to DIR, as a
  // mailer in an emulator names them. 0: by their host paths.
  char Drive = 0;
};

// Takes --outcome or --drive with its value into counts: "" when taken,
// else what is wrong with the value.
std::string TakeStationOption(const std::string& option, const std::string& value, StationCounts& counts);

// Makes a whole station for the counts in dir, a folder that does not
// exist yet: it is made (with the folders above it), and nothing is ever
// removed, nor written over or through a link. dir/fd holds the mailer's
// files and VASK.CFG, and every directory is written as an absolute host
// path, so that VASK finds them wherever it runs. who begins each message
// ("vask-station: station"). Gives the exit status: 0 made, with one line
// on standard output that says how to run VASK on it (and a warning on
// standard error where a run would compose DOS paths longer than DOS
// takes); 1 a file or folder could not be written; 2 refused, with why on
// standard error and nothing made.
int MakeStation(const std::string& dir, const StationCounts& counts, const std::string& who);
// The command line that runs VASK on the station in folder, in the host's
// shell: cd to it, FD=fd.
std::string RunRecipe(const std::string& folder, char drive = 0);
