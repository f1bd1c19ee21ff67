// vask-station session-stamp: the session loops' one rule. A session is a
// new last record in a history file; a history that a mailer trimmed or
// emptied holds none. The stamp is read as VASK reads the history, and
// answers by its exit status: 0 one session the recorded stamp has not
// seen, 1 none, 3 the history or the stamp cannot be read, or a history
// holds a record cut short, 4 more than one session, which one run of VASK
// cannot judge apart. With --new-files, 0 or 1 say whether the inbound
// directory holds new files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "support/station.h"
#include "support/tree_snapshot.h"

namespace {

ProgramResult Stamp(const Station& s, const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> all = {"session-stamp"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  ProgramResult result = RunProgram(VASK_STATION_BINARY, all, s.Environment, s.WorkingDirectory);
  // A host tool's text: on Windows its lines end with CR LF.
  std::erase(result.Output, '\r');
  std::erase(result.Errors, '\r');
  return result;
}

Bytes Record(DateTimeRec time, NodeAddress remote, int32_t bytes) {
  return HistoryRecordBytes(HistoryFields{time, remote, bytes});
}

const Bytes Session1 = Record({2026, 12, 22, 9, 0, 0}, {2, 345, 67, 0}, 5000);
const Bytes Session2 = Record({2026, 12, 22, 10, 30, 0}, {2, 345, 99, 0}, 5120);
const Bytes Outbound1 = Record({2026, 12, 22, 8, 0, 0}, {2, 345, 1, 0}, 9000);
const Bytes Outbound2 = Record({2026, 12, 22, 11, 0, 0}, {2, 345, 1, 0}, 1200);

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

void WriteHistories(const Station& s, const Bytes& inbound, const Bytes& outbound) {
  ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/INBOUND.HIS", inbound));
  ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/OUTBOUND.HIS", outbound));
}

const std::string Stamp1 =
    "INBOUND.HIS 2026-12-22 09:00:00 2:345/67.0 5000 bytes; OUTBOUND.HIS 2026-12-22 08:00:00 2:345/1.0 9000 bytes";

// The stamp of each file's last whole record, as VASK takes it.
TEST(SessionStamp, NamesTheLastWholeRecordOfEachHistoryFile) {
  struct Case {
    const char* What;
    Bytes Inbound, Outbound;
    bool OutboundMissing;
    std::string Line;
  };
  const std::vector<Case> cases = {
      {"one record each", Session1, Outbound1, false, Stamp1},
      {"two records: the second", Joined({Session1, Session2}), Outbound1, false,
       "INBOUND.HIS 2026-12-22 10:30:00 2:345/99.0 5120 bytes; OUTBOUND.HIS 2026-12-22 08:00:00 2:345/1.0 9000 bytes"},
      {"an empty INBOUND.HIS",
       {},
       Outbound1,
       false,
       "INBOUND.HIS none; OUTBOUND.HIS 2026-12-22 08:00:00 2:345/1.0 9000 bytes"},
      {"no OUTBOUND.HIS (the mailer never called out)",
       Session1,
       {},
       true,
       "INBOUND.HIS 2026-12-22 09:00:00 2:345/67.0 5000 bytes; OUTBOUND.HIS none"},
      {"a negative byte count", Record({2026, 12, 22, 9, 0, 0}, {2, 345, 67, 0}, -1), Outbound1, false,
       "INBOUND.HIS 2026-12-22 09:00:00 2:345/67.0 -1 bytes; OUTBOUND.HIS 2026-12-22 08:00:00 2:345/1.0 9000 bytes"},
  };
  for (const Case& c : cases) {
    Station s;
    WriteHistories(s, c.Inbound, c.Outbound);
    if (c.OutboundMissing) std::remove((s.MailerDir + "/OUTBOUND.HIS").c_str());
    TreeSnapshot before = SnapshotTree(s.Root.Path);
    ProgramResult result = Stamp(s);
    EXPECT_EQ(result.ExitCode, 0) << c.What << result.Errors;
    EXPECT_EQ(result.Output, c.Line + "\n") << c.What;
    EXPECT_EQ(result.Errors, "") << c.What;
    EXPECT_EQ(SnapshotTree(s.Root.Path), before) << c.What << ": the history is only read";
  }
}

// What the mailer did to its history after the stamp was recorded, and
// whether that is a session: only a new last record that is there; and
// whether it is one session, which one run of VASK judges, or more.
TEST(SessionStamp, ASessionIsANewLastRecordNotAChangedFile) {
  const Bytes Session3 = Record({2026, 12, 22, 12, 0, 0}, {2, 345, 98, 0}, 50);
  struct Case {
    const char* What;
    Bytes RecordedInbound, RecordedOutbound;
    Bytes Inbound, Outbound;
    int Answer;
  };
  const std::vector<Case> cases = {
      {"nothing changed", Session1, Outbound1, Session1, Outbound1, 1},
      {"an inbound session appended", Session1, Outbound1, Joined({Session1, Session2}), Outbound1, 0},
      {"an outbound session appended", Session1, Outbound1, Session1, Joined({Outbound1, Outbound2}), 0},
      {"INBOUND.HIS trimmed to its last record", Joined({Session1, Session2}), Outbound1, Session2, Outbound1, 1},
      {"INBOUND.HIS emptied", Session1, Outbound1, {}, Outbound1, 1},
      {"OUTBOUND.HIS emptied", Session1, Outbound1, Session1, {}, 1},
      {"both emptied", Session1, Outbound1, {}, {}, 1},
      {"INBOUND.HIS emptied, an outbound session appended", Session1, Outbound1, {}, Joined({Outbound1, Outbound2}), 0},
      {"trimmed and a new session appended", Joined({Session1, Session2}), Outbound1, Joined({Session2, Session3}),
       Outbound1, 0},
      {"a record where the recorded stamp had none", {}, Outbound1, Session1, Outbound1, 0},
      {"the same remote and time, other bytes received", Session1, Outbound1,
       Record({2026, 12, 22, 9, 0, 0}, {2, 345, 67, 0}, 5001), Outbound1, 0},
      {"another record last (the history put back from a backup)", Joined({Session1, Session2}), Outbound1, Session1,
       Outbound1, 0},
      {"two inbound sessions appended", Session1, Outbound1, Joined({Session1, Session2, Session3}), Outbound1, 4},
      {"an inbound and an outbound session appended", Session1, Outbound1, Joined({Session1, Session2}),
       Joined({Outbound1, Outbound2}), 4},
      {"trimmed, then two sessions appended", Joined({Session1, Session2}), Outbound1,
       Joined({Session2, Session3, Session1}), Outbound1, 4},
      {"two records where the recorded stamp had none", {}, Outbound1, Joined({Session1, Session2}), Outbound1, 4},
      {"put back from a backup, then a session appended", Joined({Session1, Session2}), Outbound1,
       Joined({Session1, Session3}), Outbound1, 4},
  };
  for (const Case& c : cases) {
    Station s;
    WriteHistories(s, c.RecordedInbound, c.RecordedOutbound);
    ProgramResult recorded = Stamp(s);
    ASSERT_EQ(recorded.ExitCode, 0) << c.What << recorded.Errors;
    std::string state = s.Root / "VASKLOOP.STA";
    ASSERT_TRUE(WriteWholeFile(state, recorded.Output));
    WriteHistories(s, c.Inbound, c.Outbound);
    ProgramResult now = Stamp(s);
    ProgramResult answer = Stamp(s, {"--since", state});
    EXPECT_EQ(answer.ExitCode, c.Answer) << c.What << answer.Errors;
    EXPECT_EQ(answer.Output, now.Output) << c.What << ": the stamp of now, to record once VASK has finished";
    if (c.Answer == 4)
      EXPECT_NE(answer.Errors.find("more than one session since the stamp in " + state + " was recorded ("),
                std::string::npos)
          << c.What << ": " << answer.Errors;
    else
      EXPECT_EQ(answer.Errors, "") << c.What;
  }
}

// The stamp as each loop writes it: the sh loop's line with LF, the cmd
// loop's echo with CR LF (and a blank before it, as an echo may leave),
// or a line an editor left without its end. Only the first line counts.
TEST(SessionStamp, ReadsTheRecordedStampWithEitherLineEnd) {
  for (const std::string& content :
       {Stamp1 + "\n", Stamp1 + "\r\n", Stamp1 + " \r\n", Stamp1, Stamp1 + "\nINBOUND.HIS none; OUTBOUND.HIS none\n"}) {
    Station s;
    WriteHistories(s, Session1, Outbound1);
    std::string state = s.Root / "VASKLOOP.STA";
    ASSERT_TRUE(WriteWholeFile(state, content));
    ProgramResult answer = Stamp(s, {"--since", state});
    EXPECT_EQ(answer.ExitCode, 1) << testing::PrintToString(content) << answer.Errors;
  }
#ifndef _WIN32
  // A link to a plain file is read through.
  Station s;
  WriteHistories(s, Session1, Outbound1);
  ASSERT_TRUE(WriteWholeFile(s.Root / "STAMP.TXT", Stamp1 + "\n"));
  ASSERT_EQ(symlink((s.Root / "STAMP.TXT").c_str(), (s.Root / "VASKLOOP.STA").c_str()), 0);
  ProgramResult answer = Stamp(s, {"--since", s.Root / "VASKLOOP.STA"});
  EXPECT_EQ(answer.ExitCode, 1) << answer.Errors;
#endif
}

// Where the answer cannot be given, nothing is printed and the status is
// 3, with the reason on standard error: a loop must stop there, neither run
// VASK again nor start the mailer over an unfinished session.
TEST(SessionStamp, WhatCannotBeReadEndsWithThreeAndPrintsNothing) {
  struct Case {
    const char* What;
    std::function<void(Station&, const std::string& state)> Make;
    std::string Said;
  };
  const std::vector<Case> cases = {
      {"the recorded stamp is a folder", [](Station&, const std::string& state) { MakeDirectory(state); },
       "cannot read the recorded stamp in "},
      {"the recorded stamp is missing", [](Station&, const std::string&) {}, "cannot read the recorded stamp in "},
      {"an older loop's checksum",
       [](Station&, const std::string& state) { WriteWholeFile(state, "3197925395 204\n"); },
       "holds no stamp this command wrote (its first line: \"3197925395 204\")"},
      {"an empty state file", [](Station&, const std::string& state) { WriteWholeFile(state, ""); },
       "holds no stamp this command wrote"},
      {"FD unset",
       [](Station& s, const std::string& state) {
         WriteWholeFile(state, Stamp1 + "\n");
         s.Environment.erase("FD");
       },
       "FD is not set"},
      {"FD names a folder that is not there",
       [](Station& s, const std::string& state) {
         WriteWholeFile(state, Stamp1 + "\n");
         s.Environment["FD"] = s.Root / "fx";
       },
       "cannot read "},
      {"INBOUND.HIS is a folder",
       [](Station& s, const std::string& state) {
         WriteWholeFile(state, Stamp1 + "\n");
         std::remove((s.MailerDir + "/INBOUND.HIS").c_str());
         MakeDirectory(s.MailerDir + "/INBOUND.HIS");
       },
       "cannot read "},
      // A record cut short, then a whole one: a run reads the halves of two.
      {"INBOUND.HIS: two records and 46 bytes of a third",
       [](Station& s, const std::string& state) {
         WriteWholeFile(state, Stamp1 + "\n");
         WriteWholeFile(s.MailerDir + "/INBOUND.HIS", Joined({Session1, Bytes(46, 0x55), Session2}));
       },
       "INBOUND.HIS is 250 bytes, no multiple of 102 (a record cut short): a run reads its last record at byte 102"},
      {"OUTBOUND.HIS: 101 bytes",
       [](Station& s, const std::string& state) {
         WriteWholeFile(state, Stamp1 + "\n");
         WriteWholeFile(s.MailerDir + "/OUTBOUND.HIS", Bytes(Outbound1.begin(), Outbound1.end() - 1));
       },
       "OUTBOUND.HIS is 101 bytes, no multiple of 102 (a record cut short): it holds no whole record"},
      // Only the start of the recorded stamp's file is read.
      {"a first line longer than any stamp",
       [](Station&, const std::string& state) { WriteWholeFile(state, std::string(100000, 'I') + "\n"); },
       "holds no stamp this command wrote (its first line: \"IIII"},
#ifndef _WIN32
      // Never waited on, never read without end.
      {"the recorded stamp is a FIFO", [](Station&, const std::string& state) { mkfifo(state.c_str(), 0644); },
       "cannot read the recorded stamp in "},
      {"the recorded stamp is a link to /dev/zero",
       [](Station&, const std::string& state) { ASSERT_EQ(symlink("/dev/zero", state.c_str()), 0); },
       "cannot read the recorded stamp in "},
#endif
  };
  for (const Case& c : cases) {
    Station s;
    WriteHistories(s, Session1, Outbound1);
    std::string state = s.Root / "VASKLOOP.STA";
    c.Make(s, state);
    ProgramResult answer = Stamp(s, {"--since", state});
    EXPECT_EQ(answer.ExitCode, 3) << c.What << answer.Errors;
    EXPECT_EQ(answer.Output, "") << c.What;
    EXPECT_NE(answer.Errors.find(c.Said), std::string::npos) << c.What << ": " << answer.Errors;
  }
}

// Where no stamp is recorded yet: whether the inbound directory holds
// files the mover would take (new, neither hidden nor system), which may
// be a session VASK has not judged.
TEST(SessionStamp, NewFilesTellsWhetherTheInboundDirectoryHoldsNewFiles) {
  struct Case {
    const char* What;
    std::function<void(Station&)> Make;
    int Answer;
    bool NeedsClearedBits;
  };
  const std::vector<Case> cases = {
      {"an empty inbound directory", [](Station&) {}, 1, false},
      {"a new file", [](Station& s) { s.AddInbound("NEW.PKT", "new mail"); }, 0, false},
      {"old files only", [](Station& s) { s.AddInbound("OLD.PKT", "old mail", 0); }, 1, true},
      {"a hidden new file, which no run moves",
       [](Station& s) { s.AddInbound("HIDDEN.PKT", "x", AttrHidden | AttrArchive); }, 1, false},
      {"an old file and a new one",
       [](Station& s) {
         s.AddInbound("OLD.PKT", "old mail", 0);
         s.AddInbound("NEW.PKT", "new mail");
       },
       0, false},
  };
  for (const Case& c : cases) {
    if (c.NeedsClearedBits && !ArchiveBitStaysCleared()) continue;
    Station s;
    s.WriteAll();
    c.Make(s);
    TreeSnapshot before = SnapshotTree(s.Root.Path);
    ProgramResult answer = Stamp(s, {"--new-files"});
    EXPECT_EQ(answer.ExitCode, c.Answer) << c.What << answer.Errors;
    EXPECT_EQ(answer.Output, Stamp(s).Output) << c.What;
    EXPECT_EQ(answer.Errors, "") << c.What;
    EXPECT_EQ(SnapshotTree(s.Root.Path), before) << c.What << ": the station is only read";
  }
  // An inbound directory that cannot be searched leaves it unknown.
  Station s;
  s.Setup.InboundDir = s.Root / "missing/";
  s.WriteAll();
  ProgramResult answer = Stamp(s, {"--new-files"});
  EXPECT_EQ(answer.ExitCode, 3) << answer.Errors;
  EXPECT_EQ(answer.Output, "");
  EXPECT_NE(answer.Errors.find("cannot search the inbound directory "), std::string::npos) << answer.Errors;
}

// The check reads the history as the run does, and says where the run's
// last record is read from two halves, in the report of the sessions.
TEST(SessionStamp, TheCheckSaysWhereAHistoryHoldsARecordCutShort) {
  Station s;
  s.WriteAll();
  WriteHistories(s, Joined({Session1, Bytes(46, 0x55), Session2}), Outbound1);
  ProgramResult check = RunProgram(VASK_STATION_BINARY, {"check"}, s.Environment, s.WorkingDirectory);
  std::erase(check.Output, '\r');
  std::size_t sessions = check.Output.find("\nSessions\n  last inbound   ");
  ASSERT_NE(sessions, std::string::npos) << check.Output;
  std::size_t line = check.Output.find('\n', sessions + 10);
  EXPECT_EQ(check.Output.substr(line + 1, check.Output.find('\n', line + 1) - line - 1),
            "    INBOUND.HIS is 250 bytes, no multiple of 102 (a record cut short): a run reads its last record at "
            "byte 102, which is made of two records' halves once a whole one follows the cut; the session loops stop "
            "until it is mended");
  WriteHistories(s, Joined({Session1, Session2}), Outbound1);
  check = RunProgram(VASK_STATION_BINARY, {"check"}, s.Environment, s.WorkingDirectory);
  EXPECT_EQ(check.Output.find("no multiple of 102"), std::string::npos) << check.Output;
}

TEST(SessionStamp, BadUsageEndsWithTwo) {
  Station s;
  WriteHistories(s, Session1, Outbound1);
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--since"},
                                             {"--sinse", "x"},
                                             {"x"},
                                             {"--since", "a", "b"},
                                             {"--new-files", "x"},
                                             {"--since", "a", "--new-files"}}) {
    ProgramResult result = Stamp(s, arguments);
    EXPECT_EQ(result.ExitCode, 2) << testing::PrintToString(arguments);
    EXPECT_EQ(result.Output, "") << testing::PrintToString(arguments);
    EXPECT_NE(result.Errors.find("session-stamp --help"), std::string::npos) << result.Errors;
  }
  ProgramResult help = Stamp(s, {"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_EQ(help.Output.rfind("usage: vask-station session-stamp [--since FILE | --new-files]", 0), 0u) << help.Output;
}

// FD in the mailer's DOS form, as a mailer in an emulator has it, with the
// drive mapped as for VASK; the history files found in any letter case.
TEST(SessionStamp, ReadsTheHistoryThroughTheDrivesVaskUses) {
  Station s;
  ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/inbound.his", Joined({Session1, Session2})));
  ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/OUTBOUND.HIS", Outbound1));
  s.Environment["VASK_DRIVE_C"] = s.Root.Path;
  s.Environment["FD"] = "C:\\FD\\";
  ProgramResult result = Stamp(s);
  EXPECT_EQ(result.ExitCode, 0) << result.Errors;
  EXPECT_EQ(result.Output,
            "INBOUND.HIS 2026-12-22 10:30:00 2:345/99.0 5120 bytes; OUTBOUND.HIS 2026-12-22 08:00:00 2:345/1.0 9000 "
            "bytes\n");
}

}  // namespace
