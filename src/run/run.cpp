#include "run/run.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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

// A console line and the same text as a whole log line.
Stop SayAndLog(std::string_view text) {
  if (Stop stop = Say(text)) return stop;
  if (Stop stop = LogText(text)) return stop;
  return LogLineEnd();
}

Stop NotifyOperator() {
  const StationReading& station = Run.Station;
  NoticeFacts facts{station.Setup, station.Config.UnprotectedDir, station.InboundLast.Remote, Run.MsgDateText};
  NoticeOutcome outcome = NoticeOutcome::Written;
  if (Stop stop = WriteNotice(facts, Run.Plan.NoticeNumber, Run.Plan.NoticeExtension, outcome)) return stop;
  if (outcome == NoticeOutcome::Written) return {};
  if (Stop stop = Say("No free message number, notice not written")) return stop;
  return LogLine('!', "No free message number, notice not written");
}

// The outcome lines of the plan, and its level.
Stop SayOutcome() {
  const HistoryRecord& session = Run.Station.InboundLast;
  switch (Run.Plan.Verdict.Outcome) {
    case InboundOutcome::Twit:
      Run.Level = LevelTwit;
      return SayAndLog("TwitNode");
    case InboundOutcome::TooSmall: {
      std::string count = std::to_string(session.BytesReceived);
      if (Stop stop = Say("only " + count + " bytes received, could not be mail")) return stop;
      Run.Level = LevelTooSmall;
      if (Stop stop = LogLineEnd()) return stop;
      return LogLine('-', "only " + count + " bytes received");
    }
    case InboundOutcome::Protected:
      Run.Level = LevelProtected;
      return SayAndLog(" password protected session ");
    case InboundOutcome::Unprotected:
      Run.Level = LevelUnprotected;
      return SayAndLog(" unprotected session ");
  }
  return {};
}

// An inbound session: the log, the session's address, its plan (the
// first check that decides ends it), the notice, the mover.
Stop HandleInboundSession() {
  const StationReading& station = Run.Station;
  if (Stop stop = OpenLog(station.Files.Log)) return stop;
  std::string address = AddressText(station.InboundLast.Remote);
  if (Stop stop = ConsoleText(address, Location::RunAddress)) return stop;
  if (Stop stop = LogStamp('-')) return stop;
  if (Stop stop = LogText(address)) return stop;
  if (Stop stop = PlanInboundSession(station, Run.Quiet, ReadAccess::AsTheRun, Run.Plan)) return stop;
  if (Stop stop = SayOutcome()) return stop;
  if (Run.Plan.WritesNotice)
    if (Stop stop = NotifyOperator()) return stop;
  if (!Run.Plan.Target) return {};
  Run.MoverRan = true;
  return MoveNewFiles(station.Setup.InboundDir, *Run.Plan.Target, Run.Moved);
}

// Files the closing pass leaves new are moved by the next twit or
// unprotected session as its own: the operator is told, once a run, how
// many and why.
struct LeftNewFiles {
  // Arrived or changed after the mover's pass read them, or read by it
  // within the last moment of their change, so that its reading could not
  // vouch for them.
  int Changed = 0;
  // Taken by the mover and left where they were ("Could not move").
  int NotMoved = 0;
  // Written, or dated, within a step of the clock: a later write could
  // leave their time as it is.
  int NotSettled = 0;
  // Their attributes could not be stored, for the reasons of Codes.
  int NotStored = 0;
  std::vector<int> Codes;
  // How long the unsettled ones need before their times vouch for them.
  int64_t SettleWait = 0;
};

void NoteStoreFailure(LeftNewFiles& left, const SearchEntry& entry, int code) {
  // A file that has gone meanwhile is left nowhere.
  if (code == DosFileNotFound || code == DosPathNotFound) return;
  if (code == DosFileInUse) {
    ++left.NotSettled;
    left.SettleWait = std::max(left.SettleWait, entry.SettlesIn);
    return;
  }
  ++left.NotStored;
  if (std::find(left.Codes.begin(), left.Codes.end(), code) == left.Codes.end()) left.Codes.push_back(code);
}

std::string StoreFailureReason(int code) {
  switch (code) {
    case DosNotSupported: return "this file system cannot store them; its files count as new in every run";
    case DosShortWrite: return "no space is left for them";
    case DosAccessDenied: return "access denied";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "error %03d", code);
      return text;
    }
  }
}

std::string FilesText(int count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

Stop ReportLeftNew(const LeftNewFiles& left) {
  int total = left.Changed + left.NotMoved + left.NotSettled + left.NotStored;
  if (total == 0) return {};
  std::vector<std::string> reasons;
  if (left.Changed > 0) reasons.push_back(std::to_string(left.Changed) + " arrived or changed while the run worked");
  if (left.NotMoved > 0) reasons.push_back(std::to_string(left.NotMoved) + " could not be moved");
  if (left.NotSettled > 0)
    reasons.push_back(std::to_string(left.NotSettled) + " written too recently to be stored as old");
  if (left.NotStored > 0) {
    std::string why;
    for (int code : left.Codes) why += (why.empty() ? "" : ", ") + StoreFailureReason(code);
    reasons.push_back("attributes not stored for " + std::to_string(left.NotStored) + " (" + why + ")");
  }
  std::string text = FilesText(total) + " left new for the next run: ";
  for (std::size_t i = 0; i < reasons.size(); ++i) text += (i ? ", " : "") + reasons[i];
  WriteWarning(text);
  return IsLogOpen() ? LogLine('!', text) : Stop{};
}

// A file system that keeps no attributes makes every file new in every
// run, whether or not this run leaves anything to clear: said once a run,
// on standard error and in the log. Under a compatibility layer that
// keeps none (wine keeps no cleared archive bit) the cure is the host's
// own build of VASK.
Stop ReportAttributesNotKept() {
  std::string layer = CompatibilityLayer();
  if (layer.empty()) {
    WriteWarning("the inbound directory's file system cannot store attributes; every file there counts as new in "
                 "every run");
    if (!IsLogOpen()) return {};
    return LogLine('!', "The inbound directory's file system cannot store attributes; every file there counts as "
                        "new in every run");
  }
  std::string text = "VASK runs under " + layer + ", which keeps no cleared archive bit; every file in the inbound "
                     "directory counts as new in every run";
  WriteWarning(text + ": run the Linux build of VASK on this station, which reads wine's own attributes");
  if (!IsLogOpen()) return {};
  return LogLine('!', text);
}

// One pass over the inbound directory that clears what may be cleared.
// After a mover's pass only what that pass handled is cleared: a file
// that arrived or was written since it looked, or that could not be
// moved, stays new, to be moved by the next run.
LeftNewFiles ClearFoundAttributes(const std::string& inbound, bool keeps) {
  LeftNewFiles left;
  RestartNameOrder(Run.Moved.Order);
  SearchRec search;
  for (SearchFirst(inbound + "\\*.*", MaskEveryFile, search); search.SearchStatus == 0; SearchNext(search)) {
    const SearchEntry& entry = search.Found;
    if (Run.MoverRan) {
      const SeenEntry* seen = FindSeenEntry(Run.Moved, entry);
      if (!seen || !seen->Settled || seen->Version != entry.Version) {
        // What is clear already needs no clearing, and is left no newer.
        if (entry.Attr != 0) ++left.Changed;
        continue;
      }
      if (seen->NotMoved) {
        ++left.NotMoved;
        continue;
      }
    }
    int code = SetFoundAttributes(search, 0).Code;
    // Where none can be stored, that was said already.
    if (code != 0 && !(code == DosNotSupported && !keeps)) NoteStoreFailure(left, entry, code);
  }
  return left;
}

// The files left in the inbound directory lose their attributes, so the
// next run knows what arrives after this one. Files whose times lie
// within a step of the clock (the last ones the mailer wrote before it
// ended, on a file system that keeps whole seconds) cannot be stored as
// old yet: the run waits until they can, at most the coarsest step, and
// clears them then; one written meanwhile stays new. An empty inbound
// directory names no directory: the drive's root is never touched.
Stop ClearInboundAttributes() {
  const std::string& inbound = Run.Station.Setup.InboundDir.Text;
  if (inbound.empty()) return {};
  bool keeps = true;
  if (!KeepsAttributes(inbound, keeps) && !keeps)
    if (Stop stop = ReportAttributesNotKept()) return stop;
  LeftNewFiles left = ClearFoundAttributes(inbound, keeps);
  if (left.NotSettled > 0) {
    int64_t wait = std::min<int64_t>(left.SettleWait, LongestSettleMilliseconds);
    Delay(static_cast<unsigned>(wait));
    left = ClearFoundAttributes(inbound, keeps);
    // A moment goes unsaid; a longer wait shows in the log.
    if (wait >= 1000 && IsLogOpen()) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.1f", wait / 1000.0);
      if (Stop stop = LogLine('!', std::string("Waited ") + seconds + " seconds for the files written last to settle"))
        return stop;
    }
  }
  return ReportLeftNew(left);
}

// The closing steps of every run that gets this far.
Stop FinishRun() {
  if (Stop stop = ClearInboundAttributes()) return stop;
  if (Stop stop = CloseLog()) return stop;
  Run.EndTicks = TickCount();
  int32_t ticks = Run.EndTicks - Run.StartTicks;
  // The tick count starts again from 0 at midnight.
  if (ticks < 0) ticks += TicksPerDay;
  Run.ElapsedSeconds = ticks / 18.23;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", Run.ElapsedSeconds);
  for (const std::string& line :
       {std::string(), "done in " + std::string(seconds) + " seconds", std::string(),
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
  Stop read = ReadStation(EnvValue("FD"), RunReading, Run.Station);
  if (Run.Station.Done >= ReadingStep::Config && Run.Station.Config.IgnoredTwitLines > 0)
    WriteWarning("VASK.CFG lists more than 200 twit nodes; the lines after the 200th are ignored");
  if (read) EndRun(read);
  Run.MsgDateText = MakeMsgDateText();
  const StationReading& station = Run.Station;
  if (LastSessionWasOutbound(station.InboundLast, station.OutboundLast)) {
    if (Stop stop = Say("Last session was a outbound session")) EndRun(stop);
  } else if (Stop stop = HandleInboundSession()) {
    EndRun(stop);
  }
  if (Stop stop = FinishRun()) EndRun(stop);
  ExitProgram(Run.Level);
}
