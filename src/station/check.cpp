// vask-station check: reads the station with the run's own reading, plans
// the last session with the run's own plan, and says what the next run
// would do. It only reads, and opens every file for reading alone,
// foreseeing the run's opens for writing: it writes no byte, stores no
// attribute, creates no file, writes no log line and holds no lock (it
// asks each of the station's locks with a shared one, let go at once).
#include "station/check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "inbound/closing.h"
#include "inbound/mover.h"
#include "notice/notice.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "report/log.h"
#include "run/plan.h"
#include "run/reading.h"
#include "station/session_stamp.h"

namespace {

constexpr const char* CheckUsageText =
    "usage: vask-station check [-Q]\n"
    "\n"
    "Says what the next run of VASK would do on the station that FD (and any\n"
    "VASK_DRIVE_X) names, reading it exactly as VASK reads it, and changes\n"
    "nothing: no byte, no attribute, no file, no log line; it holds no lock.\n"
    "In the order of a run it shows the mailer directory and each file a run\n"
    "reads or writes, the fields of SETUP.FD, VASK.CFG as VASK reads it\n"
    "(target directories, the twit list with line numbers, its line ends),\n"
    "whether the inbound directory keeps attributes and how many of its files\n"
    "count as new, the last sessions, the outcome the run would report with\n"
    "its level, and for a twit or unprotected session each file the mover\n"
    "would take, the name it would get (or why it could not move), and the\n"
    "notice's file.\n"
    "\n"
    "  -Q   predict a run of vask -Q, which writes no notice\n"
    "\n"
    "Exit status: 0 a run would complete and move every file it takes; 1 it\n"
    "would end early (level 0 for a missing FD, 98, 99) or with a runtime\n"
    "error, or leave a file it takes where it is (\"Could not move\"), or move\n"
    "its own notice away; 2 bad usage.\n";

// The check's reading: the run's, foreseeing its opens for writing, and
// asking its locks without holding them.
const ReadingWay CheckReading{ReadAccess::Foreseen, false, ReadingStep::Sessions, nullptr};

// One line of the report.
void Say(const std::string& text) { std::printf("%s\n", text.c_str()); }

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

std::string Address(const NodeAddress& address) {
  std::string text = AddressText(address);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// 5000 as "5,000".
std::string CountText(int64_t count) {
  std::string digits = std::to_string(count < 0 ? -count : count);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return count < 0 ? "-" + text : text;
}

std::string TimeText(const DateTimeRec& time) {
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{time.Year}, unsigned{time.Month},
                unsigned{time.Day}, unsigned{time.Hour}, unsigned{time.Min}, unsigned{time.Sec});
  return text;
}

std::string HostText(std::string_view path) {
  std::string host = HostPathOf(path);
  return host.empty() ? "(no host folder: " + ReasonOf(DosFailure(DosPathNotFound)) + ")" : host;
}

// A DOS path with the host folder it stands for.
std::string PathText(std::string_view path) { return std::string(path) + "  ->  " + HostText(path); }

// A host path as a shell takes it.
std::string Quoted(const std::string& path) {
  if (path.find_first_of(" \t'\"$&;|<>()*?\\") == std::string::npos) return path;
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '$' || c == '`') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// What keeps this process from writing to path, in words; empty for
// nothing, or when it cannot be told.
std::string WriteHindranceOf(std::string_view path) {
  WriteHindrance hindrance = WriteHindrance::None;
  if (FindWriteHindrance(path, hindrance)) return "";
  return MeaningOfHindrance(hindrance);
}

// What the check found beyond the reading and the plan.
struct CheckState {
  bool Quiet = false;
  StationReading Reading;
  // The log's open and the plan, foreseen in the run's order: the log is
  // the first file an inbound run opens.
  LogState Log = LogState::Readable;
  DosError LogFailure;
  Stop Planned;
  SessionPlan Plan;
  bool InboundExists = false;
  DirectoryId InboundId;
  // The netmail directory is the inbound directory: the run's mover moves
  // its own notice.
  bool NetmailIsInbound = false;
  bool KeepsAttributes = true;
  // What keeps this process from storing attributes in the inbound
  // directory; empty for nothing.
  std::string InboundHindrance;
  // What the run's mover's pass would see, for its closing pass.
  bool MoverRan = false;
  MoverPass Moved;
  // Files the mover would take and leave where they are.
  long NotMoving = 0;
  bool MovesTheNotice = false;
};

// Reports how the run ends early: exit status 1.
int EndsEarly(const std::string& how) {
  Say("");
  Say("Next run: ends early, " + how + ".");
  return 1;
}

// The run's own stop, as the check words it: an early stop with its level
// and the line the run writes, or a runtime error with its line and why.
int EndsWith(const Stop& stop) {
  std::vector<std::string> lines = EarlyStopLines(stop);
  switch (stop.Kind) {
    case StopKind::NoMailerDir:
    case StopKind::NoConfig:
      return EndsEarly("with level " + std::to_string(LevelOf(stop)) + " (" + Quote(lines[0]) + ")");
    case StopKind::NoNetmail: return EndsEarly("with level 99 (" + Quote(lines[0]) + ": " + ReasonOf(stop) + ")");
    default: return EndsEarly("with " + EndingOf(stop));
  }
}

// A file the mailer writes that a station new to calling out lacks: the
// command that makes one a run can read.
void SayRemedy(const std::string& why, const std::string& command) {
  Say("  " + why + "; this makes a file a run can read:");
  Say("    " + command);
}

// One line of the file list: the host path, or what is wrong and how a run
// ends because of it.
void ReportFile(const char* name, const std::string& path, const std::string& trouble) {
  std::string shown = "  " + std::string(name) + std::string(14 - std::strlen(name), ' ') + HostText(path);
  Say(trouble.empty() ? shown : shown + ": " + trouble);
}

// A mailer file as the reading met it: opened, or why not and how the run
// ends then; one the reading did not come to is said to be so.
void ReportOpening(const char* name, const std::string& path, const FileOpening& opening, Location where,
                   const std::string& unread) {
  if (!opening.Tried) {
    ReportFile(name, path, unread);
    return;
  }
  if (!opening.Failure) {
    ReportFile(name, path, "");
    return;
  }
  Stop stop = StopAt(opening.Failure, where, path);
  ReportFile(name, path, ReasonOf(stop) + "; a run ends with " + Quote(RuntimeErrorText(stop)));
}

// Each file a run reads or writes, in the run's order, as the check's
// reading met it: no file is opened again for the list.
void ReportMailerFiles(const CheckState& state) {
  const StationReading& reading = state.Reading;
  const MailerFiles& files = reading.Files;
  const std::string before = "not read: the run stops before it";
  Say("Mailer directory (FD)");
  Say("  " + PathText(files.MailerDir.Text));
  ReportOpening("SETUP.FD", files.Setup, reading.SetupOpened, Location::SetupOpen, before);
  if (reading.ConfigOpened.Tried && reading.ConfigOpened.Failure)
    ReportFile("VASK.CFG", files.Config, ReasonOf(reading.ConfigOpened.Failure) + "; a run ends with level 98");
  else
    ReportOpening("VASK.CFG", files.Config, reading.ConfigOpened, Location::RunConsole, before);
  ReportOpening("INBOUND.HIS", files.InboundHistory, reading.InboundHistoryOpened, Location::HistoryOpen, before);
  ReportOpening("OUTBOUND.HIS", files.OutboundHistory, reading.OutboundHistoryOpened, Location::HistoryOpen, before);
  bool inbound =
      reading.Done == ReadingStep::Sessions && !LastSessionWasOutbound(reading.InboundLast, reading.OutboundLast);
  ReportOpening("PASSWORD.FD", files.Passwords, state.Plan.PasswordsOpened, Location::PasswordOpen,
                inbound ? "not read: the twit list or the byte count decides the session"
                        : "read only for an inbound session that the twit list and its bytes leave undecided");
  if (!inbound) {
    ReportFile("VASK.LOG", files.Log, "opened only for an inbound session");
  } else if (state.LogFailure) {
    ReportFile("VASK.LOG", files.Log,
               ReasonOf(state.LogFailure) + "; a run ends with " +
                   Quote(RuntimeErrorText(StopAt(state.LogFailure, Location::LogHeader, files.Log))));
  } else if (state.Log == LogState::Missing) {
    ReportFile("VASK.LOG", files.Log, "missing; the run creates it");
  } else {
    ReportFile("VASK.LOG", files.Log, "");
  }
}

// Whether a directory exists, or why it cannot be found: no such folder,
// a drive that no VASK_DRIVE_X maps, or a path longer than DOS allows.
std::string DirectoryText(std::string_view path, const DosError& error) {
  std::string state = error ? "MISSING: " + ReasonOf(error) : "exists";
  return PathText(path) + "  (" + state + ")";
}

void ReportSetup(CheckState& state) {
  const MailerSetup& setup = state.Reading.Setup;
  DirectoryId netmailId;
  bool netmailExists = false;
  Say("");
  Say("SETUP.FD");
  if (setup.NetmailDir.Text.empty()) {
    Say("  netmail directory  (empty: the numbering and the notice use the directory VASK runs in)");
  } else {
    DosError netmail = IdentifyDirectory(setup.NetmailDir.Text, netmailId);
    netmailExists = !netmail;
    Say("  netmail directory  " + DirectoryText(setup.NetmailDir.Text, netmail));
  }
  if (setup.InboundDir.Text.empty()) {
    Say("  inbound directory  (empty: names no directory; nothing is searched, moved or cleared)");
  } else {
    DosError inbound = IdentifyDirectory(setup.InboundDir.Text, state.InboundId);
    state.InboundExists = !inbound;
    Say("  inbound directory  " + DirectoryText(setup.InboundDir.Text, inbound));
  }
  state.NetmailIsInbound = netmailExists && state.InboundExists && netmailId == state.InboundId;
  if (state.NetmailIsInbound)
    Say("  SET-UP FAULT: the netmail directory is the inbound directory: the notice of an unprotected session is "
        "a new file there, and that session's mover moves it away with the session's files");
  Say("  own address        " + Address(setup.OwnAddress));
  std::string sysop = setup.SysopName.Text;
  if (sysop.size() > 36)
    Say("  operator           " + sysop + "  (cut to 36 characters in the notice: " + sysop.substr(0, 36) + ")");
  else
    Say("  operator           " + sysop);
}

std::string LineEndsText(const VaskConfig& config) {
  std::vector<std::string> ends;
  if (config.SawCrLf) ends.push_back("CR LF");
  if (config.SawLf) ends.push_back("LF");
  if (config.SawCr) ends.push_back("CR");
  if (ends.empty()) return "none (a single line)";
  std::string text = ends.size() > 1 ? "mixed: " : "";
  for (std::size_t i = 0; i < ends.size(); ++i) text += (i ? ", " : "") + ends[i];
  return text;
}

// Why every rename into target would fail, as the check foresees it: no
// place to move to (the mover's own refusal), no such folder, another file
// system, a write that is hindered. No failure when files can move there.
DosError ForeseeTargetRefusal(const CheckState& state, const BoundedString& target) {
  const BoundedString& inbound = state.Reading.Setup.InboundDir;
  if (DosError refusal = FindNoPlaceToMoveTo(inbound, target)) return refusal;
  DirectoryId id;
  if (DosError error = IdentifyDirectory(target.Text, id)) return error;
  if (state.InboundExists && id.Volume != state.InboundId.Volume)
    return DosError{DosNotSameDevice, "ANOTHER FILE SYSTEM than the inbound directory: renames fail with 17"};
  std::string hindrance = WriteHindranceOf(target.Text);
  if (!hindrance.empty()) return DosError{DosAccessDenied, "files cannot be renamed into it: " + hindrance};
  hindrance = state.InboundExists ? WriteHindranceOf(inbound.Text) : "";
  if (!hindrance.empty())
    return DosError{DosAccessDenied, "files cannot be renamed out of the inbound directory: " + hindrance};
  return {};
}

void ReportTarget(const CheckState& state, const char* title, const BoundedString& target, std::size_t blanks) {
  std::string line = std::string("  ") + title;
  if (target.Text.empty()) {
    Say(line + "(empty)");
  } else {
    DirectoryId id;
    Say(line + DirectoryText(target.Text, IdentifyDirectory(target.Text, id)));
  }
  if (blanks > 0)
    Say("      " + std::to_string(blanks) + " blank(s) at the end of the line dropped, as DOS drops them from a name");
  if (DosError refusal = ForeseeTargetRefusal(state, target))
    Say("      " + ReasonOf(refusal) + "; files stay, \"Could not move\"");
}

void ReportConfig(const CheckState& state) {
  const VaskConfig& config = state.Reading.Config;
  const NodeAddress& own = state.Reading.Setup.OwnAddress;
  Say("");
  Say("VASK.CFG  (line ends: " + LineEndsText(config) + ")");
  if (config.ByteOrderMark) Say("  a UTF-8 byte order mark (EF BB BF) at its start is skipped");
  ReportTarget(state, "line 1, unprotected sessions  ", config.UnprotectedDir, config.UnprotectedBlanks);
  ReportTarget(state, "line 2, twit nodes            ", config.TwitDir, config.TwitBlanks);
  Say("  twit list: " + std::to_string(config.Twits.Count) + " node" + (config.Twits.Count == 1 ? "" : "s"));
  for (const TwitLine& line : state.Reading.TwitLines) {
    char number[16];
    std::snprintf(number, sizeof number, "    line %-4d ", line.Number);
    switch (line.Kind) {
      case TwitLineKind::Blank: Say(std::string(number) + "(blank: names no twit node)"); break;
      case TwitLineKind::Ignored:
        Say(std::string(number) + "IGNORED: past the 200th twit line  \"" + line.Text + "\"");
        break;
      case TwitLineKind::Entry: {
        std::string text = std::string(number) + Address(line.Address);
        if (line.Address == NodeAddress{own.Zone, own.Net, own.Node, 0})
          text += "  IS THE OWN ADDRESS (\"" + line.Text + "\": parts missing or not numbers are taken from it)";
        Say(text);
        break;
      }
    }
  }
  if (config.IgnoredTwitLines > 0)
    Say("  " + std::to_string(config.IgnoredTwitLines) +
        " twit line(s) past the 200th are ignored; a run warns on standard error");
}

// The inbound directory as the clearing pass and the mover see it.
void ReportInbound(CheckState& state) {
  const std::string& inbound = state.Reading.Setup.InboundDir.Text;
  Say("");
  Say("Inbound directory");
  if (inbound.empty()) {
    Say("  (empty field: nothing is searched, moved or cleared)");
    return;
  }
  bool keeps = false;
  if (DosError error = KeepsAttributes(inbound, keeps)) {
    Say("  attributes: cannot be told (" + ReasonOf(error) + ")");
  } else if (keeps) {
    state.InboundHindrance = WriteHindranceOf(inbound);
    if (state.InboundHindrance.empty())
      Say("  attributes: kept by its file system");
    else
      Say("  attributes: CANNOT BE STORED (" + state.InboundHindrance + "): every file counts as new in every run");
  } else if (std::string layer = CompatibilityLayer(); !layer.empty()) {
    state.KeepsAttributes = false;
    Say("  attributes: NOT KEPT: VASK runs under " + layer + ", which keeps no cleared archive bit: every file counts");
    Say("    as new in every run, and the next twit or unprotected session moves them all. Run the Linux build of");
    Say("    VASK (and of vask-station) on this station instead: it reads wine's own attributes");
  } else {
    state.KeepsAttributes = false;
    Say("  attributes: NOT KEPT by its file system: every file counts as new in every run, and the next twit or");
    Say("    unprotected session moves them all");
  }
  long fresh = 0, old = 0, hidden = 0;
  SearchRec search;
  for (SearchInboundFirst(state.Reading.Setup.InboundDir, search); search.SearchStatus == 0; SearchNext(search)) {
    const SearchEntry& entry = search.Found;
    if (entry.Attr & (AttrHidden | AttrSystem))
      ++hidden;
    else if (IsNewFile(entry))
      ++fresh;
    else
      ++old;
  }
  if (search.SearchStatus != DosNoMoreFiles && search.SearchStatus != DosFileNotFound) {
    Say("  cannot be searched (" + ReasonOf(search.Failure) + "): nothing is moved or cleared");
    return;
  }
  Say("  files: " + CountText(fresh) + " new, " + CountText(old) + " old, " + CountText(hidden) +
      " hidden or system (never moved), " + CountText(static_cast<int64_t>(search.PassedOver)) +
      " that cannot be touched (names a DOS path cannot carry)");
}

// Each last record, and a history that holds a record cut short, whose
// last record the run reads from two records' halves.
void ReportSessions(const StationReading& reading) {
  Say("");
  Say("Sessions");
  for (auto [title, record, name, path] :
       {std::tuple{"  last inbound   ", &reading.InboundLast, "INBOUND.HIS", &reading.Files.InboundHistory},
        std::tuple{"  last outbound  ", &reading.OutboundLast, "OUTBOUND.HIS", &reading.Files.OutboundHistory}}) {
    Say(title + TimeText(record->SessionTime) + "  " + Address(record->Remote) + "  " +
        CountText(record->BytesReceived) + " bytes");
    SearchRec search;
    if (SearchFirst(*path, MaskEveryFile, search) == 0 && !CutHistoryWords(name, search.Found.Size).empty())
      Say("    " + CutHistoryWords(name, search.Found.Size) + "; the session loops stop until it is mended");
  }
}

// The check's renames, foreseen without renaming: the refusal the run's
// rename would meet, 0 when it would take the target name. Names are
// folded as the host's own lookup folds them; Taken holds the names the
// pass's earlier renames took.
struct RenameForesight {
  DosError TargetRefusal;
  std::set<std::string> Taken;
};

DosError ForeseeRename(RenameForesight& foresight, const std::string& source, const std::string& target) {
  if (DosError refused = CheckPathLength(source, FilePathLimit)) return refused;
  if (DosError refused = CheckPathLength(target, FilePathLimit)) return refused;
  if (foresight.TargetRefusal) return foresight.TargetRefusal;
  if (WriteHindranceOf(source) == MeaningOfHindrance(WriteHindrance::Immutable))
    return DosError{DosAccessDenied, "it is immutable"};
  std::string key = FoldName(target);
  if (foresight.Taken.count(key) || EntryExists(target)) return DosFailure(DosFileExists);
  foresight.Taken.insert(key);
  return {};
}

// The mover's pass as the run makes it, each file with the name it gets:
// the run's own pass over the inbound directory, its renames foreseen.
// notice, when not empty, is the name of the run's notice, written into
// the inbound directory just before the pass.
void ReportMoves(CheckState& state, const BoundedString& target, const std::string& notice) {
  const BoundedString& inbound = state.Reading.Setup.InboundDir;
  Say("");
  if (inbound.Text.empty()) {
    Say("Mover: the inbound field is empty; nothing is moved");
    return;
  }
  Say("Mover: new files to " + (target.Text.empty() ? std::string("(an empty line)") : PathText(target.Text)));
  RenameForesight foresight{ForeseeTargetRefusal(state, target), {}};
  long count = 0;
  MoverWay way;
  way.Rename = [&](const std::string& source, const std::string& name) {
    return ForeseeRename(foresight, source, name);
  };
  way.Tell = [&](const MoveNews& news) -> Stop {
    std::string note = news.Foreseen ? "  (the run's own notice: SET-UP FAULT above)" : "";
    if (news.Foreseen) state.MovesTheNotice = true;
    switch (news.Step) {
      case MoveStep::Moving: ++count; break;
      case MoveStep::Moved:
        Say("  " + news.Name + (news.MovedAs.empty() ? "" : "  as " + news.MovedAs + " (" + news.Name + " is taken)") +
            note);
        break;
      case MoveStep::CouldNotMove:
        ++state.NotMoving;
        Say("  " + news.Name + "  COULD NOT MOVE: " + ReasonOf(news.Why) +
            "; stays in the inbound directory, new for the next run" + note);
        break;
      case MoveStep::PassedOver:
        Say("  " + news.Name +
            "  PASSED OVER: a link to a file the mover moves before it, it leads nowhere then; it "
            "stays in the inbound directory");
        break;
      // Only a session's own files can be gone; the check reads a station.
      case MoveStep::Gone: break;
    }
    return {};
  };
  if (!notice.empty()) way.Foreseen.push_back(notice);
  MoveNewFiles(inbound, target, way, state.Moved);
  state.MoverRan = true;
  if (count == 0) Say("  (no new files)");
}

// The closing pass as the run makes it, after the mover's pass if one ran:
// its stores and its wait foreseen, and what it says on standard error and
// in the log quoted. A file dated ahead of the clock is stored as old like
// any other: a write now gives it the present time.
void ReportClosing(CheckState& state, bool logOpen) {
  const BoundedString& inbound = state.Reading.Setup.InboundDir;
  if (inbound.Text.empty()) return;
  Say("");
  Say("Closing pass");
  // The new files it stores as old, by name: the pass after the wait meets
  // again, unchanged, what this one does not store.
  std::set<std::string> cleared;
  std::vector<std::string> datedAhead;
  int64_t waited = 0;
  std::vector<std::string> said;
  ClosingWay way;
  way.Store = [&](const SearchRec& search, uint8_t attr) -> DosError {
    const SearchEntry& entry = search.Found;
    if (entry.Attr == attr) return {};
    if (!state.KeepsAttributes) return DosFailure(DosNotSupported);
    if (entry.IsLink || !state.InboundHindrance.empty()) return DosFailure(DosAccessDenied);
    if (entry.SettlesIn > waited) return DosFailure(DosFileInUse);
    if (IsNewFile(entry) && cleared.insert(entry.Name).second && entry.DatedAhead) datedAhead.push_back(entry.Name);
    return {};
  };
  way.Wait = [&](unsigned milliseconds) { waited += milliseconds; };
  way.Tell = [&](const ClosingNews& news) -> Stop {
    if (!news.Warning.empty()) said.push_back("on standard error: \"VASK: " + news.Warning + "\"");
    if (!news.Logged.empty() && logOpen) said.push_back("in the log: \"" + news.Logged + "\"");
    return {};
  };
  LeftNewFiles left;
  ClearInboundAttributes(inbound, state.MoverRan ? &state.Moved : nullptr, way, left);
  if (!cleared.empty())
    Say("  the closing pass leaves the " + std::to_string(cleared.size()) +
        " new file(s) old: no later run moves them");
  if (!datedAhead.empty()) {
    std::string names;
    for (std::size_t i = 0; i < datedAhead.size() && i < 5; ++i) names += (i ? ", " : "") + datedAhead[i];
    if (datedAhead.size() > 5) names += " and " + std::to_string(datedAhead.size() - 5) + " more";
    Say("    " + std::to_string(datedAhead.size()) + " of them dated ahead of the clock (" + names +
        "): stored as old too, since a write now would give them the present time");
  }
  for (const std::string& line : said) Say("  it says " + line);
  if (cleared.empty() && said.empty()) Say("  (nothing to store, nothing left new)");
}

// The notice as the run writes it: its name, or empty when it writes
// none; false when writing it ends the run.
bool ReportNotice(const CheckState& state, std::string& name) {
  name.clear();
  if (!state.Plan.WritesNotice) {
    Say("Notice: none (-Q)");
    return true;
  }
  const BoundedString& netmail = state.Reading.Setup.NetmailDir;
  const std::string& extension = state.Plan.NoticeExtension;
  NumberTry free = [](const std::string& path) {
    if (DosError refused = CheckPathLength(path, FilePathLimit)) return refused;
    return EntryExists(path) ? DosFailure(DosFileExists) : DosError{};
  };
  FreeNumber number = FindFreeMessageNumber(netmail, state.Plan.NoticeNumber, extension, free);
  if (number.Number == 0 && !number.Failure) {
    Say("Notice: no free message number; \"No free message number, notice not written\"");
    return true;
  }
  std::string path = number.Path;
  std::string shown = path.substr(path.find_last_of('\\') + 1);
  Say("Notice: " + shown + "  ->  " + HostText(path) +
      (extension == ".msg" ? "  (lower case, as the newest messages are named)" : ""));
  DosError error = std::move(number.Failure);
  if (!error) {
    std::string hindrance = WriteHindranceOf(netmail.Text.empty() ? "." : netmail.Text);
    if (!hindrance.empty()) error = DosError{DosAccessDenied, hindrance};
  }
  if (!error) {
    name = shown;
    return true;
  }
  Stop stop = StopAt(error, Location::NoticeCreate, path);
  Say("  the notice cannot be created (" + ReasonOf(stop) + "): the run ends with " + Quote(RuntimeErrorText(stop)) +
      ", exit level " + std::to_string(LevelOf(stop)) + ", before its mover moves anything");
  return false;
}

std::string PasswordText(PasswordFinding finding) {
  switch (finding) {
    case PasswordFinding::NoEntry: return "has no password entry";
    case PasswordFinding::EmptyPassword: return "has a password entry whose password is empty";
    case PasswordFinding::NotActive: return "has a password entry that is not active (its flag bit 0 is clear)";
    case PasswordFinding::Protected: return "has an active password";
  }
  return "";
}

// The words of the plan's outcome after its level, as the check says why.
std::string OutcomeText(const CheckState& state) {
  const SessionPlan& plan = state.Plan;
  const HistoryRecord& session = state.Reading.InboundLast;
  std::string remote = Address(session.Remote);
  std::string sent = "sent " + CountText(session.BytesReceived) + " bytes";
  switch (plan.Verdict.Outcome) {
    case InboundOutcome::Twit:
      return "twit: " + remote + " is on the twit list (line " + std::to_string(plan.TwitLine) + ")";
    case InboundOutcome::TooSmall:
      return "too small: " + remote + " is not on the twit list and " + sent +
             ", too little to be mail; nothing is moved";
    case InboundOutcome::Protected:
      return "protected: " + remote + " is not on the twit list, " + sent + ", and " +
             PasswordText(plan.Verdict.Passwords) + "; nothing is moved";
    case InboundOutcome::Unprotected:
      return "unprotected: " + remote + " is not on the twit list, " + sent + ", and " +
             PasswordText(plan.Verdict.Passwords);
  }
  return "";
}

int PredictInboundOutcome(CheckState& state) {
  const StationReading& reading = state.Reading;
  if (state.LogFailure) {
    Stop stop = StopAt(state.LogFailure, Location::LogHeader, reading.Files.Log);
    return EndsEarly("with " + EndingOf(stop));
  }
  if (const Stop& stop = state.Planned) {
    int status = EndsWith(stop);
    int code = stop.Error.Code;
    if (code == DosFileNotFound || code == DosShortRead)
      SayRemedy(std::string("PASSWORD.FD is ") + (code == DosShortRead ? "empty" : "missing") +
                    " (the mailer keeps no session passwords yet)",
                "vask-station password " + Quoted(HostText(reading.Files.Passwords)) + " " +
                    Address(reading.Setup.OwnAddress) + " \"\" 0");
    return status;
  }
  const SessionPlan& plan = state.Plan;
  Say("");
  Say("Next run: level " + std::to_string(plan.Level) + " " + OutcomeText(state));
  if (plan.Verdict.Outcome == InboundOutcome::Unprotected) {
    std::string notice;
    if (!ReportNotice(state, notice)) return 1;
    ReportMoves(state, *plan.Target, state.NetmailIsInbound ? notice : "");
  } else if (plan.Target) {
    ReportMoves(state, *plan.Target, "");
  }
  ReportClosing(state, true);
  return 0;
}

// A stop in the reading of the histories, with the remedy for a station
// that has never called out.
int EndsInSessions(const StationReading& reading, const Stop& stop) {
  int status = EndsWith(stop);
  // A mailer that never called out has written no OUTBOUND.HIS: a record
  // dated before any session makes one, and keeps the inbound one last.
  if (stop.Error.Code == DosFileNotFound && stop.Path == reading.Files.OutboundHistory)
    SayRemedy("OUTBOUND.HIS is missing (the mailer has not called out yet)",
              "vask-station history " + Quoted(HostText(stop.Path)) + " \"1980-01-01 00:00:00\" " +
                  Address(reading.Setup.OwnAddress) + " 0");
  return status;
}

// The run's steps up to its outcome, foreseen in its order: the reading;
// for an inbound session the log's open, then the plan, which reads
// PASSWORD.FD where the twit list and the byte count leave the session
// undecided. Every file is opened once, as the run opens it; the report
// prints what these met.
Stop ForeseeRun(CheckState& state) {
  StationReading& reading = state.Reading;
  Stop stop = ReadStation(EnvValue("FD"), CheckReading, reading);
  if (stop || IsOutboundSession(reading)) return stop;
  state.LogFailure = ForeseeLogOpen(reading.Files.Log, state.Log);
  if (!state.LogFailure) state.Planned = PlanInboundSession(reading, state.Quiet, ReadAccess::Foreseen, state.Plan);
  return {};
}

int Check(CheckState& state) {
  StationReading& reading = state.Reading;
  Stop stop = ForeseeRun(state);
  if (reading.Done < ReadingStep::MailerFiles) {
    Say("Mailer directory (FD): FD is not set");
    return EndsWith(stop);
  }
  if (reading.StationHeld) {
    Say("A RUN OF VASK IS UNDER WAY on this station (it holds the station's lock): a run started now waits for it;");
    Say("what it is changing may not show below");
    Say("");
  }
  ReportMailerFiles(state);
  if (reading.Done < ReadingStep::Setup) return EndsWith(stop);
  ReportSetup(state);
  // Another station whose SETUP.FD names the same inbound directory may
  // hold its lock.
  if (reading.InboundHeld && !reading.StationHeld)
    Say("  A RUN OF VASK IS UNDER WAY on a station that shares this inbound directory: a run started now waits for "
        "it");
  if (reading.Done < ReadingStep::Config) return EndsWith(stop);
  ReportConfig(state);
  if (reading.Done < ReadingStep::Netmail) return EndsWith(stop);
  ReportInbound(state);
  if (reading.Done < ReadingStep::Sessions) return EndsInSessions(reading, stop);
  ReportSessions(reading);

  if (LastSessionWasOutbound(reading.InboundLast, reading.OutboundLast)) {
    Say("");
    Say("Next run: level 0 outbound: the last outbound session (" + TimeText(reading.OutboundLast.SessionTime) +
        ") began after the last inbound one (" + TimeText(reading.InboundLast.SessionTime) + "); nothing is moved");
    ReportClosing(state, false);
    return 0;
  }
  return PredictInboundOutcome(state);
}

}  // namespace

int CheckStation(const std::vector<std::string>& args) {
  CheckState state;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(CheckUsageText, stdout);
      return 0;
    }
    if (arg == "-Q" || arg == "-q") {
      state.Quiet = true;
      continue;
    }
    std::fprintf(stderr, "vask-station: check: unknown argument %s\n(vask-station check --help shows the usage)\n",
                 arg.c_str());
    return 2;
  }
  int status = Check(state);
  Say("");
  if (status != 0)
    Say("WARNING: a run would not complete (see \"Next run\" above).");
  else if (state.NotMoving > 0)
    Say("WARNING: a run would leave " + std::to_string(state.NotMoving) +
        " file(s) it takes in the inbound directory, each with \"Could not move\" (see the mover above).");
  else if (state.MovesTheNotice)
    Say("WARNING: a run would move its own notice out of the netmail directory with the session's files (see the "
        "SET-UP FAULT above).");
  else
    Say("A run would complete.");
  std::fflush(stdout);
  return status != 0 || state.NotMoving > 0 || state.MovesTheNotice ? 1 : 0;
}
