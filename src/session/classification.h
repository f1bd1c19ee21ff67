// How the run sorts an inbound session: the first check that decides ends
// it. VASK and vask-station check both sort by it, so that the check's
// prediction is the run's own decision.
#pragma once

#include <cstdint>
#include <string_view>

#include "config/config_file.h"
#include "report/stop.h"
#include "session/binkd_session.h"
#include "session/history.h"
#include "session/passwords.h"

enum class InboundOutcome : uint8_t { Twit, TooSmall, Protected, Unprotected };

struct InboundVerdict {
  InboundOutcome Outcome = InboundOutcome::Unprotected;
  // What the password list said, when it was read.
  PasswordFinding Passwords = PasswordFinding::NoEntry;
};

// The twit list first, then the byte threshold, then the password list at
// passwordFile, which only a session that the first two leave undecided
// reads: the runtime error of the password list's failing step, if any.
Stop ClassifyInboundSession(const HistoryRecord& session, const TwitList& twits, std::string_view passwordFile,
                            ReadAccess access, InboundVerdict& verdict);

// A session of binkd: the first of the remote's addresses, in binkd's
// order, that is on the twit list decides first, and names the session
// (named; else its first address); then the byte threshold; then binkd's
// own verdict on the password, which no list VASK reads can give: a
// session whose first address has no node line may be protected behind
// another.
InboundVerdict ClassifyBinkdSession(const BinkdSession& session, const TwitList& twits, NodeAddress& named);
