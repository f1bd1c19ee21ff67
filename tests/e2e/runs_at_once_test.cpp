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
#include <sys/mount.h>
#endif

#include <cstdlib>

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

// A second station of its own whose SETUP.FD names the first one's
// inbound directory, as two lines of a mailer set up to share one.
struct SecondStation : Station {
  explicit SecondStation(const Station& first) {
    Inbound = first.Inbound;
    Setup.InboundDir = first.Setup.InboundDir;
  }
};

// Station one's unprotected run is held after its mover read the inbound
// directory; station two's protected run, sharing that directory, waits
// for it instead of clearing the files the mover is about to take.
TEST(RunsAtOnce, TwoStationsSharingAnInboundDirectoryTakeTurns) {
  Station one;
  one.WriteAll();
  for (int i = 0; i < 5; ++i) one.AddInbound("NEW" + std::to_string(i) + ".PKT", "new");
  SecondStation two(one);
  two.Passwords = {{{2, 345, 67, 0}, "PW", 1}};
  two.WriteAll();
  HeldRun first(one, "search@INBOUND\\:1");
  ASSERT_TRUE(first.Reached);
  StartedProgram second = two.Start();
  EXPECT_TRUE(WaitForText(second.ErrorsPath, "another run on this station is under way; waiting"));
  ProgramResult one_ = first.Release();
  ProgramResult two_ = FinishProgram(second);
  EXPECT_EQ(one_.ExitCode, 3);
  EXPECT_EQ(two_.ExitCode, 4);
  EXPECT_EQ(WithoutWineNote(two_.Errors), "VASK: another run on this station is under way; waiting\r\n");
  EXPECT_EQ(ListDirectory(one.Unprotected),
            (std::vector<std::string>{"NEW0.PKT", "NEW1.PKT", "NEW2.PKT", "NEW3.PKT", "NEW4.PKT"}));
  EXPECT_EQ(ListDirectory(one.Inbound), std::vector<std::string>{});
}

// A lock that cannot be taken for any reason but another run's holding it
// ends the run before it touches anything, with its runtime error and the
// line that says why.
TEST(RunsAtOnce, ALockThatCannotBeTakenStopsTheRunUntouched) {
  struct Case {
    const char* Fault;
    int Code;
    Location Where;
    const char* Action;
  };
  const Case cases[] = {
      {"lock@SETUP.FD:1:31", 31, Location::RunLock, "cannot lock the station"},
      {"lock@INBOUND:1:5", 5, Location::InboundLock, "cannot lock the inbound directory"},
  };
  for (const Case& c : cases) {
    Station s;
    s.WriteAll();
    s.AddInbound("NEW.PKT", "new");
    s.Environment["VASK_TEST_FAULT"] = c.Fault;
    ProgramResult result = s.Run();
    EXPECT_EQ(result.ExitCode, c.Code) << c.Fault;
    EXPECT_EQ(result.Output, DosLines({"VASK 2.01", "", RuntimeErrorLine(c.Code, c.Where)})) << c.Fault;
    EXPECT_EQ(result.Errors.rfind(std::string("VASK: ") + c.Action + " ", 0), 0u) << result.Errors;
    EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"NEW.PKT"});
    EXPECT_EQ(AttributeOf(s.Inbound + "/NEW.PKT"), 0x20) << c.Fault;
    EXPECT_EQ(s.Log(), "<missing>") << c.Fault;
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
  StartedProgram second = s.Start();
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
// A file system of its own on a loop device (mkfs.TYPE with the options
// given), mounted at work/mnt; false where none can be made.
bool MountImage(const TempDir& work, const std::string& type, const std::string& options, std::string& mount) {
  std::string image = work / (type + ".img");
  mount = work / "mnt";
  MakeDirectory(mount);
  std::string make = "command -v mkfs." + type + " >/dev/null && truncate -s 320M '" + image + "' && mkfs." + type +
                     " " + options + " '" + image + "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + mount +
                     "' 2>/dev/null";
  return geteuid() == 0 && std::system(make.c_str()) == 0;
}

struct Unmount {
  std::string Path;
  ~Unmount() {
    if (!Path.empty()) umount2(Path.c_str(), MNT_DETACH);
  }
};

// The check asks the lock itself whether a run holds it, so it sees the
// lock wherever a run works: on btrfs the kernel lists locks under
// another device than stat gives, and a look at that list missed them.
TEST(RunsAtOnce, TheCheckSeesAHeldLockOnEveryFileSystem) {
  const char* types[][2] = {{"", ""}, {"ext4", "-q -F"}, {"btrfs", "-q -f"}, {"xfs", "-q -f"}};
  std::string skipped;
  for (const auto& [type, options] : types) {
    TempDir work;
    std::string root;
    Unmount unmount;
    if (*type) {
      if (!MountImage(work, type, options, root)) {
        skipped += std::string(skipped.empty() ? "" : ", ") + type;
        continue;
      }
      unmount.Path = root;
    }
    Station s;
    if (*type) {
      // The whole station on that file system.
      s.MailerDir = root + "/fd";
      s.Inbound = root + "/inbound";
      MakeDirectory(s.MailerDir);
      MakeDirectory(s.Inbound);
      s.Setup.InboundDir = s.Inbound + "/";
      s.Environment["FD"] = s.MailerDir;
    }
    s.WriteAll();
    s.AddInbound("NEW.PKT", "new");
    HeldRun run(s, "search@INBOUND\\:1");
    ASSERT_TRUE(run.Reached) << type;
    ProgramResult check = RunProgram(VASK_STATION_BINARY, {"check"}, s.Environment, s.WorkingDirectory);
    EXPECT_NE(check.Output.find("A RUN OF VASK IS UNDER WAY on this station"), std::string::npos)
        << (*type ? type : "tmpfs") << "\n" << check.Output;
    // A station that shares only the inbound directory is told too.
    SecondStation other(s);
    other.WriteAll();
    check = RunProgram(VASK_STATION_BINARY, {"check"}, other.Environment, other.WorkingDirectory);
    EXPECT_NE(check.Output.find("A RUN OF VASK IS UNDER WAY on a station that shares this inbound directory"),
              std::string::npos)
        << (*type ? type : "tmpfs") << "\n" << check.Output;
    EXPECT_EQ(run.Release().ExitCode, 3);
  }
  if (!skipped.empty()) std::printf("not tried here (no mkfs or no loop mount): %s\n", skipped.c_str());
}
#endif

}  // namespace
