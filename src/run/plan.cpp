/*
 * Decides what a run does with an inbound session: classifies it, then maps the outcome to an exit
 * level, a target directory and, for an unprotected session, a notice. It works only from the
 * reading and fills in the plan; a stop from the classification returns before level and target
 * are chosen.
 */
#include "run/plan.h"

bool IsOutboundSession(const StationReading& reading) {
  if (reading.FromBinkd) return reading.Binkd.Outbound || reading.Binkd.Secure == BinkdRemoteUnprotected;
  return LastSessionWasOutbound(reading.InboundLast, reading.OutboundLast);
}

Stop PlanInboundSession(const StationReading& reading, bool quiet, ReadAccess access, SessionPlan& plan) {
  plan = SessionPlan{};
  const HistoryRecord& session = reading.InboundLast;
  plan.Remote = session.Remote;
  if (reading.FromBinkd) {
    // binkd's verdict on the password stands where PASSWORD.FD would.
    plan.Verdict = ClassifyBinkdSession(reading.Binkd, reading.Config.Twits, plan.Remote);
  } else {
    Stop stop = ClassifyInboundSession(session, reading.Config.Twits, reading.Files.Passwords, access, plan.Verdict);
    // A twit or a too small session is settled before the passwords matter, so PasswordsOpened
    // keeps its initial value. With a stop the verdict is not consulted.
    bool decidedEarlier =
        !stop && (plan.Verdict.Outcome == InboundOutcome::Twit || plan.Verdict.Outcome == InboundOutcome::TooSmall);
    if (!decidedEarlier) plan.PasswordsOpened = OpeningOf(stop, Location::PasswordOpen);
    if (stop) return stop;
  }
  switch (plan.Verdict.Outcome) {
    case InboundOutcome::Twit: plan.Level = LevelTwit; break;
    case InboundOutcome::TooSmall: plan.Level = LevelTooSmall; break;
    case InboundOutcome::Protected: plan.Level = LevelProtected; break;
    case InboundOutcome::Unprotected: plan.Level = LevelUnprotected; break;
  }
  switch (plan.Verdict.Outcome) {
    case InboundOutcome::Twit:
      // The first matching entry gives the line number, even if the address is listed again
      // further down.
      for (const TwitLine& line : reading.TwitLines)
        if (line.Kind == TwitLineKind::Entry && line.Address == plan.Remote) {
          plan.TwitLine = line.Number;
          break;
        }
      // Points into reading, which must therefore outlive the plan.
      plan.Target = &reading.Config.TwitDir;
      break;
    case InboundOutcome::Unprotected:
      plan.Target = &reading.Config.UnprotectedDir;
      plan.WritesNotice = !quiet;
      plan.NoticeNumber = reading.Netmail.NextMsgNumber;
      plan.NoticeExtension = reading.Netmail.Extension;
      break;
    case InboundOutcome::TooSmall:
    case InboundOutcome::Protected: break;
  }
  return {};
}
