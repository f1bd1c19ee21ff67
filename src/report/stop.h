// How a run ends before its closing steps: one of the early stops it
// foresees (FD not set, level 0; VASK.CFG that cannot be opened, 98; a
// netmail directory that cannot be entered, 99), or a runtime error, a
// failing operation with no handling of its own. Every step of the run
// gives its Stop, empty when it went well; the run ends on the first one,
// and vask-station check shows the same one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "report/locations.h"

enum class StopKind : uint8_t { None, NoMailerDir, NoConfig, NoNetmail, RuntimeError };

// How a file opened when a reading came to it: not at all (the reading
// stopped before it), or with the failure of its open, none when it
// opened. vask-station check shows each as the reading met it.
struct FileOpening {
  bool Tried = false;
  DosError Failure;
};

struct Stop {
  StopKind Kind = StopKind::None;
  // The failure behind it: its DOS code (the exit level of a runtime
  // error) and the host's words for it.
  DosError Error;
  // Where a runtime error was met.
  Location Where = Location::RunConsole;
  // The DOS path of the file or directory it concerns, if any.
  std::string Path;
  explicit operator bool() const { return Kind != StopKind::None; }
};

// A runtime error at where, when error is a failure; else no stop.
Stop StopAt(DosError error, Location where, std::string_view path = {});
// An early stop; path is the directory it names (the netmail directory).
Stop EarlyStop(StopKind kind, DosError error = {}, std::string_view path = {});

// The exit level a stop ends the run with.
int LevelOf(const Stop& stop);
// The console lines of an early stop, as the run writes them (each
// without its CR LF); none for a runtime error, whose line the DOS layer
// writes.
std::vector<std::string> EarlyStopLines(const Stop& stop);
// "Runtime error NNN at SSSS:OOOO." of a runtime error, as the DOS layer
// writes it on the console.
std::string RuntimeErrorText(const Stop& stop);
// What a stop concerns, as an operator reads it: a file by its name, a
// directory by its whole path, the console as "standard output".
std::string SubjectOf(const Stop& stop);
// How a runtime error ends the run, in words a sentence takes:
// "Runtime error NNN at SSSS:OOOO.", exit level N (SUBJECT: REASON).
std::string EndingOf(const Stop& stop);
// The opening of a file that a step which reads it met: its failure when
// the step stopped at where, the file's open.
FileOpening OpeningOf(const Stop& stop, Location where);

// Why an operation failed, for an operator to read: a file too short for
// what VASK reads of it; else the failure's own words (the host's, or the
// DOS layer's for a path longer than DOS allows); else what the code
// means.
std::string ReasonOf(const DosError& error);
// The same for a stop.
std::string ReasonOf(const Stop& stop);

// Where the line on standard error sends an operator for more, for a run
// that is no station's ("doc/binkd.md" for binkd's session); else
// vask-station check.
void TellMoreIn(std::string_view where);
// The line on standard error that tells an operator why a run stops:
// "VASK: ", what VASK was doing to what, its host path, the reason, and
// where to learn more. A missing FD writes none.
void WarnOfStop(const Stop& stop);
// Ends the run by the stop: its console lines (or its runtime error
// line), its line on standard error, and its exit level.
[[noreturn]] void EndRun(const Stop& stop);
