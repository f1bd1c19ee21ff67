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

std::string CodeText(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", code);
  return text;
}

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
  SessionPlan Plan;
  bool InboundExists = false;
  DirectoryId InboundId;
  // The netmail directory is the inbound directory: the run's mover moves
  // its own notice.
  bool NetmailIsInbound = false;
  bool KeepsAttributes = true;
  // The inbound directory's files: those that count as new, those of them
  // dated a step or more ahead of the clock, and those dated within a
  // step ahead of it, which no wait of a run settles.
  long NewFiles = 0;
  std::vector<std::string> DatedAhead;
  long Unsettled = 0;
  // Files the mover would take and leave where they are.
  long NotMoving = 0;
  bool MovesTheNotice = false;
};

// What the closing pass does after a run that moves nothing. Where no
// attributes are kept, every file is new in every run, as was said. A
// file dated ahead of the clock is stored as old all the same: a write
// now gives it the present time. One dated within a step of it stays new.
void ReportClearing(const CheckState& state) {
  if (state.NewFiles == 0 || !state.KeepsAttributes) return;
  long cleared = state.NewFiles - state.Unsettled;
  if (cleared > 0) Say("  the closing pass leaves the " + std::to_string(cleared) + " new file(s) old: no later run moves them");
  if (!state.DatedAhead.empty()) {
    std::string names;
    for (std::size_t i = 0; i < state.DatedAhead.size() && i < 5; ++i) names += (i ? ", " : "") + state.DatedAhead[i];
    if (state.DatedAhead.size() > 5) names += " and " + std::to_string(state.DatedAhead.size() - 5) + " more";
    Say("    " + std::to_string(state.DatedAhead.size()) + " of them dated ahead of the clock (" + names +
        "): stored as old too, since a write now would give them the present time");
  }
  if (state.Unsettled > 0)
    Say("  " + std::to_string(state.Unsettled) +
        " new file(s) dated just ahead of the clock stay new: no stamp is stored within a step of the clock");
}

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
    case StopKind::NoConfig: return EndsEarly("with level " + std::to_string(LevelOf(stop)) + " (" + Quote(lines[0]) + ")");
    case StopKind::NoNetmail:
      return EndsEarly("with level 99 (" + Quote(lines[0]) + ": " + ReasonOf(stop) + ")");
    default: {
      std::string subject = stop.Path.substr(stop.Path.find_last_of("\\/") + 1);
      if (IsDirectoryLocation(stop.Where)) subject = stop.Path;
      return EndsEarly("with " + Quote(RuntimeErrorText(stop)) + ", exit level " + std::to_string(LevelOf(stop)) + " (" +
                       subject + ": " + ReasonOf(stop) + ")");
    }
  }
}

// A file the mailer writes that a station new to calling out lacks: the
// command that makes one a run can read.
void SayRemedy(const std::string& why, const std::string& command) {
  Say("  " + why + "; this makes a file a run can read:");
  Say("    " + command);
}

// The log as a run opens it: it appends, and creates the log when it is
// missing, in the mailer directory.
DosError ForeseeLog(const MailerFiles& files, LogState& state) {
  DosError why;
  state = ProbeLog(files.Log, why);
  if (state == LogState::Unreadable) return why;
  std::string hindrance = WriteHindranceOf(state == LogState::Readable ? files.Log : files.MailerDir.Text + "\\");
  if (!hindrance.empty()) return DosError{DosAccessDenied, hindrance};
  return {};
}

// One line of the file list: the host path, or what is wrong and how a run
// ends because of it.
void ReportFile(const char* name, const std::string& path, const DosError& error, const std::string& ending) {
  std::string shown = "  " + std::string(name) + std::string(14 - std::strlen(name), ' ') + HostText(path);
  if (!error) {
    Say(shown);
    return;
  }
  Say(shown + ": " + ReasonOf(error) + "; " + ending);
}

// A mailer file as a run opens it, foreseen without writing.
void ReportMailerFile(const char* name, const std::string& path, const char* when, Location where) {
  DosFile file;
  DosError error = OpenToRead(path, ReadAccess::Foreseen, file);
  if (!error) CloseFile(file);
  ReportFile(name, path, error, std::string("a run") + when + " ends with " + Quote(RuntimeErrorText(StopAt(error, where))));
}

// Each file a run reads, tried as the run opens it, in the run's order.
void ReportMailerFiles(const MailerFiles& files) {
  Say("Mailer directory (FD)");
  Say("  " + PathText(files.MailerDir.Text));
  ReportMailerFile("SETUP.FD", files.Setup, "", Location::SetupOpen);
  TextInput input;
  DosError config = OpenTextInput(files.Config, input);
  if (!config) CloseTextInput(input);
  ReportFile("VASK.CFG", files.Config, config, "a run ends with level 98");
  ReportMailerFile("INBOUND.HIS", files.InboundHistory, "", Location::HistoryOpen);
  ReportMailerFile("OUTBOUND.HIS", files.OutboundHistory, "", Location::HistoryOpen);
  ReportMailerFile("PASSWORD.FD", files.Passwords, " that checks a session's password", Location::PasswordOpen);
  LogState state = LogState::Readable;
  DosError error = ForeseeLog(files, state);
  std::string shown = "  VASK.LOG      " + HostText(files.Log);
  if (error)
    Say(shown + ": " + ReasonOf(error) + "; a run that finds an inbound session ends with " +
        Quote(RuntimeErrorText(StopAt(error, Location::LogHeader))));
  else if (state == LogState::Missing)
    Say(shown + ": missing; the first run that finds an inbound session creates it");
  else
    Say(shown);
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

// Why no file can move to target at all; empty when files can.
std::string TargetFault(const CheckState& state, const BoundedString& target) {
  const BoundedString& inbound = state.Reading.Setup.InboundDir;
  if (target.Text.empty()) return "NO PLACE TO MOVE TO: an empty line names no directory";
  if (!NamesAPlaceToMoveTo(inbound, target)) return "NO PLACE TO MOVE TO: this is the inbound directory";
  DirectoryId id;
  if (DosError error = IdentifyDirectory(target.Text, id))
    return "no such target folder: renames fail with " + CodeText(error.Code);
  if (state.InboundExists && id.Volume != state.InboundId.Volume)
    return "ANOTHER FILE SYSTEM than the inbound directory: renames fail with 17";
  std::string hindrance = WriteHindranceOf(target.Text);
  if (!hindrance.empty()) return "files cannot be renamed into it: " + hindrance;
  hindrance = state.InboundExists ? WriteHindranceOf(inbound.Text) : "";
  if (!hindrance.empty()) return "files cannot be renamed out of the inbound directory: " + hindrance;
  return "";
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
  std::string fault = TargetFault(state, target);
  if (!fault.empty()) Say("      " + fault + "; files stay, \"Could not move\"");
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
    std::string hindrance = WriteHindranceOf(inbound);
    if (hindrance.empty())
      Say("  attributes: kept by its file system");
    else
      Say("  attributes: CANNOT BE STORED (" + hindrance + "): every file counts as new in every run");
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
  for (SearchFirst(inbound + "\\*.*", MaskEveryFile, search); search.SearchStatus == 0; SearchNext(search)) {
    const SearchEntry& entry = search.Found;
    if (entry.Attr & (AttrHidden | AttrSystem)) {
      ++hidden;
      continue;
    }
    if (!IsNewFile(entry)) {
      ++old;
      continue;
    }
    ++fresh;
    if (entry.DatedAhead) state.DatedAhead.push_back(entry.Name);
    if (entry.SettlesIn > LongestSettleMilliseconds) ++state.Unsettled;
  }
  if (search.SearchStatus != DosNoMoreFiles && search.SearchStatus != DosFileNotFound) {
    Say("  cannot be searched (" + ReasonOf(search.Failure) + "): nothing is moved or cleared");
    return;
  }
  state.NewFiles = fresh;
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

// What the rename of one try would do, judged without renaming: 0 when it
// would take the target name. Names are folded as the host's own lookup
// folds them; taken holds the names earlier tries took.
DosError PredictRename(const std::string& source, const std::string& target, std::set<std::string>& taken) {
  if (DosError refused = CheckPathLength(source, FilePathLimit)) return refused;
  if (DosError refused = CheckPathLength(target, FilePathLimit)) return refused;
  std::string key = FoldName(target);
  if (taken.count(key) || EntryExists(target)) return DosFailure(DosFileExists);
  taken.insert(key);
  return {};
}

// Why one file would not move to target, though files can move there: the
// last rename's refusal in the DOS layer's words, or no free name.
std::string FileFault(const std::string& name, const DosError& last) {
  if (last.Code != DosFileExists) return ReasonOf(last);
  return "no free name: " + name + " and its " + std::to_string(MostCollisionCandidates) + " numbered names are taken";
}

// The mover's pass as the run makes it, each file with the name it gets.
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
  std::string fault = TargetFault(state, target);
  std::set<std::string> taken;
  RenameTry predict = [&](const std::string& source, const std::string& name) {
    return PredictRename(source, name, taken);
  };
  // The entries moved so far: a link to one of them is passed over when
  // the pass comes to it, for what it leads to has gone.
  std::vector<EntryVersion> moved;
  long count = 0;
  auto predictOne = [&](const std::string& name, const char* note) {
    ++count;
    std::string source = inbound.Text + "\\" + name;
    std::string movedAs;
    DosError last;
    std::string why = fault;
    if (why.empty() && WriteHindranceOf(source) == MeaningOfHindrance(WriteHindrance::Immutable))
      why = "it is immutable";
    if (why.empty() && RenameToFreeName(source, name, target, movedAs, predict, &last)) {
      Say("  " + name + (movedAs.empty() ? "" : "  as " + movedAs + " (" + name + " is taken)") + note);
      return true;
    }
    if (why.empty()) why = FileFault(name, last);
    ++state.NotMoving;
    Say("  " + name + "  COULD NOT MOVE: " + why + "; stays in the inbound directory, new for the next run");
    return false;
  };
  SearchRec search;
  for (SearchInboundFirst(inbound, search); search.SearchStatus == 0; SearchNext(search)) {
    const SearchEntry& entry = search.Found;
    if (!IsNewFile(entry)) continue;
    if (entry.IsLink && std::find(moved.begin(), moved.end(), entry.Version) != moved.end()) {
      Say("  " + entry.Name + "  PASSED OVER: a link to a file the mover moves before it, it leads nowhere then; it "
          "stays in the inbound directory");
      continue;
    }
    if (predictOne(entry.Name, "")) moved.push_back(entry.Version);
  }
  // The notice is a new file in the inbound directory by the time the
  // mover reads it.
  if (!notice.empty()) {
    state.MovesTheNotice = true;
    predictOne(notice, "  (the run's own notice: SET-UP FAULT above)");
  }
  if (count == 0) Say("  (no new files)");
}

// The notice as the run writes it: its name, or empty when it writes
// none; false when writing it ends the run.
bool ReportNotice(const CheckState& state, std::string& name) {
  name.clear();
  if (state.Quiet) {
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

int PredictInboundOutcome(CheckState& state) {
  const StationReading& reading = state.Reading;
  const HistoryRecord& session = reading.InboundLast;
  std::string remote = Address(session.Remote);
  // The log is the first file an inbound run opens; a missing one is made.
  LogState logState = LogState::Readable;
  if (DosError error = ForeseeLog(reading.Files, logState)) {
    Stop stop = StopAt(error, Location::LogHeader, reading.Files.Log);
    return EndsEarly("with " + Quote(RuntimeErrorText(stop)) + ", exit level " + std::to_string(LevelOf(stop)) +
                     " (VASK.LOG: " + ReasonOf(stop) + ")");
  }
  if (Stop stop = PlanInboundSession(reading, state.Quiet, ReadAccess::Foreseen, state.Plan)) {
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
  std::string sent = "sent " + CountText(session.BytesReceived) + " bytes";
  switch (plan.Verdict.Outcome) {
    case InboundOutcome::Twit:
      Say("Next run: level 1 twit: " + remote + " is on the twit list (line " + std::to_string(plan.TwitLine) + ")");
      ReportMoves(state, *plan.Target, "");
      return 0;
    case InboundOutcome::TooSmall:
      Say("Next run: level 2 too small: " + remote + " is not on the twit list and " + sent +
          ", too little to be mail; nothing is moved");
      ReportClearing(state);
      return 0;
    case InboundOutcome::Protected:
      Say("Next run: level 4 protected: " + remote + " is not on the twit list, " + sent + ", and " +
          PasswordText(plan.Verdict.Passwords) + "; nothing is moved");
      ReportClearing(state);
      return 0;
    case InboundOutcome::Unprotected: {
      Say("Next run: level 3 unprotected: " + remote + " is not on the twit list, " + sent + ", and " +
          PasswordText(plan.Verdict.Passwords));
      std::string notice;
      if (!ReportNotice(state, notice)) return 1;
      ReportMoves(state, *plan.Target, state.NetmailIsInbound ? notice : "");
      return 0;
    }
  }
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

int Check(CheckState& state) {
  StationReading& reading = state.Reading;
  Stop stop = ReadStation(EnvValue("FD"), CheckReading, reading);
  if (reading.Done < ReadingStep::MailerFiles) {
    Say("Mailer directory (FD): FD is not set");
    return EndsWith(stop);
  }
  if (reading.StationHeld) {
    Say("A RUN OF VASK IS UNDER WAY on this station (it holds the station's lock): a run started now waits for it;");
    Say("what it is changing may not show below");
    Say("");
  }
  ReportMailerFiles(reading.Files);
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
    ReportClearing(state);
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
