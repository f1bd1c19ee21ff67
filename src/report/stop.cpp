/*
 * Builds the stops that the steps of a run return, and turns one into console lines, a warning and
 * an exit level. StopAt and EarlyStop make a Stop, which passes up unchanged until EndRun writes
 * its console text, then its warning, and exits. The texts are derived from the Stop when asked
 * for; the one thing kept between calls is the pointer that TellMoreIn replaces.
 */
#include "report/stop.h"

// Fits runtime errors: an early stop keeps RunConsole as its location and would read as "standard
// output" here, so WarnOfStop names the subjects of early stops itself.
std::string SubjectOf(const Stop& stop) {
  if (IsConsoleLocation(stop.Where)) return "standard output";
  if (IsDirectoryLocation(stop.Where)) return stop.Path;
  return std::string(LastNameOf(stop.Path));
}

namespace {

// "VASK: ACTION SUBJECT (HOST PATH): REASON (POINTER)".
void Warn(std::string_view action, std::string_view subject, std::string_view path, std::string_view reason,
          const std::string& pointer) {
  std::string line(action);
  line += ' ';
  line += subject;
  // The host path is added in brackets only when there is one and it differs from the subject, so
  // the same path is not shown twice.
  std::string host = path.empty() ? std::string() : HostPathOf(path);
  if (!host.empty() && host != subject) line += " (" + host + ")";
  line += ": ";
  line += reason;
  line += " (";
  line += pointer;
  line += ")";
  WriteWarning(line);
}

// Where the line points an operator for more: the check of a station, or
// what TellMoreIn set (binkd's page, for binkd's session).
std::string CheckTellsMore = "vask-station check tells more";
// The check reads the station, not where the console goes.
constexpr const char* LookAtTheConsole =
    "look at where VASK's standard output goes: a closed or full file, or a pipe whose reader has ended";

}  // namespace

// Holds for the rest of the process, so it takes effect only on warnings written after the call.
void TellMoreIn(std::string_view where) { CheckTellsMore = std::string(where) + " tells more"; }

// An error that holds no failure gives an empty Stop, so a caller can pass an operation's result
// straight through, as ReadMailerFile does with CloseFile.
Stop StopAt(DosError error, Location where, std::string_view path) {
  if (!error) return {};
  return Stop{StopKind::RuntimeError, std::move(error), where, std::string(path)};
}

Stop EarlyStop(StopKind kind, DosError error, std::string_view path) {
  return Stop{kind, std::move(error), Location::RunConsole, std::string(path)};
}

int LevelOf(const Stop& stop) {
  switch (stop.Kind) {
    case StopKind::None:
    case StopKind::NoMailerDir: return 0;
    case StopKind::NoConfig: return 98;
    case StopKind::NoNetmail: return 99;
    // A runtime error exits with its DOS code, so a failure with code 5 ends the run with level 5.
    case StopKind::RuntimeError: return stop.Error.Code;
  }
  return stop.Error.Code;
}

std::vector<std::string> EarlyStopLines(const Stop& stop) {
  switch (stop.Kind) {
    case StopKind::NoMailerDir: return {"Can't find variable FD"};
    case StopKind::NoConfig: return {"Can't find VASK.CFG, read the fucking manual ;-)", ""};
    case StopKind::NoNetmail: return {"Can't change to " + stop.Path + " check name !"};
    default: return {};
  }
}

std::string RuntimeErrorText(const Stop& stop) {
  return RuntimeErrorLine(stop.Error.Code, static_cast<uint32_t>(stop.Where));
}

std::string EndingOf(const Stop& stop) {
  // Appended piece by piece: g++ 12 at -O3 takes a string built from a
  // literal and a temporary for an overlapping copy.
  std::string ending = "\"";
  ending += RuntimeErrorText(stop);
  ending += "\", exit level " + std::to_string(LevelOf(stop)) + " (";
  ending += SubjectOf(stop);
  ending += ": " + ReasonOf(stop) + ")";
  return ending;
}

FileOpening OpeningOf(const Stop& stop, Location where) {
  // NoConfig counts as a failed open whatever where is, because an early stop does not record the
  // location of its open. Tried is set in either case, so call this only for a file the reading
  // got to.
  bool atOpen = stop.Kind == StopKind::NoConfig || (stop.Kind == StopKind::RuntimeError && stop.Where == where);
  return FileOpening{true, atOpen ? stop.Error : DosError{}};
}

std::string ReasonOf(const DosError& error) {
  // Tested first, so that this text wins even when the error brings words of its own.
  if (error.Code == DosShortRead) return "the file is too short: it ends before what VASK reads of it";
  return error.Words.empty() ? MeaningOfCode(error.Code) : error.Words;
}

std::string ReasonOf(const Stop& stop) { return ReasonOf(stop.Error); }

void WarnOfStop(const Stop& stop) {
  switch (stop.Kind) {
    case StopKind::None:
    case StopKind::NoMailerDir: return;
    case StopKind::NoConfig: Warn("cannot open", "VASK.CFG", stop.Path, ReasonOf(stop), CheckTellsMore); return;
    case StopKind::NoNetmail:
      Warn("cannot enter the netmail directory", stop.Path, stop.Path, ReasonOf(stop), CheckTellsMore);
      return;
    case StopKind::RuntimeError: {
      bool console = IsConsoleLocation(stop.Where);
      Warn(ActionAt(stop.Where), SubjectOf(stop), console ? std::string_view() : std::string_view(stop.Path),
           ReasonOf(stop), console ? std::string(LookAtTheConsole) : CheckTellsMore);
      return;
    }
  }
}

void EndRun(const Stop& stop) {
  if (stop.Kind == StopKind::RuntimeError) {
    WriteRuntimeErrorLine(stop.Error.Code, static_cast<uint32_t>(stop.Where));
  } else {
    // An early stop's line that cannot be written is a runtime error of
    // standard output at the line's location.
    Location where = stop.Kind == StopKind::NoMailerDir ? Location::SetupConsole
                     : stop.Kind == StopKind::NoConfig  ? Location::ConfigConsole
                                                        : Location::NumberingConsole;
    // A failed line ends the run inside the loop, since EndRun does not return: the remaining
    // lines and the early stop's own warning are skipped. If "Can't find VASK.CFG" cannot be
    // written, the run ends at 0004:0001 with the write's code instead of level 98. The nested
    // call gets a runtime error and takes the other branch, so it goes no deeper.
    for (const std::string& line : EarlyStopLines(stop))
      if (Stop failed = StopAt(WriteConsole(line + "\r\n"), where)) EndRun(failed);
  }
  WarnOfStop(stop);
  ExitProgram(LevelOf(stop));
}
