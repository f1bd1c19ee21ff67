/*
 * Sorts an ended inbound session by a fixed order of checks, returning at the first that decides.
 * A history record carries one remote address and may need the password list opened, which can
 * fail; binkd's facts may carry several addresses and need no file.
 */
#include "session/classification.h"

Stop ClassifyInboundSession(const HistoryRecord& session, const TwitList& twits, std::string_view passwordFile,
                            ReadAccess access, InboundVerdict& verdict) {
  verdict = InboundVerdict{};
  if (IsOnTwitList(twits, session.Remote)) {
    verdict.Outcome = InboundOutcome::Twit;
    return {};
  }
  if (IsTooSmallToBeMail(session)) {
    verdict.Outcome = InboundOutcome::TooSmall;
    return {};
  }
  // On failure the outcome is still the default Unprotected, so a caller must test the Stop before
  // using the verdict.
  if (Stop stop = ReadPasswordList(passwordFile, access, session.Remote, verdict.Passwords)) return stop;
  verdict.Outcome =
      verdict.Passwords == PasswordFinding::Protected ? InboundOutcome::Protected : InboundOutcome::Unprotected;
  return {};
}

InboundVerdict ClassifyBinkdSession(const BinkdSession& session, const TwitList& twits, NodeAddress& named) {
  InboundVerdict verdict;
  named = session.RemoteAddresses.empty() ? NodeAddress{} : session.RemoteAddresses.front();
  for (const NodeAddress& address : session.RemoteAddresses)
    if (IsOnTwitList(twits, address)) {
      named = address;
      verdict.Outcome = InboundOutcome::Twit;
      return verdict;
    }
  if (session.BytesReceived <= static_cast<uint64_t>(SmallSessionBytes)) {
    verdict.Outcome = InboundOutcome::TooSmall;
    return verdict;
  }
  // Compared whole, not by bit: BinkdRemoteUnprotected, 0x102, shares a bit with BinkdProtected,
  // yet must come out Unprotected.
  verdict.Outcome = session.Secure == BinkdProtected ? InboundOutcome::Protected : InboundOutcome::Unprotected;
  return verdict;
}
