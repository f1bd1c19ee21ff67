// The plan of an inbound session: how the run sorts it and what it does
// about it, decided once from the reading of the station. The run carries
// it out; vask-station check shows it.
#pragma once

#include <cstdint>
#include <string>

#include "report/stop.h"
#include "run/reading.h"
#include "session/classification.h"
#include "shared/bounded_string.h"

using ExitLevel = uint8_t;

inline constexpr ExitLevel LevelOutbound = 0;
inline constexpr ExitLevel LevelTwit = 1;
inline constexpr ExitLevel LevelTooSmall = 2;
inline constexpr ExitLevel LevelUnprotected = 3;
inline constexpr ExitLevel LevelProtected = 4;

struct SessionPlan {
  InboundVerdict Verdict;
  // The exit level of the outcome.
  ExitLevel Level = LevelOutbound;
  // The remote's address the run names: the session's; of binkd's, the
  // first of its addresses on the twit list, else its first.
  NodeAddress Remote;
  // How PASSWORD.FD opened, where the plan came to read it (a session the
  // twit list and the byte count leave undecided).
  FileOpening PasswordsOpened;
  // For a twit session, the line of VASK.CFG whose address is the
  // session's (the first such line, as the run finds it).
  int TwitLine = 0;
  // Where the mover takes the session's new files: the twit directory or
  // the directory for unprotected sessions; nullptr when nothing moves.
  const BoundedString* Target = nullptr;
  // An unprotected session leaves a notice unless the run was quiet: the
  // first number the run tries for it, and its file's extension.
  bool WritesNotice = false;
  int32_t NoticeNumber = 1;
  std::string NoticeExtension = ".MSG";
};

// Whether the last session was outbound: its record later than the last
// inbound one's; for binkd's session, binkd called the remote (258, the
// verdict of a call to a node that checked no password, among them).
bool IsOutboundSession(const StationReading& reading);

// Sorts the last inbound session of the reading (the twit list first,
// then the byte count, then the password list, which it reads with the
// access given, or binkd's own verdict for binkd's session) and decides
// what follows: the runtime error of the password list's reading, if any.
Stop PlanInboundSession(const StationReading& reading, bool quiet, ReadAccess access, SessionPlan& plan);
