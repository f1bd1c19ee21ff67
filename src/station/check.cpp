// vask-station check: reads the station as the next run of VASK would,
// with VASK's own readers, the run's own classification and its own path
// rules, and says what that run would do. It only reads, and opens every
// file for reading alone: it writes no byte, stores no attribute, creates
// no file, writes no log line and takes no lock.
#include "station/check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/mailer_files.h"
#include "config/mailer_setup.h"
#include "inbound/mover.h"
#include "notice/notice.h"
#include "notice/numbering.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "session/classification.h"
#include "session/history.h"
#include "session/passwords.h"

namespace {

constexpr const char* CheckUsageText =
    "usage: vask-station check [-Q]\n"
    "\n"
    "Says what the next run of VASK would do on the station that FD (and any\n"
    "VASK_DRIVE_X) names, reading it exactly as VASK reads it, and changes\n"
    "nothing: no byte, no attribute, no file, no log line, no lock. In the\n"
    "order of a run it shows the mailer directory and each file a run reads or\n"
    "writes, the fields of SETUP.FD, VASK.CFG as VASK reads it (target\n"
    "directories, the twit list with line numbers, its line ends), whether the\n"
    "inbound directory keeps attributes and how many of its files count as\n"
    "new, the last sessions, the outcome the run would report with its level,\n"
    "and for a twit or unprotected session each file the mover would take, the\n"
    "name it would get (or why it could not move), and the notice's file.\n"
    "\n"
    "  -Q   predict a run of vask -Q, which writes no notice\n"
    "\n"
    "Exit status: 0 a run would complete and move every file it takes; 1 it\n"
    "would end early (level 0 for a missing FD, 98, 99) or with a runtime\n"
    "error, or leave a file it takes where it is (\"Could not move\"); 2 bad\n"
    "usage.\n";

// One line of the report.
void Say(const std::string& text) { std::printf("%s\n", text.c_str()); }

std::string CodeText(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", code);
  return text;
}

std::string RuntimeErrorText(int code, Location where) {
  return "\"Runtime error " + CodeText(code) + " at " + LocationText(where) + ".\"";
}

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
  return host.empty() ? "(no host folder: " + FailureText(DosPathNotFound, path) + ")" : host;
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

std::string HindranceText(WriteHindrance hindrance) {
  switch (hindrance) {
    case WriteHindrance::None: return "";
    case WriteHindrance::ReadOnlyFile: return "the file is read-only";
    case WriteHindrance::ReadOnlyFileSystem: return "its file system is mounted read-only";
    case WriteHindrance::Immutable: return "it is immutable (chattr +i or +a)";
    case WriteHindrance::NoPermission: return "this user may not write to it";
  }
  return "";
}

// What keeps this process from writing to path, in words; empty for
// nothing, or when it cannot be told.
std::string WriteHindranceOf(std::string_view path) {
  WriteHindrance hindrance = WriteHindrance::None;
  if (FindWriteHindrance(path, hindrance) != 0) return "";
  return HindranceText(hindrance);
}

// What a run would do, found step by step in the run's order.
struct CheckState {
  bool Quiet = false;
  MailerFiles Files;
  MailerSetup Setup;
  VaskConfig Config;
  std::vector<TwitLine> TwitLines;
  int32_t NextMsgNumber = 1;
  std::string MsgExtension = ".MSG";
  HistoryRecord Inbound, Outbound;
  bool InboundExists = false;
  DirectoryId InboundId;
  bool KeepsAttributes = true;
  long NewFiles = 0;
  // Files the mover would take and leave where they are.
  long NotMoving = 0;
};

// What the closing pass does after a run that moves nothing. Where no
// attributes are kept, every file is new in every run, as was said.
void ReportClearing(const CheckState& state) {
  if (state.NewFiles > 0 && state.KeepsAttributes)
    Say("  the closing pass leaves the " + std::to_string(state.NewFiles) + " new file(s) old: no later run moves them");
}

// Reports how the run ends early: exit status 1.
int EndsEarly(const std::string& how) {
  Say("");
  Say("Next run: ends early, " + how + ".");
  return 1;
}

int EndsWithRuntimeError(int code, Location where, const std::string& what, std::string_view path) {
  return EndsEarly("with " + RuntimeErrorText(code, where) + ", exit level " + std::to_string(code) + " (" + what +
                   ": " + FailureText(code, path) + ")");
}

// A file the mailer writes that a station new to calling out lacks: the
// command that makes one a run can read.
void SayRemedy(const std::string& why, const std::string& command) {
  Say("  " + why + "; this makes a file a run can read:");
  Say("    " + command);
}

// How a run opens a mailer file that it only reads: with read and write
// access, as DOS programs open every existing binary file. Told without
// opening it for writing: opened for reading, and what would keep a write.
int ProbeMailerFile(const std::string& path) {
  DosFile file;
  if (int code = OpenReadOnlyFile(path, file)) return code;
  CloseFile(file);
  return WriteHindranceOf(path).empty() ? 0 : DosAccessDenied;
}

// The log as a run opens it: it appends, and creates the log when it is
// missing (DosFileNotFound here), in the mailer directory.
int ProbeLog(const CheckState& state, std::string& reason) {
  const std::string& path = state.Files.Log;
  DosFile probe;
  int code = OpenReadOnlyFile(path, probe);
  if (code == 0) CloseFile(probe);
  if (code != 0 && code != DosFileNotFound) {
    reason = FailureText(code, path);
    return code;
  }
  reason = WriteHindranceOf(code == 0 ? path : state.Files.MailerDir.Text + "\\");
  if (!reason.empty()) return DosAccessDenied;
  return code;
}

// One line of the file list: the host path, or what is wrong and how a run
// ends because of it.
void ReportFile(const char* name, const std::string& path, int code, const std::string& ending) {
  std::string shown = "  " + std::string(name) + std::string(14 - std::strlen(name), ' ') + HostText(path);
  if (code == 0) {
    Say(shown);
    return;
  }
  std::string reason = code == DosAccessDenied && !WriteHindranceOf(path).empty() ? WriteHindranceOf(path) +
                                                                                         " (a run opens it for writing)"
                                                                                   : FailureText(code, path);
  Say(shown + ": " + reason + "; " + ending);
}

void ReportMailerFile(const char* name, const std::string& path, const char* when, Location where) {
  int code = ProbeMailerFile(path);
  ReportFile(name, path, code, std::string("a run") + when + " ends with " + RuntimeErrorText(code, where));
}

// Each file a run reads, tried as the run opens it, in the run's order.
void ReportMailerFiles(const CheckState& state) {
  const MailerFiles& files = state.Files;
  Say("Mailer directory (FD)");
  Say("  " + PathText(files.MailerDir.Text));
  ReportMailerFile("SETUP.FD", files.Setup, "", Location::SetupOpen);
  TextInput input;
  int opened = OpenConfigFile(files.Config, input);
  if (opened == 0) CloseTextInput(input);
  ReportFile("VASK.CFG", files.Config, opened, "a run ends with level 98");
  ReportMailerFile("INBOUND.HIS", files.InboundHistory, "", Location::HistoryOpen);
  ReportMailerFile("OUTBOUND.HIS", files.OutboundHistory, "", Location::HistoryOpen);
  ReportMailerFile("PASSWORD.FD", files.Passwords, " that checks a session's password", Location::PasswordOpen);
  std::string reason;
  int code = ProbeLog(state, reason);
  std::string shown = "  VASK.LOG      " + HostText(files.Log);
  if (code == DosFileNotFound)
    Say(shown + ": missing; the first run that finds an inbound session creates it");
  else if (code != 0)
    Say(shown + ": " + reason + "; a run that finds an inbound session ends with " +
        RuntimeErrorText(code, Location::LogHeader));
  else
    Say(shown);
}

// Whether a directory exists, or why it cannot be found: no such folder,
// a drive that no VASK_DRIVE_X maps, or a path longer than DOS allows.
std::string DirectoryStateText(std::string_view path, int code) {
  if (code == 0) return "exists";
  return "MISSING: " + FailureText(code, path, DirectoryPathLimit);
}

std::string DirectoryText(std::string_view path, int code) {
  // The reason first: it is the host's words for the failure just met.
  std::string state = DirectoryStateText(path, code);
  return PathText(path) + "  (" + state + ")";
}

void ReportSetup(CheckState& state) {
  const MailerSetup& setup = state.Setup;
  DirectoryId netmailId;
  int netmail = -1;
  Say("");
  Say("SETUP.FD");
  if (setup.NetmailDir.Text.empty()) {
    Say("  netmail directory  (empty: the numbering and the notice use the directory VASK runs in)");
  } else {
    netmail = IdentifyDirectory(setup.NetmailDir.Text, netmailId);
    Say("  netmail directory  " + DirectoryText(setup.NetmailDir.Text, netmail));
  }
  if (setup.InboundDir.Text.empty()) {
    Say("  inbound directory  (empty: names no directory; nothing is searched, moved or cleared)");
  } else {
    int code = IdentifyDirectory(setup.InboundDir.Text, state.InboundId);
    state.InboundExists = code == 0;
    Say("  inbound directory  " + DirectoryText(setup.InboundDir.Text, code));
  }
  if (netmail == 0 && state.InboundExists && netmailId == state.InboundId)
    Say("  SET-UP FAULT: the netmail directory is the inbound directory: the notice of an unprotected session is "
        "a new file there, and that session's mover moves it away with the session's files");
  Say("  own address        " + Address(setup.OwnAddress));
  std::string sysop = setup.SysopName.Text;
  if (sysop.size() > 36)
    Say("  operator           " + sysop + "  (cut to 36 characters in the notice: " + sysop.substr(0, 36) + ")");
  else
    Say("  operator           " + sysop);
}

std::string LineEndsText(const TextInput& input) {
  std::vector<std::string> ends;
  if (input.SawCrLf) ends.push_back("CR LF");
  if (input.SawLf) ends.push_back("LF");
  if (input.SawCr) ends.push_back("CR");
  if (ends.empty()) return "none (a single line)";
  std::string text = ends.size() > 1 ? "mixed: " : "";
  for (std::size_t i = 0; i < ends.size(); ++i) text += (i ? ", " : "") + ends[i];
  return text;
}

// Why no file can move to target at all; empty when files can.
std::string TargetFault(const CheckState& state, const BoundedString& target) {
  if (target.Text.empty()) return "NO PLACE TO MOVE TO: an empty line names no directory";
  if (!NamesAPlaceToMoveTo(state.Setup.InboundDir, target)) return "NO PLACE TO MOVE TO: this is the inbound directory";
  DirectoryId id;
  int code = IdentifyDirectory(target.Text, id);
  if (code != 0) return "no such target folder: renames fail with " + CodeText(code);
  if (state.InboundExists && id.Volume != state.InboundId.Volume)
    return "ANOTHER FILE SYSTEM than the inbound directory: renames fail with 17";
  std::string hindrance = WriteHindranceOf(target.Text);
  if (!hindrance.empty()) return "files cannot be renamed into it: " + hindrance;
  hindrance = state.InboundExists ? WriteHindranceOf(state.Setup.InboundDir.Text) : "";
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

void ReportConfig(const CheckState& state, const TextInput& input) {
  const NodeAddress& own = state.Setup.OwnAddress;
  Say("");
  Say("VASK.CFG  (line ends: " + LineEndsText(input) + ")");
  if (state.Config.ByteOrderMark) Say("  a UTF-8 byte order mark (EF BB BF) at its start is skipped");
  ReportTarget(state, "line 1, unprotected sessions  ", state.Config.UnprotectedDir, state.Config.UnprotectedBlanks);
  ReportTarget(state, "line 2, twit nodes            ", state.Config.TwitDir, state.Config.TwitBlanks);
  Say("  twit list: " + std::to_string(state.Config.Twits.Count) + " node" + (state.Config.Twits.Count == 1 ? "" : "s"));
  for (const TwitLine& line : state.TwitLines) {
    char number[16];
    std::snprintf(number, sizeof number, "    line %-4d ", line.Number);
    switch (line.Kind) {
      case TwitLineKind::Blank:
        Say(std::string(number) + "(blank: names no twit node)");
        break;
      case TwitLineKind::Ignored:
        Say(std::string(number) + "IGNORED: past the 200th twit line  \"" + line.Text + "\"");
        break;
      case TwitLineKind::Entry: {
        std::string text = std::string(number) + Address(line.Address);
        if (line.Address.Zone == own.Zone && line.Address.Net == own.Net && line.Address.Node == own.Node &&
            line.Address.Point == 0)
          text += "  IS THE OWN ADDRESS (\"" + line.Text + "\": parts missing or not numbers are taken from it)";
        Say(text);
        break;
      }
    }
  }
  if (state.Config.IgnoredTwitLines > 0)
    Say("  " + std::to_string(state.Config.IgnoredTwitLines) +
        " twit line(s) past the 200th are ignored; a run warns on standard error");
}

// The inbound directory as the clearing pass and the mover see it.
void ReportInbound(CheckState& state) {
  const std::string& inbound = state.Setup.InboundDir.Text;
  Say("");
  Say("Inbound directory");
  if (inbound.empty()) {
    Say("  (empty field: nothing is searched, moved or cleared)");
    return;
  }
  bool keeps = false;
  if (int code = KeepsAttributes(inbound, keeps)) {
    Say("  attributes: cannot be told (" + FailureText(code, inbound, DirectoryPathLimit) + ")");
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
    if (search.Found.Attr & (AttrHidden | AttrSystem))
      ++hidden;
    else if (IsNewFile(search.Found))
      ++fresh;
    else
      ++old;
  }
  if (search.SearchStatus != DosNoMoreFiles && search.SearchStatus != DosFileNotFound) {
    Say("  cannot be searched (" + FailureText(search.SearchStatus, inbound) + "): nothing is moved or cleared");
    return;
  }
  state.NewFiles = fresh;
  Say("  files: " + CountText(fresh) + " new, " + CountText(old) + " old, " + CountText(hidden) +
      " hidden or system (never moved), " + CountText(static_cast<int64_t>(search.PassedOver)) +
      " that cannot be touched (names a DOS path cannot carry)");
}

void ReportSessions(const CheckState& state) {
  Say("");
  Say("Sessions");
  Say("  last inbound   " + TimeText(state.Inbound.SessionTime) + "  " + Address(state.Inbound.Remote) + "  " +
      CountText(state.Inbound.BytesReceived) + " bytes");
  Say("  last outbound  " + TimeText(state.Outbound.SessionTime) + "  " + Address(state.Outbound.Remote) + "  " +
      CountText(state.Outbound.BytesReceived) + " bytes");
}

// What the rename of one try would do, judged without renaming: 0 when it
// would take the target name. Names are folded as the host's own lookup
// folds them; taken holds the names earlier tries took.
int PredictRename(const std::string& source, const std::string& target, std::set<std::string>& taken) {
  if (source.size() > FilePathLimit || target.size() > FilePathLimit) return DosPathNotFound;
  std::string key = FoldName(target);
  if (taken.count(key) || EntryExists(target)) return DosFileExists;
  taken.insert(key);
  return 0;
}

// Why one file would not move to target, though files can move there.
std::string FileFault(const std::string& source, const std::string& name, const BoundedString& target) {
  if (source.size() > FilePathLimit)
    return "its path is " + std::to_string(source.size()) + " characters long, longer than DOS allows (" +
           std::to_string(FilePathLimit) + ")";
  std::string moved = target.Text + "\\" + name;
  if (moved.size() > FilePathLimit)
    return "the target path " + moved + " would be " + std::to_string(moved.size()) +
           " characters long, longer than DOS allows (" + std::to_string(FilePathLimit) + ")";
  return "no free name: " + name + " and its " + std::to_string(MostCollisionCandidates) + " numbered names are taken";
}

void ReportMoves(CheckState& state, const BoundedString& target) {
  const BoundedString& inbound = state.Setup.InboundDir;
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
  long count = 0;
  SearchRec search;
  for (SearchInboundFirst(inbound, search); search.SearchStatus == 0; SearchNext(search)) {
    if (!IsNewFile(search.Found)) continue;
    ++count;
    const std::string& name = search.Found.Name;
    std::string source = inbound.Text + "\\" + name;
    std::string movedAs;
    std::string why = fault;
    if (why.empty() && WriteHindranceOf(source) == HindranceText(WriteHindrance::Immutable)) why = "it is immutable";
    if (why.empty() && RenameToFreeName(source, name, target, movedAs, predict)) {
      Say("  " + name + (movedAs.empty() ? "" : "  as " + movedAs + " (" + name + " is taken)"));
      continue;
    }
    if (why.empty()) why = FileFault(source, name, target);
    ++state.NotMoving;
    Say("  " + name + "  COULD NOT MOVE: " + why + "; stays in the inbound directory, new for the next run");
  }
  if (count == 0) Say("  (no new files)");
}

// The notice as the run writes it; false when writing it ends the run.
bool ReportNotice(const CheckState& state) {
  if (state.Quiet) {
    Say("Notice: none (-Q)");
    return true;
  }
  const BoundedString& netmail = state.Setup.NetmailDir;
  int32_t number = std::max<int32_t>(state.NextMsgNumber, 1);
  while (number <= HighestMsgNumber && EntryExists(MessagePath(netmail, number, state.MsgExtension))) ++number;
  if (number > HighestMsgNumber) {
    Say("Notice: no free message number; \"No free message number, notice not written\"");
    return true;
  }
  std::string path = MessagePath(netmail, number, state.MsgExtension);
  std::string name = std::to_string(number) + state.MsgExtension;
  Say("Notice: " + name + "  ->  " + HostText(path) +
      (state.MsgExtension == ".msg" ? "  (lower case, as the newest messages are named)" : ""));
  int code = path.size() > FilePathLimit ? DosPathNotFound : 0;
  std::string reason = code ? FailureText(code, path) : WriteHindranceOf(netmail.Text.empty() ? "." : netmail.Text);
  if (code == 0 && !reason.empty()) code = DosAccessDenied;
  if (code == 0) return true;
  Say("  the notice cannot be created (" + reason + "): the run ends with " +
      RuntimeErrorText(code, Location::NoticeCreate) + ", exit level " + std::to_string(code) +
      ", before its mover moves anything");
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
  const HistoryRecord& session = state.Inbound;
  std::string remote = Address(session.Remote);
  // The log is the first file an inbound run opens; a missing one is made.
  std::string reason;
  int logged = ProbeLog(state, reason);
  if (logged != 0 && logged != DosFileNotFound)
    return EndsEarly("with " + RuntimeErrorText(logged, Location::LogHeader) + ", exit level " +
                     std::to_string(logged) + " (VASK.LOG: " + reason + ")");
  InboundVerdict verdict;
  Location where = Location::PasswordOpen;
  int code = ClassifyInboundSession(session, state.Config.Twits, state.Files.Passwords, ReadAccess::ReadOnly, verdict,
                                    where);
  // A list the run reads, it opens for writing first.
  bool read = code != 0 || verdict.Outcome == InboundOutcome::Protected || verdict.Outcome == InboundOutcome::Unprotected;
  if (read && code != DosFileNotFound && ProbeMailerFile(state.Files.Passwords) == DosAccessDenied) {
    code = DosAccessDenied;
    where = Location::PasswordOpen;
  }
  if (code != 0) {
    int status = EndsWithRuntimeError(code, where, "PASSWORD.FD", state.Files.Passwords);
    if (code == DosFileNotFound || code == DosShortRead)
      SayRemedy(std::string("PASSWORD.FD is ") + (code == DosShortRead ? "empty" : "missing") +
                    " (the mailer keeps no session passwords yet)",
                "vask-station password " + Quoted(HostText(state.Files.Passwords)) + " " +
                    Address(state.Setup.OwnAddress) + " \"\" 0");
    return status;
  }
  Say("");
  std::string sent = "sent " + CountText(session.BytesReceived) + " bytes";
  switch (verdict.Outcome) {
    case InboundOutcome::Twit: {
      int lineNumber = 0;
      for (const TwitLine& line : state.TwitLines)
        if (line.Kind == TwitLineKind::Entry && line.Address.Zone == session.Remote.Zone &&
            line.Address.Net == session.Remote.Net && line.Address.Node == session.Remote.Node &&
            line.Address.Point == session.Remote.Point) {
          lineNumber = line.Number;
          break;
        }
      Say("Next run: level 1 twit: " + remote + " is on the twit list (line " + std::to_string(lineNumber) + ")");
      ReportMoves(state, state.Config.TwitDir);
      return 0;
    }
    case InboundOutcome::TooSmall:
      Say("Next run: level 2 too small: " + remote + " is not on the twit list and " + sent +
          ", too little to be mail; nothing is moved");
      ReportClearing(state);
      return 0;
    case InboundOutcome::Protected:
      Say("Next run: level 4 protected: " + remote + " is not on the twit list, " + sent + ", and " +
          PasswordText(verdict.Passwords) + "; nothing is moved");
      ReportClearing(state);
      return 0;
    case InboundOutcome::Unprotected:
      Say("Next run: level 3 unprotected: " + remote + " is not on the twit list, " + sent + ", and " +
          PasswordText(verdict.Passwords));
      if (!ReportNotice(state)) return 1;
      ReportMoves(state, state.Config.UnprotectedDir);
      return 0;
  }
  return 0;
}

int ReadHistory(CheckState& state, const std::string& path, const char* name, HistoryRecord& record) {
  Location where = Location::HistoryOpen;
  int code = ProbeMailerFile(path);
  if (code == 0) code = ReadHistoryFile(path, ReadAccess::ReadOnly, record, where);
  if (code == 0) return 0;
  int status = EndsWithRuntimeError(code, where, name, path);
  // A mailer that never called out has written no OUTBOUND.HIS: a record
  // dated before any session makes one, and keeps the inbound one last.
  if (code == DosFileNotFound && &record == &state.Outbound)
    SayRemedy("OUTBOUND.HIS is missing (the mailer has not called out yet)",
              "vask-station history " + Quoted(HostText(path)) + " \"1980-01-01 00:00:00\" " +
                  Address(state.Setup.OwnAddress) + " 0");
  return status;
}

int Check(CheckState& state) {
  if (!FindMailerFiles(EnvValue("FD"), state.Files)) {
    Say("Mailer directory (FD): FD is not set");
    return EndsEarly("with level 0 (\"Can't find variable FD\")");
  }
  bool locked = false;
  if (IsEntryLocked(state.Files.Setup, false, locked) == 0 && locked) {
    Say("A RUN OF VASK IS UNDER WAY on this station (it holds the station's lock): a run started now waits for it;");
    Say("what it is changing may not show below");
    Say("");
  }
  ReportMailerFiles(state);

  Location where = Location::SetupOpen;
  int code = ProbeMailerFile(state.Files.Setup);
  if (code == 0) code = ReadSetupFile(state.Files.Setup, ReadAccess::ReadOnly, state.Setup, where);
  if (code != 0) return EndsWithRuntimeError(code, where, "SETUP.FD", state.Files.Setup);
  ReportSetup(state);
  // Another station whose SETUP.FD names the same inbound directory.
  if (!locked && !state.Setup.InboundDir.Text.empty() &&
      IsEntryLocked(state.Setup.InboundDir.Text, true, locked) == 0 && locked)
    Say("  A RUN OF VASK IS UNDER WAY on a station that shares this inbound directory: a run started now waits for it");

  TextInput input;
  if (OpenConfigFile(state.Files.Config, input) != 0)
    return EndsEarly("with level 98 (\"Can't find VASK.CFG, read the fucking manual ;-)\")");
  where = Location::ConfigUnprotectedDir;
  code = ReadConfigLines(input, state.Setup.OwnAddress, state.Config, where, &state.TwitLines);
  CloseTextInput(input);
  if (code != 0) return EndsWithRuntimeError(code, where, "VASK.CFG", state.Files.Config);
  ReportConfig(state, input);

  NetmailScan scan = ScanNetmailDirectory(state.Setup.NetmailDir);
  if (scan.Outcome == NetmailOutcome::NotEntered)
    return EndsEarly("with level 99 (\"Can't change to " + state.Setup.NetmailDir.Text + " check name !\": " +
                     FailureText(scan.Code, state.Setup.NetmailDir.Text, DirectoryPathLimit) + ")");
  if (scan.Outcome == NetmailOutcome::RestoreFailed)
    return EndsWithRuntimeError(scan.Code, scan.Where, "the directory VASK runs in", scan.Directory);
  state.NextMsgNumber = scan.NextMsgNumber;
  state.MsgExtension = scan.Extension;

  ReportInbound(state);

  if (int failed = ReadHistory(state, state.Files.InboundHistory, "INBOUND.HIS", state.Inbound)) return failed;
  if (int failed = ReadHistory(state, state.Files.OutboundHistory, "OUTBOUND.HIS", state.Outbound)) return failed;
  ReportSessions(state);

  if (LastSessionWasOutbound(state.Inbound, state.Outbound)) {
    Say("");
    Say("Next run: level 0 outbound: the last outbound session (" + TimeText(state.Outbound.SessionTime) +
        ") began after the last inbound one (" + TimeText(state.Inbound.SessionTime) + "); nothing is moved");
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
  else
    Say("A run would complete.");
  std::fflush(stdout);
  return status != 0 || state.NotMoving > 0 ? 1 : 0;
}
