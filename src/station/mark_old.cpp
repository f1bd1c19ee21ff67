/*
 * Runs one closing pass over the station's inbound directory and turns what its callbacks report
 * into a count and an exit status. Arguments are judged first, so help or a bad argument ends the
 * command before the station is read. ReadStation then fills the reading, with SayWaiting as its
 * voice while a lock is held, and a failure there returns before the pass starts.
 * ClearInboundAttributes reports back through ClosingWay, whose callbacks update two locals,
 * stored and leftNew, from which the last lines are made.
 */
#include "station/mark_old.h"

#include <cstdio>

#include "inbound/closing.h"
#include "platform/dos.h"
#include "run/reading.h"

namespace {

constexpr const char* MarkOldUsageText =
    "usage: vask-station mark-old [--help]\n"
    "\n"
    "Stores every file now in the inbound directory of the station that FD\n"
    "(and any VASK_DRIVE_X) names as old, as the closing pass of a run does\n"
    "after an outbound session, under the station's locks: the files that lay\n"
    "there before VASK's first run are then left by the first twit or\n"
    "unprotected session. Run it once, before the first session that VASK\n"
    "judges; run at any other time, it marks the files of a session VASK has\n"
    "not judged yet as old too.\n"
    "\n"
    "Exit status: 0 every file stored as old; 1 the station could not be\n"
    "read, or files are left new (the line on standard error says how many\n"
    "and why); 2 bad usage.\n";

void Complain(const std::string& text) { std::fprintf(stderr, "vask-station: mark-old: %s\n", text.c_str()); }

void SayWaiting(StationLock lock, const std::string&) {
  Complain(lock == StationLock::Station ? "a run of VASK on this station is under way; waiting for it to end"
                                        : "a run of VASK on another station that shares the inbound directory is "
                                          "under way; waiting for it to end");
}

// As far as the inbound directory, under the station's locks.
const ReadingWay MarkOldReading{ReadAccess::ReadOnly, true, ReadingStep::Setup, SayWaiting};

}  // namespace

int MarkInboundOld(const std::vector<std::string>& args) {
  // Either branch returns, so the first argument alone decides: "--help x" prints the usage with
  // 0, "x --help" complains about x with 2.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(MarkOldUsageText, stdout);
      return 0;
    }
    Complain("unknown argument " + arg + "\n(vask-station mark-old --help shows the usage)");
    return 2;
  }
  StationReading reading;
  Stop stop = ReadStation(EnvValue("FD"), MarkOldReading, reading);
  // Tested ahead of the general failure, whose message is built around a path, so that an unset FD
  // gets advice instead.
  if (stop.Kind == StopKind::NoMailerDir) {
    Complain("FD is not set: set it to the station's mailer directory, as for a run of VASK");
    return 1;
  }
  if (stop) {
    Complain("cannot read " + stop.Path + ": " + ReasonOf(stop) + "; nothing was marked");
    return 1;
  }
  if (reading.Setup.InboundDir.Text.empty()) {
    Complain("SETUP.FD names no inbound directory; nothing was marked");
    return 1;
  }
  // The run's own closing pass, with no mover's pass before it.
  long stored = 0;
  bool leftNew = false;
  // The callbacks hold stored and leftNew by reference, so way must not outlive this call.
  ClosingWay way{[&](const SearchRec& search, uint8_t attr) {
                   DosError error = SetFoundAttributes(search, attr);
                   // Counts changes, not calls: a file found with 0x20 and set to 0 adds one,
                   // while a file found with 0 and set to 0 again adds none.
                   if (!error && search.Found.Attr != attr) ++stored;
                   return error;
                 },
                 [](unsigned milliseconds) { Delay(milliseconds); },
                 [&](const ClosingNews& news) -> Stop {
                   // A warning is printed and remembered for the exit status, but the empty Stop
                   // returned either way reports no failure to the pass.
                   if (news.Warning.empty()) return {};
                   Complain(news.Warning);
                   leftNew = true;
                   return {};
                 }};
  LeftNewFiles left;
  ClearInboundAttributes(reading.Setup.InboundDir, nullptr, way, left);
  // Printed even after a warning, so a count on standard output can accompany exit status 1.
  std::printf("Marked %ld file(s) in %s as old\n", stored, HostPathOf(reading.Setup.InboundDir.Text).c_str());
  return leftNew ? 1 : 0;
}
