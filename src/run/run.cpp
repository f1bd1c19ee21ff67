#include "run/run.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "inbound/mover.h"
#include "notice/date_text.h"
#include "notice/notice.h"
#include "notice/numbering.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "report/console.h"
#include "report/log.h"
#include "session/classification.h"
#include "session/passwords.h"

namespace {

RunState Run;

void Say(std::string_view line) { ConsoleLine(line, Location::RunConsole); }

// Asking for help or the version must not run VASK: nothing is read,
// created, moved or changed. The variables are shown as the operator sets
// them: in the shell's spelling on POSIX, in cmd's on Windows; both hosts
// map DOS drives through VASK_DRIVE_X.
bool AnswerQuestion(const std::string& argument) {
  if (argument == "--version") {
    Say("VASK 2.01");
    return true;
  }
  if (argument != "--help" && argument != "-h" && argument != "-?" && argument != "/?") return false;
  for (const char* line : {
           "VASK 2.01: sorts the last FidoNet mail session and moves the files of suspicious ones",
           "",
           "usage: vask [-Q]",
           "       vask --help | --version",
           "",
           "The mailer's batch file runs VASK after every mail session. VASK reads the",
           "mailer's files in the directory that FD names (SETUP.FD, INBOUND.HIS,",
           "OUTBOUND.HIS, PASSWORD.FD) and its own VASK.CFG, finds out whether the last",
           "session was inbound and, if so, whether it came from a twit node, carried",
           "too little to be mail, or had no session password. It moves the files of",
           "twit and unprotected sessions, leaves the operator a netmail notice after an",
           "unprotected one, and logs every inbound session in VASK.LOG.",
           "",
#ifdef _WIN32
           "  set FD=C:\\FD         the mailer's directory",
           "  set VASK_DRIVE_C=D:\\DOSBOX\\C",
           "                       DOS drive C: is that folder. For a mailer in DOSBox,",
           "                       map each drive DOSBox mounts to its folder, so that",
           "                       SETUP.FD's paths (C:\\FD\\MAIL\\) name what the mailer",
           "                       sees. Any letter A to Z as VASK_DRIVE_X; a relative",
           "                       folder is taken from where VASK starts. A letter that",
           "                       no VASK_DRIVE_X maps is the system's own drive.",
           "  -Q, -q               as the first argument: write no netmail notice",
#else
           "  FD=DIR               the mailer's directory: a DOS path such as C:\\FD, or",
           "                       a host path such as /home/sysop/fido",
           "  VASK_DRIVE_X=DIR     DOS drive X: (any letter A to Z) is the host directory",
           "                       DIR; a relative DIR is taken from where VASK starts.",
           "                       Drive Z: is / unless VASK_DRIVE_Z says otherwise.",
           "                       For a mailer in an emulator, map each of its drives:",
           "                       VASK_DRIVE_C=/home/sysop/dos/c FD='C:\\FD' vask",
           "  -Q, -q               as the first argument: write no netmail notice",
#endif
           "",
           "Exit levels:",
           "  0   the last session was outbound, or FD is not set",
           "  1   inbound session from a twit node (files moved to the twit directory)",
           "  2   inbound session that received 100 bytes or fewer",
           "  3   unprotected inbound session (notice written, files moved)",
           "  4   password-protected inbound session",
           "  98  VASK.CFG cannot be opened",
           "  99  the netmail directory cannot be entered",
           "  any other level: \"Runtime error NNN at SSSS:OOOO.\" with the DOS error code",
           "",
           "vask-station check tells what the next run would do, and changes nothing.",
           "See man vask.",
       })
    Say(line);
  return true;
}

void SayBanner() {
  Say("VASK 2.01");
  Say("");
}

void ReadStartingValues() {
  std::string argument = FirstArgument();
  Run.Quiet = argument == "-Q" || argument == "-q";
  Run.StartTicks = TickCount();
}

// Without FD there is nothing to read: level 0 at once.
[[noreturn]] void StopWithoutMailerDir() {
  ConsoleLine("Can't find variable FD", Location::SetupConsole);
  ExitProgram(0);
}

// Two runs at once on one station, or on two stations that share an
// inbound directory, would clear each other's files: a run waits for the
// other to end, and gives up after a bound. The locks are on what every
// run can open, whatever the permissions of the folders around it:
// SETUP.FD before it is read, then the inbound directory it names, always
// in this order, so that no two runs wait for each other.
int TakeLock(const std::string& path, bool directory) {
  int code = LockEntry(path, directory, 0);
  if (code != DosLockViolation) return code;
  if (!Run.SaidWaiting) WriteWarning("another run on this station is under way; waiting");
  Run.SaidWaiting = true;
  return LockEntry(path, directory, StationLockWaitSeconds);
}

std::string HeldThroughoutText() {
  return "another run on this station held it throughout the wait (at most " +
         std::to_string(StationLockWaitSeconds / 60) + " minutes)";
}

// A SETUP.FD that cannot be opened stops the run as its reading would.
void LockStation() {
  int code = TakeLock(Run.Files.Setup, false);
  if (code == DosLockViolation) {
    const std::string& mailerDir = Run.Files.MailerDir.Text;
    FatalStopBecause(code, Location::RunLock, mailerDir.empty() ? "\\" : mailerDir, HeldThroughoutText());
  }
  if (code == DosFileNotFound || code == DosPathNotFound || code == DosAccessDenied || code == DosTooManyOpenFiles)
    FatalStop(code, Location::SetupOpen, Run.Files.Setup);
  StopOnError(code, Location::RunLock, Run.Files.Setup);
}

// A missing inbound directory holds nothing to lose, and the run finds
// nothing in it; one that cannot be opened to be read is one whose files
// the run cannot see.
void LockInboundDirectory() {
  const std::string& inbound = Run.Setup.InboundDir.Text;
  if (inbound.empty()) return;
  int code = TakeLock(inbound, true);
  if (code == DosFileNotFound || code == DosPathNotFound) return;
  if (code == DosLockViolation) FatalStopBecause(code, Location::InboundLock, inbound, HeldThroughoutText());
  StopOnError(code, Location::InboundLock, inbound);
}

void ReadSetup() {
  Location where = Location::SetupOpen;
  int code = ReadSetupFile(Run.Files.Setup, ReadAccess::AsTheRun, Run.Setup, where);
  StopOnError(code, where, Run.Files.Setup);
}

void ReadConfiguration() {
  const std::string& path = Run.Files.Config;
  TextInput input;
  if (int code = OpenConfigFile(path, input)) {
    std::string reason = FailureText(code, path);
    ConsoleLine("Can't find VASK.CFG, read the fucking manual ;-)", Location::ConfigConsole);
    ConsoleLine("", Location::ConfigConsole);
    WarnOfStop("cannot open", "VASK.CFG", path, reason);
    ExitProgram(98);
  }
  Location where = Location::ConfigUnprotectedDir;
  int code = ReadConfigLines(input, Run.Setup.OwnAddress, Run.Config, where);
  if (Run.Config.IgnoredTwitLines > 0)
    WriteWarning("VASK.CFG lists more than 200 twit nodes; the lines after the 200th are ignored");
  StopOnError(code, where, path);
  StopOnError(CloseTextInput(input), Location::ConfigClose, path);
}

// Every run finds the next message number, and so tests that the netmail
// directory can be entered.
void FindMessageNumber() {
  const std::string& netmail = Run.Setup.NetmailDir.Text;
  NetmailScan scan = ScanNetmailDirectory(Run.Setup.NetmailDir);
  if (scan.Outcome == NetmailOutcome::NotEntered) {
    std::string reason = FailureText(scan.Code, netmail, DirectoryPathLimit);
    ConsoleLine("Can't change to " + netmail + " check name !", Location::NumberingConsole);
    WarnOfStop("cannot enter the netmail directory", netmail, netmail, reason);
    ExitProgram(99);
  }
  if (scan.Outcome == NetmailOutcome::RestoreFailed) FatalStop(scan.Code, scan.Where, scan.Directory);
  Run.NextMsgNumber = scan.NextMsgNumber;
  Run.MsgExtension = scan.Extension;
}

void ReadLastSessions() {
  for (auto [path, record] : {std::pair{&Run.Files.InboundHistory, &Run.InboundLast},
                              std::pair{&Run.Files.OutboundHistory, &Run.OutboundLast}}) {
    Location where = Location::HistoryOpen;
    int code = ReadHistoryFile(*path, ReadAccess::AsTheRun, *record, where);
    StopOnError(code, where, *path);
  }
}

void NotifyOperator() {
  NoticeFacts facts{Run.Setup, Run.Config.UnprotectedDir, Run.InboundLast.Remote, Run.MsgDateText};
  if (WriteNotice(facts, Run.NextMsgNumber, Run.MsgExtension) == NoticeOutcome::NoFreeNumber) {
    Say("No free message number, notice not written");
    LogLine('!', "No free message number, notice not written");
  }
}

void MoveSessionFiles(const BoundedString& targetDir) {
  Run.MoverRan = true;
  MoveNewFiles(Run.Setup.InboundDir, targetDir, Run.Moved);
}

// The three checks of an inbound session; the first that decides ends it.
void EvaluateInboundSession() {
  const HistoryRecord& session = Run.InboundLast;
  OpenLog(Run.Files.Log);
  std::string address = AddressText(session.Remote);
  ConsoleText(address, Location::RunAddress);
  LogStamp('-');
  LogText(address);

  InboundVerdict verdict;
  Location where = Location::PasswordOpen;
  int code = ClassifyInboundSession(session, Run.Config.Twits, Run.Files.Passwords, ReadAccess::AsTheRun, verdict, where);
  StopOnError(code, where, Run.Files.Passwords);
  switch (verdict.Outcome) {
    case InboundOutcome::Twit:
      Say("TwitNode");
      LogText("TwitNode");
      LogLineEnd();
      Run.Level = LevelTwit;
      MoveSessionFiles(Run.Config.TwitDir);
      return;
    case InboundOutcome::TooSmall: {
      std::string count = std::to_string(session.BytesReceived);
      Say("only " + count + " bytes received, could not be mail");
      Run.Level = LevelTooSmall;
      LogLineEnd();
      LogLine('-', "only " + count + " bytes received");
      return;
    }
    case InboundOutcome::Protected:
      Say(" password protected session ");
      LogText(" password protected session ");
      LogLineEnd();
      Run.Level = LevelProtected;
      return;
    case InboundOutcome::Unprotected:
      Say(" unprotected session ");
      LogText(" unprotected session ");
      LogLineEnd();
      Run.Level = LevelUnprotected;
      if (!Run.Quiet) NotifyOperator();
      MoveSessionFiles(Run.Config.UnprotectedDir);
      return;
  }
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

void ReportLeftNew(const LeftNewFiles& left) {
  int total = left.Changed + left.NotMoved + left.NotSettled + left.NotStored;
  if (total == 0) return;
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
  if (IsLogOpen()) LogLine('!', text);
}

// A file system that keeps no attributes makes every file new in every
// run, whether or not this run leaves anything to clear: said once a run.
// Under a compatibility layer that keeps none (wine keeps no cleared
// archive bit) the cure is the host's own build of VASK.
void ReportAttributesNotKept() {
  std::string layer = CompatibilityLayer();
  std::string text = layer.empty() ? "The inbound directory's file system cannot store attributes; every file there "
                                     "counts as new in every run"
                                   : "VASK runs under " + layer + ", which keeps no cleared archive bit; every file "
                                     "in the inbound directory counts as new in every run";
  std::string warning = text;
  if (warning[0] == 'T') warning[0] = 't';
  if (!layer.empty()) warning += ": run the Linux build of VASK on this station, which reads wine's own attributes";
  WriteWarning(warning);
  if (IsLogOpen()) LogLine('!', text);
}

// One pass over the inbound directory that clears what may be cleared.
// After a mover's pass only what that pass handled is cleared: a file
// that arrived or was written since it looked, or that could not be
// moved, stays new, to be moved by the next run.
LeftNewFiles ClearFoundAttributes(const std::string& inbound, bool keeps) {
  LeftNewFiles left;
  Run.Moved.Order.Next = 0;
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
    int code = SetFoundAttributes(search, 0);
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
void ClearInboundAttributes() {
  const std::string& inbound = Run.Setup.InboundDir.Text;
  if (inbound.empty()) return;
  bool keeps = true;
  if (KeepsAttributes(inbound, keeps) == 0 && !keeps) ReportAttributesNotKept();
  LeftNewFiles left = ClearFoundAttributes(inbound, keeps);
  if (left.NotSettled > 0) {
    int64_t wait = std::min<int64_t>(left.SettleWait, CoarsestTimeStepMilliseconds);
    Delay(static_cast<unsigned>(wait));
    left = ClearFoundAttributes(inbound, keeps);
    // A moment goes unsaid; a longer wait shows in the log.
    if (wait >= 1000 && IsLogOpen()) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.1f", wait / 1000.0);
      LogLine('!', std::string("Waited ") + seconds + " seconds for the files written last to settle");
    }
  }
  ReportLeftNew(left);
}

[[noreturn]] void FinishRun() {
  ClearInboundAttributes();
  CloseLog();
  Run.EndTicks = TickCount();
  int32_t ticks = Run.EndTicks - Run.StartTicks;
  // The tick count starts again from 0 at midnight.
  if (ticks < 0) ticks += TicksPerDay;
  Run.ElapsedSeconds = ticks / 18.23;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", Run.ElapsedSeconds);
  Say("");
  Say(std::string("done in ") + seconds + " seconds");
  Say("");
  Say("Exit with Errorlevel " + std::to_string(Run.Level));
  ExitProgram(Run.Level);
}

}  // namespace

void RunVask() {
  if (AnswerQuestion(FirstArgument())) ExitProgram(0);
  SayBanner();
  Run = RunState{};
  ReadStartingValues();
  if (!FindMailerFiles(EnvValue("FD"), Run.Files)) StopWithoutMailerDir();
  LockStation();
  ReadSetup();
  LockInboundDirectory();
  ReadConfiguration();
  Run.MsgDateText = MakeMsgDateText();
  FindMessageNumber();
  ReadLastSessions();
  if (LastSessionWasOutbound(Run.InboundLast, Run.OutboundLast))
    Say("Last session was a outbound session");
  else
    EvaluateInboundSession();
  FinishRun();
}
