#include "session/classification.h"

int ClassifyInboundSession(const HistoryRecord& session, const TwitList& twits, std::string_view passwordFile,
                           ReadAccess access, InboundVerdict& verdict, Location& where) {
  verdict = InboundVerdict{};
  if (IsOnTwitList(twits, session.Remote)) {
    verdict.Outcome = InboundOutcome::Twit;
    return 0;
  }
  if (IsTooSmallToBeMail(session)) {
    verdict.Outcome = InboundOutcome::TooSmall;
    return 0;
  }
  if (int code = ReadPasswordList(passwordFile, access, session.Remote, verdict.Passwords, where)) return code;
  verdict.Outcome = verdict.Passwords == PasswordFinding::Protected ? InboundOutcome::Protected : InboundOutcome::Unprotected;
  return 0;
}
