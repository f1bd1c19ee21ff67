// The usage of vask --help and the version, which VASK answers without
// reading, creating, moving or changing anything.
#include "run/usage.h"

#include "report/console.h"

namespace {

// Tags each line of the answer with the run's console location, so that a write that fails comes
// back as a stop which RunVask ends the run with, as it does for the banner.
Stop Say(std::string_view line) { return ConsoleLine(line, Location::RunConsole); }

}  // namespace

// The variables are shown as the operator sets them: in the shell's
// spelling on POSIX, in cmd's on Windows; both hosts map DOS drives
// through VASK_DRIVE_X.
Stop AnswerQuestion(const std::string& argument, bool& answered) {
  // Cleared before any test, so that an empty first argument, -Q or --binkd leaves it false with
  // no stop, and RunVask goes on to the banner and the reading.
  answered = false;
  // The match is exact and heeds case: --Version is no question, and an ordinary run follows.
  if (argument == "--version") {
    answered = true;
    // The same text stands in the first help line below and in the run's banner, each as its own
    // literal; a new version number has to go into all three.
    return Say("VASK 2.01");
  }
  if (argument != "--help" && argument != "-h" && argument != "-?" && argument != "/?") return {};
  // Set before the first line is written. RunVask looks at the stop first, so a failed write ends
  // the run by that stop and the flag counts only when the whole answer came out.
  answered = true;
  // The host's variants are picked when the program is built, inside the list itself, so each
  // entry needs its own comma, the last before an #else or #endif too. The exit levels shown
  // repeat those of plan.h and of the early stops as plain text; a level changed there must be
  // changed here by hand.
  for (const char* line : {
           "VASK 2.01: sorts the last FidoNet mail session and moves the files of suspicious ones",
           "",
           "usage: vask [-Q]",
#ifndef _WIN32
           "       vask --binkd < FACTS",
#endif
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
           "  --binkd              as the first argument: judge the binkd session whose",
           "                       facts VASK's perl hook for binkd gives on standard",
           "                       input (/usr/share/vask/vask-binkd.pl); no FD is read",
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
#ifdef _WIN32
           "See README.md, kept beside vask.exe, and its doc folder.",
#else
           "See man vask.",
#endif
       })
    if (Stop stop = Say(line)) return stop;
  // Reached when the last line is written: no stop and answered set, on which RunVask exits with
  // level 0 before it resets its state or reads the station.
  return {};
}
