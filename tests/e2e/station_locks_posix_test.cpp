// Runs at once are serialised whatever they share: a station's mailer
// directory (through its SETUP.FD) or, between two stations, an inbound
// directory; a lock that cannot be taken stops the run; and the check
// sees a held lock on every file system.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/station.h"

namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::string& path) {
  for (int i = 0; i < 3000; ++i) {
    if (FileExists(path)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

bool WaitForText(const std::string& path, const std::string& text) {
  for (int i = 0; i < 3000; ++i) {
    if (ReadWholeFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// A run held at a chosen call of the fault switch's pause.
struct HeldRun {
  HeldRun(Station& s, const std::string& rule) : Base(s.Root / "pause") {
    s.Environment["VASK_TEST_PAUSE"] = rule;
    s.Environment["VASK_TEST_PAUSE_FILE"] = Base;
    Started = s.Start();
    s.Environment.erase("VASK_TEST_PAUSE");
    Reached = WaitFor(Base + ".reached");
  }
  ProgramResult Release() {
    WriteWholeFile(Base + ".go", std::string());
    return FinishProgram(Started);
  }
  std::string Base;
  StartedProgram Started;
  bool Reached = false;
};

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
  EXPECT_EQ(two_.Errors, "VASK: another run on this station is under way; waiting\r\n");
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

}  // namespace
