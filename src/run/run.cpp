#include "run/run.h"

#include <cstdio>
#include <string>

#include "inbound/closing.h"
#include "inbound/mover.h"
#include "notice/date_text.h"
#include "notice/notice.h"
#include "platform/dos.h"
#include "report/console.h"
#include "report/log.h"
#include "run/usage.h"

namespace {

RunState Run;

Stop Say(std::string_view line) { return ConsoleLine(line, Location::RunConsole); }

Stop SayBanner() {
  if (Stop stop = Say("VASK 2.01")) return stop;
  return Say("");
}

void ReadStartingValues() {
  std::string argument = FirstArgument();
  Run.Quiet = argument == "-Q" || argument == "-q";
  Run.StartTicks = TickCount();
}

// Which lock the run waits for: another run on this station holds
// SETUP.FD's; a run on another station whose SETUP.FD names the same
// inbound directory holds that directory's.
void SayWaiting(StationLock lock, const std::string& path) {
  if (lock == StationLock::Station) {
    WriteWarning("another run on this station is under way; waiting");
    return;
  }
  std::string host = HostPathOf(path);
  std::string shown = host.empty() || host == path ? path : path + " (" + host + ")";
  WriteWarning("a run on another station that shares the inbound directory " + shown + " is under way; waiting");
}

// The reading of a run: the mailer's files opened as DOS programs open
// them, under the station's locks.
const ReadingWay RunReading{ReadAccess::AsTheRun, true, ReadingStep::Sessions, SayWaiting};

// vask --binkd judges the session binkd's hook hands over on standard
// input, in binkd's own paths.
bool IsBinkdSession() { return FirstArgument() == "--binkd"; }

// The reading of binkd's session: the layer takes the host's own paths,
// as binkd names them, before any path is used.
Stop ReadBinkdSessionStation() {
  TellMoreIn("doc/binkd.md");
  if (Stop stop = StopAt(ChoosePathForm(PathForm::Host), Location::BinkdPaths, "binkd's own paths")) return stop;
  Stop read = ReadBinkdStation(RunReading, Run.Station);
  Run.Quiet = Run.Station.Binkd.Quiet;
  // A file binkd received that the hook did not name would stay where
  // binkd put it, unjudged.
  const BinkdSession& session = Run.Station.Binkd;
  if (!read && session.FilesReceived > session.Files.size())
    WriteWarning("binkd received " + std::to_string(session.FilesReceived) +
                 " files in the session and the hook named " + std::to_string(session.Files.size()) +
                 ": the others stay where binkd put them");
  return read;
}

// A console line and the same text as a whole log line.
Stop SayAndLog(std::string_view text) {
  if (Stop stop = Say(text)) return stop;
  if (Stop stop = LogText(text)) return stop;
  return LogLineEnd();
}

Stop NotifyOperator() {
  const StationReading& station = Run.Station;
  NoticeFacts facts{station.Setup, station.Config.UnprotectedDir, Run.Plan.Remote, Run.MsgDateText};
  NoticeOutcome outcome = NoticeOutcome::Written;
  if (Stop stop = WriteNotice(facts, Run.Plan.NoticeNumber, Run.Plan.NoticeExtension, outcome)) return stop;
  if (outcome == NoticeOutcome::Written) return {};
  if (Stop stop = Say("No free message number, notice not written")) return stop;
  return LogLine('!', "No free message number, notice not written");
}

// The outcome lines of the plan, and its level.
Stop SayOutcome() {
  const HistoryRecord& session = Run.Station.InboundLast;
  Run.Level = Run.Plan.Level;
  switch (Run.Plan.Verdict.Outcome) {
    case InboundOutcome::Twit: return SayAndLog("TwitNode");
    case InboundOutcome::TooSmall: {
      std::string count = std::to_string(session.BytesReceived);
      if (Stop stop = Say("only " + count + " bytes received, could not be mail")) return stop;
      if (Stop stop = LogLineEnd()) return stop;
      return LogLine('-', "only " + count + " bytes received");
    }
    case InboundOutcome::Protected: return SayAndLog(" password protected session ");
    case InboundOutcome::Unprotected: return SayAndLog(" unprotected session ");
  }
  return {};
}

// The mover as the run makes it: the renames themselves, each step on the
// console and in the log, and why a file could not move on standard error.
Stop TellMove(const MoveNews& news) {
  switch (news.Step) {
    case MoveStep::Moving:
      if (Stop stop = ConsoleLine("Moving " + news.Name, Location::MoverMoving)) return stop;
      return LogLine('!', "Moving " + news.Name);
    case MoveStep::Moved:
      if (news.MovedAs.empty()) return {};
      return LogLine('!', "Name problem: " + news.Name + " changed to " + news.MovedAs);
    case MoveStep::CouldNotMove:
      if (Stop stop = ConsoleLine("Could not move " + news.Name, Location::MoverCouldNotMove)) return stop;
      if (Stop stop = LogLine('!', "Could not move " + news.Name)) return stop;
      WriteWarning("could not move " + news.Name + ": " + ReasonOf(news.Why));
      return {};
    case MoveStep::PassedOver: return {};
    case MoveStep::Gone:
      WriteWarning(news.Name +
                   ", which binkd received, is gone (binkd answers a file request itself): nothing to move");
      return {};
  }
  return {};
}

const MoverWay RunMover{
    [](const std::string& source, const std::string& target) { return RenameFile(source, target); }, TellMove, {}};

// An inbound session: the log, its plan (the first check that decides
// ends it), the session's address as the plan names it, the outcome, the
// notice, the mover. A plan that cannot read PASSWORD.FD ends the run
// after the address.
Stop HandleInboundSession() {
  const StationReading& station = Run.Station;
  if (Stop stop = OpenLog(station.Files.Log)) return stop;
  Stop planned = PlanInboundSession(station, Run.Quiet, ReadAccess::AsTheRun, Run.Plan);
  // The remote's address as the plan names it.
  std::string address = AddressText(Run.Plan.Remote);
  if (Stop stop = ConsoleText(address, Location::RunAddress)) return stop;
  if (Stop stop = LogStamp('-')) return stop;
  if (Stop stop = LogText(address)) return stop;
  if (planned) return planned;
  if (Stop stop = SayOutcome()) return stop;
  if (Run.Plan.WritesNotice)
    if (Stop stop = NotifyOperator()) return stop;
  if (!Run.Plan.Target) return {};
  if (station.FromBinkd) {
    // binkd's session: its own files, wherever binkd filed them.
    const BinkdSession& session = station.Binkd;
    return MoveSessionFiles(session.Files, {session.InboundDir, session.NonsecureInboundDir}, *Run.Plan.Target,
                            RunMover);
  }
  Run.MoverRan = true;
  return MoveNewFiles(station.Setup.InboundDir, *Run.Plan.Target, RunMover, Run.Moved);
}

// The closing pass as the run makes it: it stores, it waits, and what it
// says goes to standard error and to the log, when the log is open.
Stop TellClosing(const ClosingNews& news) {
  if (!news.Warning.empty()) WriteWarning(news.Warning);
  if (news.Logged.empty() || !IsLogOpen()) return {};
  return LogLine('!', news.Logged);
}

const ClosingWay RunClosing{[](const SearchRec& search, uint8_t attr) { return SetFoundAttributes(search, attr); },
                            [](unsigned milliseconds) { Delay(milliseconds); }, TellClosing};

// The closing steps of every run that gets this far.
Stop FinishRun() {
  // binkd's session needs no attribute to tell its files: it names them.
  LeftNewFiles left;
  if (!Run.Station.FromBinkd)
    if (Stop stop =
            ClearInboundAttributes(Run.Station.Setup.InboundDir, Run.MoverRan ? &Run.Moved : nullptr, RunClosing, left))
      return stop;
  if (Stop stop = CloseLog()) return stop;
  Run.EndTicks = TickCount();
  int32_t ticks = Run.EndTicks - Run.StartTicks;
  // The tick count starts again from 0 at midnight.
  if (ticks < 0) ticks += TicksPerDay;
  Run.ElapsedSeconds = ticks / 18.23;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", Run.ElapsedSeconds);
  for (const std::string& line : {std::string(), "done in " + std::string(seconds) + " seconds", std::string(),
                                  "Exit with Errorlevel " + std::to_string(Run.Level)})
    if (Stop stop = Say(line)) return stop;
  return {};
}

}  // namespace

void RunVask() {
  bool answered = false;
  if (Stop stop = AnswerQuestion(FirstArgument(), answered)) EndRun(stop);
  if (answered) ExitProgram(0);
  Run = RunState{};
  if (Stop stop = SayBanner()) EndRun(stop);
  ReadStartingValues();
  Stop read = IsBinkdSession() ? ReadBinkdSessionStation() : ReadStation(EnvValue("FD"), RunReading, Run.Station);
  if (Run.Station.Done >= ReadingStep::Config && Run.Station.Config.IgnoredTwitLines > 0)
    WriteWarning("VASK.CFG lists more than 200 twit nodes; the lines after the 200th are ignored");
  if (read) EndRun(read);
  Run.MsgDateText = MakeMsgDateText();
  const StationReading& station = Run.Station;
  if (IsOutboundSession(station)) {
    if (Stop stop = Say("Last session was a outbound session")) EndRun(stop);
  } else if (Stop stop = HandleInboundSession()) {
    EndRun(stop);
  }
  if (Stop stop = FinishRun()) EndRun(stop);
  ExitProgram(Run.Level);
}
