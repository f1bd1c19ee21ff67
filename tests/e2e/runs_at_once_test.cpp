// Runs at once on one station, as two mailer lines ending together start
// them: they take turns under the station's lock, and beneath it they
// lose nothing and overwrite no notice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#endif

#include "support/held_run.h"
#include "support/station.h"

namespace {

using namespace std::chrono_literals;

// Two mailer lines ending together run VASK twice at once on one station.
TEST(RunsAtOnce, TwoRunsLoseNothingAndOverwriteNoNotice) {
  Station s;
  s.WriteAll();
  std::multiset<std::string> created;
  int notices = 0;
  for (int pair = 0; pair < 50; ++pair) {
    for (int i = 0; i < 3; ++i) {
      std::string name = "P" + std::to_string(pair % 4) + "F" + std::to_string(i) + ".PKT";
      std::string content = "pair " + std::to_string(pair) + " file " + std::to_string(i);
      std::string path = s.Inbound + "/" + name;
      // The mailer never overwrites either: a name still in use waits.
      if (FileExists(path)) name = "X" + std::to_string(pair) + "_" + std::to_string(i);
      ASSERT_TRUE(WriteWholeFile(s.Inbound + "/" + name, content));
      created.insert(content);
    }
    // Runs that both find no log yet both create it.
    if (pair % 2 == 0) unlink((s.MailerDir + "/VASK.LOG").c_str());
    StartedProgram first = s.Start();
    StartedProgram second = s.Start();
    for (const ProgramResult& result : {FinishProgram(first), FinishProgram(second)}) {
      EXPECT_EQ(result.ExitCode, 3) << result.Output;
      EXPECT_EQ(result.Output.find("Runtime error"), std::string::npos) << result.Output;
      if (result.Output.find("No free message number") == std::string::npos) ++notices;
    }
  }
  EXPECT_EQ(StationContents(s), created);
  // Every run wrote its own notice under its own number, whole.
  std::vector<std::string> messages = ListDirectory(s.Netmail);
  EXPECT_EQ(static_cast<int>(messages.size()), notices);
  for (const std::string& name : messages) {
    std::string message = ReadWholeFile(s.Netmail + "/" + name);
    EXPECT_EQ(message.substr(0, 9), "VASK 2.01") << name;
    EXPECT_EQ(message.substr(message.size() - 3), std::string(1, '\0') + "\r\n") << name;
  }
}

#ifndef _WIN32
// A run held by the pause switch while another starts, and killed by its
// process id: the POSIX host's signals.

// Two runs on one station take turns: a second run says it waits, reads
// nothing while the first works, and does its own work after it.
TEST(RunsAtOnce, ASecondRunWaitsForTheFirst) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  HeldRun first(s, "search@INBOUND\\:1");
  ASSERT_TRUE(first.Reached);
  s.Environment.erase("VASK_TEST_PAUSE");
  StartedProgram second = StartProgram(VASK_TEST_BINARY, {}, s.Environment, s.WorkingDirectory);
  EXPECT_TRUE(WaitForText(second.ErrorsPath, "another run on this station is under way; waiting"));
  std::this_thread::sleep_for(100ms);
  // The first run's lines are still in its buffer; the second wrote none.
  EXPECT_EQ(s.Log(), "");
  ProgramResult one = first.Release();
  ProgramResult two = FinishProgram(second);
  EXPECT_EQ(one.ExitCode, 3);
  EXPECT_EQ(two.ExitCode, 3);
  EXPECT_EQ(two.Errors, "VASK: another run on this station is under way; waiting\r\n");
  EXPECT_EQ(s.Log(), DosLines({"----------  VASK ", Stamped('-', "2:345/67.0  unprotected session "),
                               Stamped('!', "Moving NEW.PKT"), "----------  VASK ",
                               Stamped('-', "2:345/67.0  unprotected session ")}));
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
  EXPECT_EQ(ListDirectory(s.Netmail), (std::vector<std::string>{"1.MSG", "2.MSG"}));
}

// A run that waits longer than its bound ends with a runtime error that
// says why, having read nothing; a killed run leaves no lock behind; and
// the check tells that a run holds the station, taking no lock itself.
TEST(RunsAtOnce, AWaitHasABoundAKilledRunLeavesNoLockAndTheCheckSaysSo) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  HeldRun first(s, "search@INBOUND\\:1");
  ASSERT_TRUE(first.Reached);
  s.Environment.erase("VASK_TEST_PAUSE");
  ProgramResult check = RunProgram(VASK_STATION_BINARY, {"check"}, s.Environment, s.WorkingDirectory);
  EXPECT_NE(check.Output.find("A RUN OF VASK IS UNDER WAY on this station (it holds the station's lock)"),
            std::string::npos)
      << check.Output;
  s.Environment["VASK_TEST_LOCK_WAIT"] = "1";
  ProgramResult waited = s.Run();
  EXPECT_EQ(waited.ExitCode, 33);
  EXPECT_EQ(waited.Output, DosLines({"VASK 2.01", "", RuntimeErrorLine(33, Location::RunLock)}));
  EXPECT_EQ(waited.Errors, "VASK: another run on this station is under way; waiting\r\n"
                           "VASK: cannot lock the station " + s.MailerDir + ": another run on this station held it "
                           "throughout the wait (at most 5 minutes) (vask-station check tells more)\r\n");
  // Killed, the first run leaves the station free at once.
  kill(static_cast<pid_t>(first.Started.Pid), SIGKILL);
  FinishProgram(first.Started);
  s.Environment.erase("VASK_TEST_LOCK_WAIT");
  ProgramResult after = s.Run();
  EXPECT_EQ(after.ExitCode, 3);
  EXPECT_EQ(after.Errors, "");
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
}
#endif

}  // namespace
