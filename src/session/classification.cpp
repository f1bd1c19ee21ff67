/*
 * Settles the outcome of one inbound session, opening the password file only when the session's
 * address and size leave it undecided.
 */
#include "session/classification.h"

Stop ClassifyInboundSession(const HistoryRecord& session, const TwitList& twits, std::string_view passwordFile,
                            ReadAccess access, InboundVerdict& verdict) {
  // The reset leaves Outcome at Unprotected, which also stands when the password read stops, so
  // test the stop before the verdict.
  verdict = InboundVerdict{};
  if (IsOnTwitList(twits, session.Remote)) {
    verdict.Outcome = InboundOutcome::Twit;
    return {};
  }
  if (IsTooSmallToBeMail(session)) {
    verdict.Outcome = InboundOutcome::TooSmall;
    return {};
  }
  if (Stop stop = ReadPasswordList(passwordFile, access, session.Remote, verdict.Passwords)) return stop;
  verdict.Outcome =
      verdict.Passwords == PasswordFinding::Protected ? InboundOutcome::Protected : InboundOutcome::Unprotected;
  return {};
}
