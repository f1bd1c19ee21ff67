// The closing pass: the files left in the inbound directory lose their
// attributes, so that the next run knows what arrives after this one. After
// a mover's pass only what that pass handled is cleared: a file that
// arrived or was written since it looked, or that could not be moved, stays
// new, to be moved by the next run. Files whose times lie within a step of
// the clock (the last ones the mailer wrote before it ended, on a file
// system that keeps whole seconds) cannot be stored as old yet: the pass
// waits until they can, and clears them then. What it leaves new, it
// counts, with the reasons, in one line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "inbound/mover.h"
#include "platform/dos.h"
#include "report/stop.h"
#include "shared/bounded_string.h"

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

// One thing the pass says: the line on standard error, and the log line
// (without its stamp), either empty where the pass says nothing there.
struct ClosingNews {
  std::string Warning;
  std::string Logged;
};

// How the pass clears: the run stores the attributes of each entry its
// search found, waits, and writes what the pass says on standard error and
// in its log (when the log is open); vask-station check foresees each
// store and the wait, and prints what the pass says.
struct ClosingWay {
  std::function<DosError(const SearchRec& search, uint8_t attr)> Store;
  std::function<void(unsigned milliseconds)> Wait;
  // A stop from it ends the pass (a log line that cannot be written).
  std::function<Stop(const ClosingNews& news)> Tell;
};

// The closing pass over inboundDir, after the mover's pass moved (nullptr
// when none ran), the way says how: what it leaves new, in left. An empty
// inboundDir names no directory: the drive's root is never touched.
Stop ClearInboundAttributes(const BoundedString& inboundDir, MoverPass* moved, const ClosingWay& way,
                            LeftNewFiles& left);
