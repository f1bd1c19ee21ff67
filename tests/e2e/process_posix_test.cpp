// The run as a POSIX process: closed standard streams, a working
// directory whose name holds a backslash, and runs ended by a signal or
// killed, which leave the log and the netmail directory whole.
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/files.h"
#include "support/held_run.h"
#include "support/station.h"

namespace {

TEST(StandardStreams, ClosedInputAndErrorNeverBecomeTheLog) {
  for (const std::vector<int>& closed : {std::vector<int>{2}, std::vector<int>{0, 2}, std::vector<int>{0}}) {
    Station s;
    Protect(s);
    s.WriteAll();
    s.AddInbound("ONE.PKT", "1");
    // The report of attributes not stored goes to standard error, after
    // the log was opened.
    s.Environment["VASK_TEST_FAULT"] = "setattr:0:101";
    ProgramResult result =
        FinishProgram(StartProgram(VASK_TEST_BINARY, {}, s.Environment, s.WorkingDirectory, 0, closed));
    EXPECT_EQ(result.ExitCode, 4);
    EXPECT_EQ(
        s.Log(),
        DosLines(
            {"----------  VASK ", Stamped('-', "2:345/67.0  password protected session "),
             Stamped('!',
                     "1 file left new for the next run: attributes not stored for 1 (no space is left for them)")}))
        << closed.size();
  }
}

TEST(StandardStreams, AClosedOutputEndsTheRunBeforeAnyFileIsOpened) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  ProgramResult result = FinishProgram(StartProgram(VASK_TEST_BINARY, {}, s.Environment, s.WorkingDirectory, 0, {1}));
  EXPECT_EQ(result.ExitCode, 6);
  EXPECT_EQ(result.Errors,
            "VASK: cannot write to standard output: Bad file descriptor (look at where VASK's standard output goes: a "
            "closed or full file, or a pipe whose reader has ended)\r\n");
  EXPECT_EQ(s.Log(), "<missing>");
  EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"NEW.PKT"});
  EXPECT_EQ(ListDirectory(s.Netmail), std::vector<std::string>{});
}

// The numbering changes directory and back: the directory the run started
// in is restored exactly, whatever its host name holds.
TEST(WorkingDirectory, ANameWithABackslashIsRestored) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  s.WorkingDirectory = s.Root / "odd\\name";
  MakeDirectory(s.WorkingDirectory);
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 3) << result.Output;
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
}

TEST(KilledRuns, ALogEndedMidLineGetsItsLineEndBeforeTheHeader) {
  struct Case {
    std::string Before;
    std::string Kept;
  };
  const Case cases[] = {
      {"-  8:00:00  2:345/1.0 ", "-  8:00:00  2:345/1.0 \r\n"},
      {"-  8:00:00  2:345/1.0 \r\n", "-  8:00:00  2:345/1.0 \r\n"},
      {"-  8:00:00  2:3\x1A", "-  8:00:00  2:3\r\n"},
      {"-  8:00:00  2:345/1.0 \r\n\x1A", "-  8:00:00  2:345/1.0 \r\n"},
      {std::string(300, 'x') + "\r\n" + "\x1A" + "junk", std::string(300, 'x') + "\r\n"},
      {"\x1A", ""},
  };
  for (const Case& c : cases) {
    Station s;
    s.InboundSession.BytesReceived = 5;
    s.WriteAll();
    ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/VASK.LOG", c.Before));
    ASSERT_EQ(s.Run().ExitCode, 2);
    EXPECT_EQ(s.Log(), c.Kept + DosLines({"----------  VASK ", Stamped('-', "2:345/67.0 "),
                                          Stamped('-', "only 5 bytes received")}))
        << testing::PrintToString(c.Before);
  }
}

TEST(KilledRuns, ATerminatedRunWritesOutTheLogFirst) {
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    Station s;
    s.WriteAll();
    s.AddInbound("ONE.PKT", "1");
    s.AddInbound("TWO.PKT", "2");
    HeldRun run(s, "rename:1");
    ASSERT_TRUE(run.Reached);
    kill(run.Started.Pid, signalNumber);
    ProgramResult result = FinishProgram(run.Started);
    EXPECT_EQ(result.ExitCode, 128 + signalNumber);
    std::string log = s.Log();
    std::string begun = DosLines({"----------  VASK ", Stamped('-', "2:345/67.0  unprotected session ")});
    EXPECT_EQ(log.substr(0, begun.size()), begun) << signalNumber;
    EXPECT_NE(log.find(Stamped('!', "Moving ")), std::string::npos) << signalNumber;
  }
}

// A signal that ends the run just after a full buffer of the log went to
// the file finds the buffer handed over: it is in the log once, never
// twice. A notice being written when the signal comes is removed, as a
// notice whose write fails is.
TEST(KilledRuns, ABufferIsWrittenOnceAndANoticeNotYetWholeIsRemoved) {
  {
    Station s;
    s.ConfigLines.push_back("2:345/67");
    s.WriteAll();
    for (int i = 0; i < 8; ++i) s.AddInbound("FILE" + std::to_string(i) + ".PKT", "file");
    HeldRun run(s, "write@VASK.LOG:1:after");
    ASSERT_TRUE(run.Reached);
    std::string written = s.Log();
    ASSERT_EQ(written.size(), TextBufferSize);
    kill(run.Started.Pid, SIGTERM);
    EXPECT_EQ(FinishProgram(run.Started).ExitCode, 128 + SIGTERM);
    EXPECT_EQ(s.Log(), written);
  }
  // The notice as its creation returns (the signal waits until the
  // notice is known for removal), its header, then its text.
  for (const char* held : {"create@1.MSG:1:after", "write@1.MSG:1", "write@1.MSG:2"}) {
    Station s;
    s.WriteAll();
    s.AddInbound("NEW.PKT", "new");
    HeldRun run(s, held);
    ASSERT_TRUE(run.Reached) << held;
    ASSERT_TRUE(FileExists(s.Netmail + "/1.MSG")) << held;
    kill(run.Started.Pid, SIGTERM);
    EXPECT_EQ(run.Release().ExitCode, 128 + SIGTERM) << held;
    EXPECT_EQ(ListDirectory(s.Netmail), std::vector<std::string>{}) << held;
    EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"NEW.PKT"}) << held;
  }
}

}  // namespace
