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

// Two runs on one station at once would clear each other's files: a run
// waits for the other to end, and gives up after a bound. A directory that
// cannot be locked at all (a missing one) is left to the readers to report.
void LockStation() {
  const std::string& mailerDir = Run.Files.MailerDir.Text;
  std::string directory = mailerDir + "\\";
  if (LockDirectory(directory, 0) != DosLockViolation) return;
  WriteWarning("another run on this station is under way; waiting");
  if (LockDirectory(directory, StationLockWaitSeconds) != DosLockViolation) return;
  FatalStopBecause(DosLockViolation, Location::RunLock, mailerDir.empty() ? directory : mailerDir,
                   "another run on this station held it throughout the wait (at most " +
                       std::to_string(StationLockWaitSeconds / 60) + " minutes)");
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

// Attributes that cannot be stored leave files new, to be moved by the
// next unprotected or twit session: the operator is told, once a run, why
// and for how many.
struct StoreFailures {
  int Files = 0;
  std::vector<int> Codes;
};

void NoteStoreFailure(StoreFailures& failures, int code) {
  // A file that has gone meanwhile is left nowhere; one still being
  // written is left new on purpose, to be judged by the next run.
  if (code == DosFileNotFound || code == DosPathNotFound || code == DosFileInUse) return;
  ++failures.Files;
  if (std::find(failures.Codes.begin(), failures.Codes.end(), code) == failures.Codes.end())
    failures.Codes.push_back(code);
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

void ReportStoreFailures(const StoreFailures& failures) {
  if (failures.Files == 0) return;
  std::string reasons;
  for (int code : failures.Codes) reasons += (reasons.empty() ? "" : ", ") + StoreFailureReason(code);
  std::string count = std::to_string(failures.Files) + (failures.Files == 1 ? " file" : " files");
  std::string text = "ttributes could not be stored (" + reasons + "); " + count + " left new";
  WriteWarning("a" + text);
  if (IsLogOpen()) LogLine('!', "A" + text);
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

// The files left in the inbound directory lose their attributes, so the
// next run knows what arrives after this one. After a mover's pass only
// what that pass handled is cleared: a file that arrived or was written
// since it looked, or that could not be moved, stays new, to be moved by
// the next run. An empty inbound directory names no directory: the
// drive's root is never touched.
void ClearInboundAttributes() {
  const std::string& inbound = Run.Setup.InboundDir.Text;
  if (inbound.empty()) return;
  bool keeps = true;
  if (KeepsAttributes(inbound, keeps) == 0 && !keeps) ReportAttributesNotKept();
  StoreFailures failures;
  SearchRec search;
  for (SearchFirst(inbound + "\\*.*", MaskEveryFile, search); search.SearchStatus == 0; SearchNext(search)) {
    if (Run.MoverRan && !WasHandled(Run.Moved, search.Found)) continue;
    int code = SetFoundAttributes(search, 0);
    // Where none can be stored, that was said already.
    if (code != 0 && !(code == DosNotSupported && !keeps)) NoteStoreFailure(failures, code);
  }
  ReportStoreFailures(failures);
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
