// One run of VASK, from the banner to the exit level.
#pragma once

#include <cstdint>

#include "config/config_file.h"
#include "config/mailer_files.h"
#include "config/mailer_setup.h"
#include "inbound/mover.h"
#include "session/history.h"
#include "shared/bounded_string.h"

using ExitLevel = uint8_t;

inline constexpr ExitLevel LevelOutbound = 0;
inline constexpr ExitLevel LevelTwit = 1;
inline constexpr ExitLevel LevelTooSmall = 2;
inline constexpr ExitLevel LevelUnprotected = 3;
inline constexpr ExitLevel LevelProtected = 4;

struct RunState {
  // FD's directory, and the mailer's files in it.
  MailerFiles Files;
  bool Quiet = false;
  ExitLevel Level = 0;
  int32_t StartTicks = 0;
  int32_t EndTicks = 0;
  double ElapsedSeconds = 0;
  MailerSetup Setup;
  VaskConfig Config;
  BoundedString MsgDateText;
  int32_t NextMsgNumber = 0;
  std::string MsgExtension;
  HistoryRecord InboundLast;
  HistoryRecord OutboundLast;
  // What the mover's pass saw, in a run that moves files.
  bool MoverRan = false;
  MoverPass Moved;
  // Whether the run has said that it waits for another.
  bool SaidWaiting = false;
};

// How long a run waits for another run on the same station to end.
inline constexpr unsigned StationLockWaitSeconds = 300;

[[noreturn]] void RunVask();
