// Runs at once on one station, as two mailer lines ending together start
// them: they take turns under the station's lock, and beneath it they
// lose nothing and overwrite no notice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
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

// The inbound directory as a run names it: as SETUP.FD names it, without
// its closing separator, and the host's path beside it where that differs
// (on Windows, its separators).
std::string ShownInbound(const Station& s) {
  std::string inbound = s.Setup.InboundDir.substr(0, s.Setup.InboundDir.size() - 1);
#ifdef _WIN32
  std::string host = inbound;
  std::replace(host.begin(), host.end(), '/', '\\');
  if (host != inbound) inbound += " (" + host + ")";
#endif
  return inbound;
}

// What a run says while it waits for a run of another station that
// shares its inbound directory.
std::string SharedWaiting(const Station& s) {
  return "a run on another station that shares the inbound directory " + ShownInbound(s) + " is under way; waiting";
}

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
  // It says which lock it waits for: the inbound directory's.
  std::string waiting = "VASK: " + SharedWaiting(two) + "\r\n";
  EXPECT_TRUE(WaitForText(second.ErrorsPath, waiting));
  ProgramResult one_ = first.Release();
  ProgramResult two_ = FinishProgram(second);
  EXPECT_EQ(one_.ExitCode, 3);
  EXPECT_EQ(two_.ExitCode, 4);
  EXPECT_EQ(WithoutWineNote(two_.Errors), waiting);
  EXPECT_EQ(ListDirectory(one.Unprotected),
            (std::vector<std::string>{"NEW0.PKT", "NEW1.PKT", "NEW2.PKT", "NEW3.PKT", "NEW4.PKT"}));
  EXPECT_EQ(ListDirectory(one.Inbound), std::vector<std::string>{});
}

// A lock that cannot be taken for any reason but another run's holding it
// ends the run before it touches anything, with its runtime error and the
// line that says why; the check, which only asks the locks, says that the
// run stops so, with the same line and words: a file system without a
// lock manager (ENOLCK), one that wants SETUP.FD open for writing for an
// exclusive lock (EBADF), one without flock (EOPNOTSUPP).
TEST(RunsAtOnce, ALockThatCannotBeTakenStopsTheRunUntouchedAndTheCheckSaysSo) {
  struct Case {
    const char* Fault;
    int Code;
    Location Where;
    const char* Action;
  };
  const Case cases[] = {
      {"lock@SETUP.FD:1:31", 31, Location::RunLock, "cannot lock the station"},
      {"lock@SETUP.FD:1:6", 6, Location::RunLock, "cannot lock the station"},
      {"lock@SETUP.FD:1:50", 50, Location::RunLock, "cannot lock the station"},
      {"lock@INBOUND:1:5", 5, Location::InboundLock, "cannot lock the inbound directory"},
  };
  for (const Case& c : cases) {
    Station s;
    s.WriteAll();
    s.AddInbound("NEW.PKT", "new");
    s.Environment["VASK_TEST_FAULT"] = c.Fault;
    ProgramResult check = RunProgram(VASK_STATION_TEST_BINARY, {"check"}, s.Environment, s.WorkingDirectory);
    std::erase(check.Output, '\r');
    ProgramResult result = s.Run();
    EXPECT_EQ(result.ExitCode, c.Code) << c.Fault;
    EXPECT_EQ(result.Output, DosLines({"VASK 2.01", "", RuntimeErrorLine(c.Code, c.Where)})) << c.Fault;
    EXPECT_EQ(result.Errors.rfind(std::string("VASK: ") + c.Action + " ", 0), 0u) << result.Errors;
    EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"NEW.PKT"});
    EXPECT_EQ(AttributeOf(s.Inbound + "/NEW.PKT"), 0x20) << c.Fault;
    EXPECT_EQ(s.Log(), "<missing>") << c.Fault;
    // The run's reason, as its line on standard error gives it.
    std::size_t end = result.Errors.rfind(" (vask-station check tells more)");
    ASSERT_NE(end, std::string::npos) << result.Errors;
    std::string reason = result.Errors.substr(0, end);
    reason = reason.substr(reason.rfind(": ") + 2);
    EXPECT_EQ(check.ExitCode, 1) << c.Fault << "\n" << check.Output;
    EXPECT_NE(check.Output.find("Next run: ends early, with \"" + RuntimeErrorLine(c.Code, c.Where) +
                                "\", exit level " + std::to_string(c.Code) + " ("),
              std::string::npos)
        << c.Fault << "\n"
        << check.Output;
    EXPECT_NE(check.Output.find(": " + reason + ")."), std::string::npos) << c.Fault << ": " << reason << "\n"
                                                                          << check.Output;
    EXPECT_EQ(check.Output.find("A run would complete."), std::string::npos) << c.Fault;
  }
}

// A run that holds the lock of the inbound directory and of its station,
// held before it reads VASK.CFG, which it then cannot open: once let go
// it ends with level 98, without a look at the inbound directory.
HeldRun HoldLocksOnly(Station& s) {
  s.Environment["VASK_TEST_FAULT"] = "open@VASK.CFG:1:5";
  HeldRun run(s, "open@VASK.CFG:1");
  s.Environment.erase("VASK_TEST_FAULT");
  return run;
}

// A lock is on what the path names, not on what was opened: the inbound
// directory renamed away while a run of a second station waits for it,
// and a new one made under its name, which a third station's run locks
// and works in. The second run, given the old directory's lock, locks
// the new one and waits for the third, which moves the new files; it
// does not move them from under it.
TEST(RunsAtOnce, ADirectoryRenamedAndReplacedWhileARunWaitsIsLockedAnew) {
  Station one;
  one.WriteAll();
  HeldRun holder = HoldLocksOnly(one);
  ASSERT_TRUE(holder.Reached);
  SecondStation two(one);
  two.WriteAll();
  StartedProgram waiting = two.Start();
  EXPECT_TRUE(WaitForText(waiting.ErrorsPath, SharedWaiting(two)));
  // The waiting run has opened the directory it waits for by now.
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(std::rename(one.Inbound.c_str(), (one.Inbound + ".old").c_str()), 0);
  MakeDirectory(one.Inbound);
  for (int i = 0; i < 5; ++i) one.AddInbound("NEW" + std::to_string(i) + ".PKT", "new");
  SecondStation three(one);
  three.WriteAll();
  HeldRun third(three, "search@INBOUND\\:1");
  ASSERT_TRUE(third.Reached);
  EXPECT_EQ(holder.Release().ExitCode, 98);
  // Long enough for the waiting run to take the old directory's lock and
  // to move the files, were that lock what it kept.
  std::this_thread::sleep_for(500ms);
  ProgramResult thirds = third.Release();
  ProgramResult seconds = FinishProgram(waiting);
  EXPECT_EQ(thirds.ExitCode, 3);
  EXPECT_EQ(WithoutWineNote(thirds.Errors), "");
  EXPECT_EQ(ListDirectory(three.Unprotected),
            (std::vector<std::string>{"NEW0.PKT", "NEW1.PKT", "NEW2.PKT", "NEW3.PKT", "NEW4.PKT"}));
  EXPECT_EQ(seconds.ExitCode, 3);
  EXPECT_EQ(WithoutWineNote(seconds.Errors), "VASK: " + SharedWaiting(two) + "\r\n");
  EXPECT_EQ(ListDirectory(two.Unprotected), std::vector<std::string>{});
  EXPECT_EQ(ListDirectory(one.Inbound), std::vector<std::string>{});
}

// A run waits for its locks five minutes in all, not five for each: one
// that waited for this station's lock waits for the inbound directory's
// only what is left of that time (here the test build's three seconds,
// two of them spent on this station's lock).
TEST(RunsAtOnce, ARunWaitsForBothLocksWithinOneBound) {
  using Clock = std::chrono::steady_clock;
  Station one;
  one.WriteAll();
  HeldRun holder = HoldLocksOnly(one);
  ASSERT_TRUE(holder.Reached);
  // A run of the second station holds its SETUP.FD, held before it locks
  // the inbound directory; let go, it ends at once, as the directory's
  // lock is held and it may not wait for it.
  SecondStation two(one);
  two.WriteAll();
  two.Environment["VASK_TEST_LOCK_WAIT"] = "0";
  HeldRun first(two, "lock@INBOUND:1");
  ASSERT_TRUE(first.Reached);
  two.Environment["VASK_TEST_LOCK_WAIT"] = "3";
  StartedProgram second = two.Start();
  ASSERT_TRUE(WaitForText(second.ErrorsPath, "another run on this station is under way; waiting"));
  Clock::time_point waited = Clock::now();
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(first.Release().ExitCode, 33);
  ProgramResult result = FinishProgram(second);
  double seconds = std::chrono::duration<double>(Clock::now() - waited).count();
  // Three seconds for each lock would be five and more.
  EXPECT_LT(seconds, 4.5);
  EXPECT_EQ(result.ExitCode, 33);
  EXPECT_EQ(result.Output, DosLines({"VASK 2.01", "", RuntimeErrorLine(33, Location::InboundLock)}));
  EXPECT_EQ(WithoutWineNote(result.Errors),
            "VASK: another run on this station is under way; waiting\r\n"
            "VASK: " +
                SharedWaiting(two) +
                "\r\n"
                "VASK: cannot lock the inbound directory " +
                ShownInbound(two) +
                ": a run on another station that shares it held it "
                "throughout the wait (at most 5 minutes for both locks) (vask-station check tells more)\r\n");
  EXPECT_EQ(holder.Release().ExitCode, 98);
}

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
  EXPECT_EQ(WithoutWineNote(two.Errors), "VASK: another run on this station is under way; waiting\r\n");
  EXPECT_EQ(s.Log(), DosLines({"----------  VASK ", Stamped('-', "2:345/67.0  unprotected session "),
                               Stamped('!', "Moving NEW.PKT"), "----------  VASK ",
                               Stamped('-', "2:345/67.0  unprotected session ")}));
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
  EXPECT_EQ(ListDirectory(s.Netmail), (std::vector<std::string>{"1.MSG", "2.MSG"}));
}

#ifndef _WIN32
// What only a POSIX host shows: a run killed by its process id, the
// descriptor a lock is held through (/proc), file systems of their own on
// loop devices.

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
  EXPECT_EQ(waited.Errors,
            "VASK: another run on this station is under way; waiting\r\n"
            "VASK: cannot lock the station " +
                s.MailerDir +
                ": another run on this station held it "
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
// The station's lock is held through SETUP.FD open for reading and
// writing: an NFS client emulates flock with a byte-range lock on the
// server, and an exclusive one needs the file open for writing. So a run
// that may not write SETUP.FD holds no lock: it stops at once as its
// reading of SETUP.FD would, with the same lines whether or not another
// run holds the station, and never waits.
TEST(RunsAtOnce, TheStationIsLockedThroughSetupOpenForWriting) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  HeldRun first(s, "search@INBOUND\\:1");
  ASSERT_TRUE(first.Reached);
  std::string process = "/proc/" + std::to_string(first.Started.Pid);
  std::vector<std::string> accesses;
  for (const std::string& descriptor : ListDirectory(process + "/fd")) {
    char target[4096];
    ssize_t size = readlink((process + "/fd/" + descriptor).c_str(), target, sizeof target - 1);
    if (size <= 0 || std::string(target, static_cast<std::size_t>(size)) != s.MailerDir + "/SETUP.FD") continue;
    std::string info = ReadWholeFile(process + "/fdinfo/" + descriptor);
    std::size_t flags = info.find("flags:");
    ASSERT_NE(flags, std::string::npos) << info;
    long mode = std::strtol(info.c_str() + flags + 6, nullptr, 8) & O_ACCMODE;
    accesses.push_back(mode == O_RDWR ? "read and write" : mode == O_RDONLY ? "read" : "write");
  }
  EXPECT_EQ(accesses, std::vector<std::string>{"read and write"});
  ASSERT_EQ(chmod((s.MailerDir + "/SETUP.FD").c_str(), 0444), 0);
  ProgramResult beside = s.Run();
  EXPECT_EQ(beside.ExitCode, 5);
  EXPECT_EQ(beside.Output, DosLines({"VASK 2.01", "", RuntimeErrorLine(5, Location::SetupOpen)}));
  EXPECT_EQ(beside.Errors.find("waiting"), std::string::npos) << beside.Errors;
  EXPECT_EQ(first.Release().ExitCode, 3);
  ProgramResult alone = s.Run();
  EXPECT_EQ(alone.ExitCode, beside.ExitCode);
  EXPECT_EQ(alone.Output, beside.Output);
  EXPECT_EQ(alone.Errors, beside.Errors);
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
// lock on every local file system: on btrfs the kernel lists locks under
// another device than stat gives, and a look at that list missed them.
TEST(RunsAtOnce, TheCheckSeesAHeldLockOnEveryLocalFileSystem) {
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
        << (*type ? type : "tmpfs") << "\n"
        << check.Output;
    // A station that shares only the inbound directory is told too.
    SecondStation other(s);
    other.WriteAll();
    check = RunProgram(VASK_STATION_BINARY, {"check"}, other.Environment, other.WorkingDirectory);
    EXPECT_NE(check.Output.find("A RUN OF VASK IS UNDER WAY on a station that shares this inbound directory"),
              std::string::npos)
        << (*type ? type : "tmpfs") << "\n"
        << check.Output;
    EXPECT_EQ(run.Release().ExitCode, 3);
  }
  if (!skipped.empty()) std::printf("not tried here (no mkfs or no loop mount): %s\n", skipped.c_str());
}
#endif

}  // namespace
