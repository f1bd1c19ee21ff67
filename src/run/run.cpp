#include "run/run.h"

#include <cstdio>
#include <string>

#include "inbound/mover.h"
#include "notice/date_text.h"
#include "notice/notice.h"
#include "notice/numbering.h"
#include "platform/dos.h"
#include "report/console.h"
#include "report/log.h"
#include "session/passwords.h"

namespace {

RunState Run;

void Say(std::string_view line) { ConsoleLine(line, Location::RunConsole); }

void SayBanner() {
  Say("VASK 2.01");
  Say("");
}

void ReadStartingValues() {
  Run.MailerDir = MakeBounded(EnvValue("FD"));
  std::string argument = FirstArgument();
  Run.Quiet = argument == "-Q" || argument == "-q";
  if (!Run.MailerDir.Text.empty() && Run.MailerDir.Text.back() == '\\') Run.MailerDir.Text.pop_back();
  Run.StartTicks = TickCount();
}

void ReadLastSessions() {
  Run.InboundLast = ReadLastHistoryRecord(Run.MailerDir.Text + "\\INBOUND.HIS");
  Run.OutboundLast = ReadLastHistoryRecord(Run.MailerDir.Text + "\\OUTBOUND.HIS");
}

void NotifyOperator() {
  NoticeFacts facts{Run.Setup, Run.Config.UnprotectedDir, Run.InboundLast.Remote, Run.MsgDateText};
  if (WriteNotice(facts, Run.NextMsgNumber) == NoticeOutcome::NoFreeNumber) {
    Say("No free message number, notice not written");
    LogLine('!', "No free message number, notice not written");
  }
}

// The three checks of an inbound session; the first that decides ends it.
void EvaluateInboundSession() {
  const HistoryRecord& session = Run.InboundLast;
  OpenLog(Run.LogPath);
  std::string address = AddressText(session.Remote);
  ConsoleText(address, Location::RunAddress);
  LogStamp('-');
  LogText(address);

  if (IsOnTwitList(Run.Config.Twits, session.Remote)) {
    Say("TwitNode");
    LogText("TwitNode");
    LogLineEnd();
    Run.Level = LevelTwit;
    MoveNewFiles(Run.Setup.InboundDir, Run.Config.TwitDir);
    return;
  }
  if (session.BytesReceived <= SmallSessionBytes) {
    std::string count = std::to_string(session.BytesReceived);
    Say("only " + count + " bytes received, could not be mail");
    Run.Level = LevelTooSmall;
    LogLineEnd();
    LogLine('-', "only " + count + " bytes received");
    return;
  }
  if (IsPasswordProtected(Run.MailerDir.Text + "\\PASSWORD.FD", session.Remote)) {
    Say(" password protected session ");
    LogText(" password protected session ");
    LogLineEnd();
    Run.Level = LevelProtected;
    return;
  }
  Say(" unprotected session ");
  LogText(" unprotected session ");
  LogLineEnd();
  Run.Level = LevelUnprotected;
  if (!Run.Quiet) NotifyOperator();
  MoveNewFiles(Run.Setup.InboundDir, Run.Config.UnprotectedDir);
}

// Every file left in the inbound directory loses its attributes, so the
// next run knows what arrives after this one. An empty inbound directory
// names no directory: the drive's root is never touched.
void ClearInboundAttributes() {
  const std::string& inbound = Run.Setup.InboundDir.Text;
  if (inbound.empty()) return;
  SearchRec search;
  for (SearchFirst(inbound + "\\*.*", 0x2F, search); search.SearchStatus == 0; SearchNext(search))
    SetAttributes(inbound + "\\" + search.Found.Name, 0);
}

[[noreturn]] void FinishRun() {
  ClearInboundAttributes();
  CloseLog();
  Run.EndTicks = TickCount();
  int32_t ticks = Run.EndTicks - Run.StartTicks;
  // The tick count starts again from 0 at midnight.
  if (ticks < 0) ticks += TicksPerDay;
  Run.ElapsedSeconds = ticks / 18.23;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", Run.ElapsedSeconds);
  Say("");
  Say(std::string("done in ") + seconds + " seconds");
  Say("");
  Say("Exit with Errorlevel " + std::to_string(Run.Level));
  ExitProgram(Run.Level);
}

}  // namespace

void RunVask() {
  SayBanner();
  Run = RunState{};
  ReadStartingValues();
  ReadMailerSetup(Run.MailerDir, Run.Setup, Run.LogPath);
  ReadConfig(Run.MailerDir, Run.Setup.OwnAddress, Run.Config);
  Run.MsgDateText = MakeMsgDateText();
  Run.NextMsgNumber = FindNextMsgNumber(Run.Setup.NetmailDir);
  ReadLastSessions();
  if (LastSessionWasOutbound(Run.InboundLast, Run.OutboundLast))
    Say("Last session was a outbound session");
  else
    EvaluateInboundSession();
  FinishRun();
}
