// One run of VASK, from the banner to the exit level.
#pragma once

#include <cstdint>

#include "inbound/mover.h"
#include "run/plan.h"
#include "run/reading.h"
#include "shared/bounded_string.h"

// The state of one run, all of it, zero at start; each step sets its own
// part once and later steps only read it.
struct RunState {
  bool Quiet = false;
  ExitLevel Level = 0;
  int32_t StartTicks = 0;
  int32_t EndTicks = 0;
  double ElapsedSeconds = 0;
  // What the run read of the station, and what it decided about an
  // inbound session.
  StationReading Station;
  SessionPlan Plan;
  BoundedString MsgDateText;
  // What the mover's pass saw, in a run that moves files.
  bool MoverRan = false;
  MoverPass Moved;
};

// The run: each step in turn, and every way it ends.
[[noreturn]] void RunVask();
