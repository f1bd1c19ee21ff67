// vask-station check: reads the station as the next run of VASK would,
// with VASK's own readers and classification, and says what that run
// would do. It only reads: it writes no byte, stores no attribute,
// creates no file and writes no log line.
#include "station_check.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/mailer_setup.h"
#include "config/upper_case.h"
#include "inbound/mover.h"
#include "notice/notice.h"
#include "notice/numbering.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "session/history.h"
#include "session/passwords.h"

namespace {

// The exit statuses promised here are made in three places that must stay in step with this text:
// EndsEarly returns 1, the paths that reach a level return 0, and CheckStation returns 2 for an
// argument it does not know.
constexpr const char* CheckUsageText =
    "usage: vask-station check [-Q]\n"
    "\n"
    "Says what the next run of VASK would do on the station that FD (and any\n"
    "VASK_DRIVE_X) names, reading it exactly as VASK reads it, and changes\n"
    "nothing: no byte, no attribute, no file, no log line. In the order of a\n"
    "run it shows the mailer directory and each file a run reads or writes,\n"
    "the fields of SETUP.FD, VASK.CFG as VASK reads it (target directories,\n"
    "the twit list with line numbers, its line ends), whether the inbound\n"
    "directory keeps attributes and how many of its files count as new, the\n"
    "last sessions, the outcome the run would report with its level, and for\n"
    "a twit or unprotected session each file the mover would take, the name\n"
    "it would get, and the notice's file.\n"
    "\n"
    "  -Q   predict a run of vask -Q, which writes no notice\n"
    "\n"
    "Exit status: 0 a run would complete; 1 it would end early (level 0 for\n"
    "a missing FD, 98, 99) or with a runtime error; 2 bad usage.\n";

// One line of the report.
void Say(const std::string& text) { std::printf("%s\n", text.c_str()); }

// The texts are fragments without a capital or a full stop, because callers set them inside a
// longer sentence or in brackets. A code without a case of its own is still shown by its number.
std::string CodeMeaning(int code) {
  switch (code) {
    case DosFileNotFound: return "file not found";
    case DosPathNotFound: return "path not found, or longer than a DOS path";
    case DosTooManyOpenFiles: return "too many open files";
    case DosAccessDenied: return "access denied";
    case DosInvalidDrive: return "no such drive";
    case DosNotSameDevice: return "not the same file system";
    case DosNotSupported: return "not supported";
    case DosFileExists: return "file exists";
    case DosShortRead: return "the file is too short";
    case DosShortWrite: return "the disk is full";
    default: return "DOS error " + std::to_string(code);
  }
}

std::string CodeText(int code) {
  // Pads to three digits, so 3 gives "003" and 17 gives "017". A longer number would be cut to the
  // seven characters that fit, not written past the end.
  char text[8];
  std::snprintf(text, sizeof text, "%03d", code);
  return text;
}

std::string RuntimeErrorText(int code, Location where) {
  return "\"Runtime error " + CodeText(code) + " at " + LocationText(where) + ".\"";
}

std::string Address(const NodeAddress& address) {
  // Blanks at the end are cut because callers put more text straight after the address. A text of
  // blanks alone becomes empty.
  std::string text = AddressText(address);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// 5000 as "5,000".
std::string CountText(int64_t count) {
  // The sign is set aside so that the grouping below counts digits only; it is put back at the
  // end, so -5000 gives "-5,000".
  std::string digits = std::to_string(count < 0 ? -count : count);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in front of a digit when the digits still to come, itself included, are a
    // multiple of three. For 5000 that is i = 1, with three left. The test for i > 0 keeps 500
    // from becoming ",500".
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return count < 0 ? "-" + text : text;
}

std::string TimeText(const DateTimeRec& time) {
  char text[48];
  // The braces give %u the unsigned value it needs and make the compiler refuse a field type that
  // might not fit, where a cast would silently cut it.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{time.Year}, unsigned{time.Month},
                unsigned{time.Day}, unsigned{time.Hour}, unsigned{time.Min}, unsigned{time.Sec});
  return text;
}

std::string HostText(std::string_view path) {
  std::string host = HostPathOf(path);
  return host.empty() ? "(no host folder: the drive is not mapped, or the path is too long)" : host;
}

// A DOS path with the host folder it stands for.
std::string PathText(std::string_view path) { return std::string(path) + "  ->  " + HostText(path); }

// What a run would do, found step by step in the run's order.
struct CheckState {
  // Changes the notice prediction alone: an unprotected session still has its moves listed under
  // -Q.
  bool Quiet = false;
  // Held without a closing backslash once Check has trimmed it; MailerFile adds its own separator.
  BoundedString MailerDir;
  MailerSetup Setup;
  VaskConfig Config;
  // The lines of the twit list with their numbers, blank and ignored ones included. Config.Twits
  // decides whether a node is a twit; this list serves to show the lines and to find the number of
  // the matching one.
  std::vector<TwitLine> TwitLines;
  int32_t NextMsgNumber = 1;
  HistoryRecord Inbound, Outbound;
  // Set by ReportSetup. InboundId means something only while this is true, so every comparison of
  // volumes has to test it first.
  bool InboundExists = false;
  DirectoryId InboundId;
  // Set by ReportInbound after a search that ran to its end. It stays 0 for an empty inbound field
  // or a failed search, and ReportClearing then prints nothing.
  long NewFiles = 0;
};

// What the closing pass does after a run that moves nothing.
void ReportClearing(const CheckState& state) {
  if (state.NewFiles > 0)
    Say("  the closing pass leaves the " + std::to_string(state.NewFiles) + " new file(s) old: no later run moves them");
}

// Reports how the run ends early: exit status 1.
int EndsEarly(const std::string& how) {
  Say("");
  Say("Next run: ends early, " + how + ".");
  return 1;
}

// The DOS code serves twice, as the number of the runtime error and as the exit level: code 3 is
// shown as "Runtime error 003" and as "exit level 3".
int EndsWithRuntimeError(int code, Location where, const std::string& what) {
  return EndsEarly("with " + RuntimeErrorText(code, where) + ", exit level " + std::to_string(code) + " (" + what +
                   ": " + CodeMeaning(code) + ")");
}

// Joins with a DOS backslash, so the result is a DOS path; HostText turns it into a host path
// where one is shown.
std::string MailerFile(const CheckState& state, const char* name) { return state.MailerDir.Text + "\\" + name; }

// How a run opens the file, tried without reading or writing it.
int ProbeBinaryFile(const std::string& path) {
  DosFile file;
  // A missing file comes back as a code, which callers report. The file is closed only after a
  // successful open, and at once, as nothing is read from it here.
  int code = OpenExistingFile(path, file);
  if (code == 0) CloseFile(file);
  return code;
}

// The log as a run opens it: it only appends, and creates the log when it
// is missing (DosFileNotFound here).
int ProbeLog(const std::string& path) {
  DosFile probe;
  // Two opens in turn: the first settles whether the log is there and can be read, the second
  // whether it opens the way ProbeBinaryFile tries it. The first code that is not 0 is the answer,
  // so DosFileNotFound reaches the callers, which treat it as no error.
  int code = OpenReadOnlyFile(path, probe);
  if (code != 0) return code;
  CloseFile(probe);
  return ProbeBinaryFile(path);
}

// One line of the file list: the host path, or what is wrong and how a run
// ends because of it.
void ReportFile(const char* name, const std::string& path, int code, const std::string& ending) {
  // Pads the name to 14 columns: VASK.CFG gets six blanks. A name must not be longer than 14
  // characters, because the subtraction is unsigned and would wrap to a huge count. The longest
  // passed now is OUTBOUND.HIS with 12.
  std::string shown = "  " + std::string(name) + std::string(14 - std::strlen(name), ' ') + HostText(path);
  Say(code == 0 ? shown : shown + ": " + CodeMeaning(code) + "; " + ending);
}

// The text in "when" is joined straight to "a run", so it must be empty or begin with a blank.
void ReportBinaryFile(const CheckState& state, const char* name, const char* when, Location where) {
  std::string path = MailerFile(state, name);
  int code = ProbeBinaryFile(path);
  ReportFile(name, path, code, std::string("a run") + when + " ends with " + RuntimeErrorText(code, where));
}

// Each file a run reads, opened as the run opens it, in the run's order.
void ReportMailerFiles(const CheckState& state) {
  // A failure here is only listed and does not stop the check, so one report can show several bad
  // files. Check ends later, when it reaches the step that needs the file.
  Say("Mailer directory (FD)");
  Say("  " + PathText(state.MailerDir.Text));
  ReportBinaryFile(state, "SETUP.FD", "", Location::SetupOpen);
  TextInput input;
  int opened = OpenConfigFile(state.MailerDir, input);
  // The open was only a try; Check opens the file again to read its lines.
  if (opened == 0) CloseTextInput(input);
  ReportFile("VASK.CFG", MailerFile(state, "VASK.CFG"), opened, "a run ends with level 98");
  ReportBinaryFile(state, "INBOUND.HIS", "", Location::HistoryOpen);
  ReportBinaryFile(state, "OUTBOUND.HIS", "", Location::HistoryOpen);
  ReportBinaryFile(state, "PASSWORD.FD", " that checks a session's password", Location::PasswordOpen);
  std::string log = MailerFile(state, "VASK.LOG");
  int code = ProbeLog(log);
  // A missing log gets its own line because it does not end a run. PredictInboundOutcome lets the
  // same code through.
  if (code == DosFileNotFound)
    Say("  VASK.LOG      " + HostText(log) + ": missing; the first run that finds an inbound session creates it");
  else
    ReportFile("VASK.LOG", log, code,
               "a run that finds an inbound session ends with " + RuntimeErrorText(code, Location::LogHeader));
}

std::string DirectoryStateText(int code) { return code == 0 ? "exists" : "MISSING (" + CodeMeaning(code) + ")"; }

std::string DirectoryText(std::string_view path, int code) {
  return PathText(path) + "  (" + DirectoryStateText(code) + ")";
}

// Besides printing, this fills InboundExists and InboundId. It must therefore run before
// ReportConfig and ReportMoves, which compare the volume of a target with that of the inbound
// directory.
void ReportSetup(CheckState& state) {
  const MailerSetup& setup = state.Setup;
  // Filled by the call for the netmail directory and then dropped; only the code of that call is
  // shown.
  DirectoryId id;
  Say("");
  Say("SETUP.FD");
  if (setup.NetmailDir.Text.empty())
    Say("  netmail directory  (empty: the numbering and the notice use the directory VASK runs in)");
  else
    Say("  netmail directory  " + DirectoryText(setup.NetmailDir.Text, IdentifyDirectory(setup.NetmailDir.Text, id)));
  if (setup.InboundDir.Text.empty()) {
    Say("  inbound directory  (empty: names no directory; nothing is searched, moved or cleared)");
  } else {
    int code = IdentifyDirectory(setup.InboundDir.Text, state.InboundId);
    state.InboundExists = code == 0;
    Say("  inbound directory  " + DirectoryText(setup.InboundDir.Text, code));
  }
  Say("  own address        " + Address(setup.OwnAddress));
  std::string sysop = setup.SysopName.Text;
  // A name of exactly 36 characters is shown whole without the remark; one of 40 is shown in full
  // and again without its last four.
  if (sysop.size() > 36)
    Say("  operator           " + sysop + "  (cut to 36 characters in the notice: " + sysop.substr(0, 36) + ")");
  else
    Say("  operator           " + sysop);
}

// Call this only after the lines have been read, as Check does; the flags are still used after the
// file is closed. A file with both CR LF and LF gives "mixed: CR LF, LF", and one with LF alone
// gives "LF".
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

// At most one reason is printed, tested in this order: an empty line, the inbound directory
// itself, a directory that cannot be identified, another volume. The order matters for the last
// two, since id holds a volume worth comparing only when code is 0.
void ReportTarget(const CheckState& state, const char* title, const BoundedString& target) {
  std::string line = std::string("  ") + title;
  if (target.Text.empty()) {
    Say(line + "(empty)");
    Say("      NO PLACE TO MOVE TO: an empty line names no directory; files stay, \"Could not move\"");
    return;
  }
  DirectoryId id;
  int code = IdentifyDirectory(target.Text, id);
  Say(line + DirectoryText(target.Text, code));
  if (!NamesAPlaceToMoveTo(state.Setup.InboundDir, target))
    Say("      NO PLACE TO MOVE TO: this is the inbound directory; files stay, \"Could not move\"");
  else if (code != 0)
    Say("      files cannot move there: renames fail with 3; files stay, \"Could not move\"");
  else if (state.InboundExists && id.Volume != state.InboundId.Volume)
    Say("      ANOTHER FILE SYSTEM than the inbound directory: renames fail with 17; files stay, \"Could not move\"");
}

void ReportConfig(const CheckState& state, const TextInput& input) {
  const NodeAddress& own = state.Setup.OwnAddress;
  Say("");
  Say("VASK.CFG  (line ends: " + LineEndsText(input) + ")");
  ReportTarget(state, "line 1, unprotected sessions  ", state.Config.UnprotectedDir);
  ReportTarget(state, "line 2, twit nodes            ", state.Config.TwitDir);
  Say("  twit list: " + std::to_string(state.Config.Twits.Count) + " node" + (state.Config.Twits.Count == 1 ? "" : "s"));
  // Walks the recorded lines instead of Config.Twits, so that blank and ignored lines appear too,
  // each under its own number in VASK.CFG.
  for (const TwitLine& line : state.TwitLines) {
    char number[16];
    // Left-aligned in four columns, so the texts line up for numbers up to 9999. That makes 14
    // characters; a five-digit number makes 15, which with the closing zero just fills the buffer.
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
        // Zone, net and node are compared with the own address but the point with 0, so an entry
        // for a point below the own node is not marked.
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
  // The value of keeps counts only when the code is 0. An error here does not end the report: the
  // search below is still tried and gives its own code.
  if (int code = KeepsAttributes(inbound, keeps)) {
    Say("  attributes: cannot be told (" + CodeMeaning(code) + ")");
  } else if (keeps) {
    Say("  attributes: kept by its file system");
  } else {
    Say("  attributes: NOT KEPT by its file system: every file counts as new in every run, and the next twit or");
    Say("    unprotected session moves them all");
  }
  long fresh = 0, old = 0, hidden = 0;
  SearchRec search;
  for (SearchFirst(inbound + "\\*.*", MaskEveryFile, search); search.SearchStatus == 0; SearchNext(search)) {
    // Tested before IsNewFile, so a hidden or system file is counted once, as hidden, even if it
    // would also pass as new.
    if (search.Found.Attr & (AttrHidden | AttrSystem))
      ++hidden;
    else if (IsNewFile(search.Found))
      ++fresh;
    else
      ++old;
  }
  // The loop stops on any status but 0. These two are the normal ends, no more files and no file
  // at all; anything else is a failed search, whose partial counts are dropped and leave NewFiles
  // at 0.
  if (search.SearchStatus != DosNoMoreFiles && search.SearchStatus != DosFileNotFound) {
    Say("  cannot be searched (" + CodeMeaning(search.SearchStatus) + "): nothing is moved or cleared");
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

// The try a rename would make, judged without renaming: 0 when it would
// take the target name.
int PredictRename(const std::string& source, const std::string& target, bool targetExists, bool sameVolume,
                  std::set<std::string>& taken) {
  // The order of the tests decides which code is given when several reasons hold: a path over the
  // limit or a missing target gives the path code, then comes the other file system, and a taken
  // name is looked at last.
  if (source.size() > FilePathLimit || target.size() > FilePathLimit) return DosPathNotFound;
  if (!targetExists) return DosPathNotFound;
  if (!sameVolume) return DosNotSameDevice;
  // Nothing is really moved, so EntryExists cannot see a name given to an earlier file of this
  // pass; the set remembers it. The key is in upper case because letter case does not make a new
  // DOS name: after a.msg is taken, A.MSG gives DosFileExists.
  std::string key = UpperCaseText(target);
  if (taken.count(key) || EntryExists(target)) return DosFileExists;
  // Reached only when the try succeeds, so a refused name is not reserved.
  taken.insert(key);
  return 0;
}

void ReportMoves(const CheckState& state, const BoundedString& target) {
  const BoundedString& inbound = state.Setup.InboundDir;
  Say("");
  if (inbound.Text.empty()) {
    Say("Mover: the inbound field is empty; nothing is moved");
    return;
  }
  Say("Mover: new files to " + (target.Text.empty() ? std::string("(an empty line)") : PathText(target.Text)));
  bool place = NamesAPlaceToMoveTo(inbound, target);
  DirectoryId targetId;
  bool targetExists = !target.Text.empty() && IdentifyDirectory(target.Text, targetId) == 0;
  // Both directories must have been identified, or the volumes compared would not be real ones.
  bool sameVolume = state.InboundExists && targetExists && targetId.Volume == state.InboundId.Volume;
  std::set<std::string> taken;
  // Stands in for the real rename when TakeFreeName tries names. The set is captured by reference
  // and lives as long as the whole pass, so names given to earlier files stay taken for later
  // ones. The second parameter is the full target path, not a bare name.
  RenameTry predict = [&](const std::string& source, const std::string& name) {
    return PredictRename(source, name, targetExists, sameVolume, taken);
  };
  long count = 0;
  SearchRec search;
  for (SearchInboundFirst(inbound, search); search.SearchStatus == 0; SearchNext(search)) {
    if (!IsNewFile(search.Found)) continue;
    ++count;
    const std::string& name = search.Found.Name;
    std::string movedAs;
    // With no place to move to, TakeFreeName is not called at all and each new file is listed as
    // staying. On success an empty movedAs means the file keeps its name, so the "as" part is left
    // out.
    if (place && TakeFreeName(inbound.Text + "\\" + name, name, target, movedAs, predict))
      Say("  " + name + (movedAs.empty() ? "" : "  as " + movedAs + " (" + name + " is taken)"));
    else
      Say("  " + name + "  COULD NOT MOVE: stays in the inbound directory, new for the next run");
  }
  if (count == 0) Say("  (no new files)");
}

void ReportNotice(const CheckState& state) {
  if (state.Quiet) {
    Say("Notice: none (-Q)");
    return;
  }
  // Starts from the number the netmail scan gave, but at least 1, and steps over entries that
  // exist: from 12, with 12.MSG there and 13.MSG free, it stops at 13. The limit is tested before
  // the disk, so a full range ends one above HighestMsgNumber, which the next test catches.
  int32_t number = std::max<int32_t>(state.NextMsgNumber, 1);
  while (number <= HighestMsgNumber && EntryExists(MessagePath(state.Setup.NetmailDir, number))) ++number;
  if (number > HighestMsgNumber) {
    Say("Notice: no free message number; \"No free message number, notice not written\"");
    return;
  }
  Say("Notice: " + std::to_string(number) + ".MSG  ->  " + HostText(MessagePath(state.Setup.NetmailDir, number)));
}

// The order of the tests is the classification: twit list, then size, then password. A twit with a
// tiny session is therefore level 1, not 2, and PASSWORD.FD is read only when the first two tests
// do not settle it, so a bad password file ends only those runs.
int PredictInboundOutcome(CheckState& state) {
  const HistoryRecord& session = state.Inbound;
  std::string remote = Address(session.Remote);
  // The log is the first file an inbound run opens; a missing one is made.
  int logged = ProbeLog(MailerFile(state, "VASK.LOG"));
  if (logged != 0 && logged != DosFileNotFound) return EndsWithRuntimeError(logged, Location::LogHeader, "VASK.LOG");
  Say("");
  int lineNumber = 0;
  for (const TwitLine& line : state.TwitLines) {
    if (line.Kind != TwitLineKind::Entry) continue;
    TwitList one;
    one.Entries[0] = line.Address;
    one.Count = 1;
    if (IsOnTwitList(one, session.Remote)) {
      lineNumber = line.Number;
      break;
    }
  }
  // The decision rests on the whole list as the configuration holds it; the loop above only
  // supplied the line number.
  if (IsOnTwitList(state.Config.Twits, session.Remote)) {
    Say("Next run: level 1 twit: " + remote + " is on the twit list (line " + std::to_string(lineNumber) + ")");
    ReportMoves(state, state.Config.TwitDir);
    return 0;
  }
  std::string sent = "sent " + CountText(session.BytesReceived) + " bytes";
  if (IsTooSmallToBeMail(session)) {
    Say("Next run: level 2 too small: " + remote + " is not on the twit list and " + sent +
        ", too little to be mail; nothing is moved");
    ReportClearing(state);
    return 0;
  }
  bool isProtected = false;
  Location where = Location::PasswordOpen;
  if (int code = ReadPasswordList(MailerFile(state, "PASSWORD.FD"), session.Remote, isProtected, where))
    return EndsWithRuntimeError(code, where, "PASSWORD.FD");
  if (isProtected) {
    Say("Next run: level 4 protected: " + remote + " is not on the twit list, " + sent +
        ", and has an active password; nothing is moved");
    ReportClearing(state);
    return 0;
  }
  Say("Next run: level 3 unprotected: " + remote + " is not on the twit list, " + sent +
      ", and has no password entry");
  // Of the two levels that move files, only this one reports a notice; the twit branch goes
  // straight to its moves.
  ReportNotice(state);
  ReportMoves(state, state.Config.UnprotectedDir);
  return 0;
}

// Goes through the steps in the order of a run and returns 1 at the first one that would end it,
// so whatever is printed after a step may rely on its data. Each step fills the state for later
// ones: the setup gives the directories and own address, the configuration the targets and twits,
// the histories the last sessions. Moving a step can change which failure is reported first.
int Check(CheckState& state) {
  // FD as a run takes it: one closing backslash removed when it is read,
  // one more when SETUP.FD is looked for.
  state.MailerDir = MakeBounded(EnvValue("FD"));
  for (int i = 0; i < 2; ++i)
    if (!state.MailerDir.Text.empty() && state.MailerDir.Text.back() == '\\') state.MailerDir.Text.pop_back();
  // An FD of just one or two backslashes is empty by now and gets the same answer as one that is
  // not set.
  if (state.MailerDir.Text.empty()) {
    Say("Mailer directory (FD): FD is not set");
    return EndsEarly("with level 0 (\"Can't find variable FD\")");
  }
  // Comes before any file is read, so the whole list is shown even when SETUP.FD then ends the
  // check.
  ReportMailerFiles(state);

  Location where = Location::SetupOpen;
  if (int code = ReadSetupFile(state.MailerDir, state.Setup, where))
    return EndsWithRuntimeError(code, where, "SETUP.FD");
  ReportSetup(state);

  TextInput input;
  if (OpenConfigFile(state.MailerDir, input) != 0)
    return EndsEarly("with level 98 (\"Can't find VASK.CFG, read the fucking manual ;-)\")");
  where = Location::ConfigUnprotectedDir;
  // The own address is passed in because missing parts of a twit entry are taken from it, so
  // SETUP.FD has to be read first. The last argument collects the numbered lines for the report.
  int code = ReadConfigLines(input, state.Setup.OwnAddress, state.Config, where, &state.TwitLines);
  // Closed before the code is looked at, so that the failing path closes it too.
  CloseTextInput(input);
  if (code != 0) return EndsWithRuntimeError(code, where, "VASK.CFG");
  ReportConfig(state, input);

  int32_t next = 1;
  where = Location::NumberingRestoreCurrent;
  // The results end a run differently: a directory that cannot be entered gives level 99, while
  // failing to return from it is a runtime error with its own code and location.
  switch (ScanNetmailDirectory(state.Setup.NetmailDir, next, code, where)) {
    case NetmailScan::NotEntered:
      return EndsEarly("with level 99 (\"Can't change to " + state.Setup.NetmailDir.Text + " check name !\")");
    case NetmailScan::RestoreFailed:
      return EndsWithRuntimeError(code, where, "the directory VASK runs in");
    case NetmailScan::Found:
      break;
  }
  state.NextMsgNumber = next;

  // Has to come before the outcome is worked out, because ReportClearing prints the count of new
  // files stored here.
  ReportInbound(state);

  where = Location::HistoryOpen;
  if (int failed = ReadHistoryFile(MailerFile(state, "INBOUND.HIS"), state.Inbound, where))
    return EndsWithRuntimeError(failed, where, "INBOUND.HIS");
  where = Location::HistoryOpen;
  if (int failed = ReadHistoryFile(MailerFile(state, "OUTBOUND.HIS"), state.Outbound, where))
    return EndsWithRuntimeError(failed, where, "OUTBOUND.HIS");
  ReportSessions(state);

  // An outbound session is settled before the log is tried, so a log that cannot be opened does
  // not matter on this path.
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

// Arguments are taken from left to right and the first that settles the matter wins: "-Q --help"
// prints the usage and returns 0, while an unknown word in front of --help returns 2. Nothing of
// the station is read until all are accepted.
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
  if (status == 0) {
    Say("");
    Say("A run would complete.");
  }
  std::fflush(stdout);
  return status;
}
