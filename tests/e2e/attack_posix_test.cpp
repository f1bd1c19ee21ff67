// What an attack on the built program found: attributes that cannot be
// stored, entries swapped while a run works, closed standard streams,
// strange working directories, attribute values written by other tools,
// writers racing the runs, a target that is the inbound directory, a full
// disk under the notice, killed runs, and file systems without a rename
// that never replaces. Each case is run on a real station.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "platform/files.h"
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

// A run held at a chosen call, for the test to change the station while
// it waits there.
struct HeldRun {
  HeldRun(Station& s, const std::string& rule) : Base(s.Root / "pause") {
    s.Environment["VASK_TEST_PAUSE"] = rule;
    s.Environment["VASK_TEST_PAUSE_FILE"] = Base;
    Started = s.Start();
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

bool WaitForText(const std::string& path, const std::string& text) {
  for (int i = 0; i < 3000; ++i) {
    if (ReadWholeFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The session's node has a password: a run without a mover.
void Protect(Station& s) { s.Passwords = {{{2, 345, 67, 0}, "PW", 1}}; }

TEST(StoringAttributes, EveryFailureIsReportedOnceWithItsReasonAndCount) {
  Station s;
  Protect(s);
  s.WriteAll();
  s.AddInbound("ONE.PKT", "1");
  s.AddInbound("TWO.PKT", "2");
  s.AddInbound("OLD.PKT", "old", 0x00);
  // A disk whose attribute space is used up: every store fails with 101.
  s.Environment["VASK_TEST_FAULT"] = "setattr@.PKT:0:101";
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 4);
  EXPECT_EQ(result.Errors, "VASK: 3 files left new for the next run: attributes not stored for 3 (no space is left for them)\r\n");
  EXPECT_EQ(s.Log(), DosLines({"----------  VASK ", Stamped('-', "2:345/67.0  password protected session "),
                               Stamped('!', "3 files left new for the next run: attributes not stored for 3 (no space is left for them)")}));
  EXPECT_EQ(StoredAttributes(s.Inbound + "/ONE.PKT"), std::nullopt);
}

TEST(StoringAttributes, AnOutboundRunReportsOnStandardErrorAndLeavesTheLogAlone) {
  Station s;
  s.OutboundSession.SessionTime.Hour = 10;
  s.WriteAll();
  s.AddInbound("ONE.PKT", "1");
  s.Environment["VASK_TEST_FAULT"] = "setattr:0:5";
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Errors, "VASK: 1 file left new for the next run: attributes not stored for 1 (access denied)\r\n");
  EXPECT_EQ(s.Log(), "<missing>");
}

// A small ext4 of its own on a loop device, made with the mkfs options
// given; false where none can be made (not root, no loop devices).
bool MountExt4(const TempDir& work, const std::string& options, std::string& mount) {
  std::string image = work / "ext4.img";
  mount = work / "mnt";
  MakeDirectory(mount);
  std::string make = "truncate -s 8M '" + image + "' && mkfs.ext4 -q -F " + options + " '" + image +
                     "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + mount + "' 2>/dev/null";
  return geteuid() == 0 && std::system(make.c_str()) == 0;
}

struct Unmount {
  std::string Path;
  ~Unmount() { umount2(Path.c_str(), MNT_DETACH); }
};

// A real ext4 whose attribute space for the file is used up by another
// tool's attributes gives ENOSPC: reported, and the file stays new.
TEST(StoringAttributes, AFileSystemOutOfAttributeSpaceIsReported) {
  TempDir work;
  std::string mount;
  if (!MountExt4(work, "", mount)) GTEST_SKIP() << "cannot mount a loop ext4 file system here";
  Unmount unmount{mount};
  Station s;
  Protect(s);
  s.Inbound = mount;
  s.Setup.InboundDir = mount + "/";
  s.WriteAll();
  s.AddInbound("FULL.PKT", "full");
  std::string value(3, 'x');
  for (int i = 0; i < 10000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "user.p%08d", i);
    if (setxattr((mount + "/FULL.PKT").c_str(), name, value.data(), value.size(), 0) != 0) break;
  }
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 4);
  EXPECT_EQ(result.Errors, "VASK: 1 file left new for the next run: attributes not stored for 1 (no space is left for them)\r\n");
  EXPECT_EQ(AttributeOf(mount + "/FULL.PKT"), 0x20);
}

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

// ramfs keeps no extended attributes at all, as exFAT and FAT mounts do
// not: a run that moves every file still says so.
TEST(StoringAttributes, AFileSystemWithoutAttributesIsSaidInARunThatMovesEverything) {
  TempDir work;
  std::string mount = work / "ramfs";
  MakeDirectory(mount);
  if (geteuid() != 0 || std::system(("mount -t ramfs ramfs '" + mount + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "cannot mount ramfs here";
  Unmount unmount{mount};
  Station s;
  s.Inbound = mount + "/inbound";
  s.Unprotected = mount + "/unprot";
  for (const std::string& directory : {s.Inbound, s.Unprotected}) MakeDirectory(directory);
  s.Setup.InboundDir = s.Inbound + "/";
  s.ConfigLines[0] = s.Unprotected;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  ProgramResult result = s.Run({"-Q"});
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
  EXPECT_EQ(result.Errors,
            "VASK: the inbound directory's file system cannot store attributes; every file there counts as new in "
            "every run\r\n");
  EXPECT_NE(s.Log().find(Stamped('!', "The inbound directory's file system cannot store attributes")), std::string::npos);
}

// Sets a file's modification time seconds from now.
void SetModified(const std::string& path, int seconds) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct timespec times[2] = {{0, UTIME_OMIT}, {now.tv_sec + seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Waits for the next second to begin, so that what follows happens within
// one second.
void WaitForTheNextSecond() {
  time_t now = time(nullptr);
  while (time(nullptr) == now) std::this_thread::sleep_for(1ms);
}

// On a file system that keeps whole seconds (ext4 with 128-byte inodes, as
// ext3), a change within the second of an entry's last change leaves its
// inode, size and times as they were. The old files here were last
// stored in the second the run starts in, so no reading of them can vouch
// for them: the closing pass leaves them as they are, and every change
// made meanwhile, hidden arrivals too, is moved by the next run.
TEST(WholeSeconds, ChangesInTheSecondOfTheLastStoreAreNeverCleared) {
  TempDir work;
  std::string mount;
  if (!MountExt4(work, "-I 128", mount)) GTEST_SKIP() << "cannot mount a loop ext4 file system here";
  Unmount unmount{mount};
  const char* old[] = {"REWRITE.PKT", "UNMARKED.PKT", "MARKED.PKT", "STAMPED.PKT", "REPLACED.PKT", "KEPT.PKT"};
  for (int attempt = 1;; ++attempt) {
    Station s;
    s.Inbound = mount + "/try" + std::to_string(attempt);
    s.Unprotected = s.Inbound + "-unprot";
    for (const std::string& directory : {s.Inbound, s.Unprotected}) MakeDirectory(directory);
    s.Setup.InboundDir = s.Inbound + "/";
    s.ConfigLines[0] = s.Unprotected;
    s.WriteAll();
    WaitForTheNextSecond();
    time_t second = time(nullptr);
    for (const char* name : old) {
      std::string path = s.Inbound + "/" + name;
      ASSERT_TRUE(WriteWholeFile(path, std::string("old mail")));
      // Received long ago; its attributes stored in this very second.
      SetModified(path, -10);
      ASSERT_TRUE(StoreClearedAttributes(path));
    }
    struct stat facts {};
    ASSERT_EQ(stat((s.Inbound + "/KEPT.PKT").c_str(), &facts), 0);
    ASSERT_EQ(facts.st_ctim.tv_nsec, 0) << "the file system keeps finer times than seconds";
    s.AddInbound("NEW.PKT", "new");
    HeldRun run(s, "search@TRY" + std::to_string(attempt) + "\\:2");
    ASSERT_TRUE(run.Reached);
    std::string at = s.Inbound + "/";
    ASSERT_TRUE(WriteWholeFile(at + "REWRITE.PKT", std::string("new mail")));
    ASSERT_EQ(removexattr((at + "UNMARKED.PKT").c_str(), "user.DOSATTRIB"), 0);
    ASSERT_EQ(setxattr((at + "MARKED.PKT").c_str(), "user.DOSATTRIB", "0x20", 4, 0), 0);
    ASSERT_EQ(setxattr((at + "STAMPED.PKT").c_str(), "user.vask.stamp", "0.000000000 0", 13, 0), 0);
    ASSERT_EQ(unlink((at + "REPLACED.PKT").c_str()), 0);
    ASSERT_TRUE(WriteWholeFile(at + "REPLACED.PKT", std::string("new mail")));
    // A writer that gives its file a dot name until it is whole.
    ASSERT_TRUE(WriteWholeFile(at + ".ARRIVING", std::string("new mail")));
    ProgramResult result = run.Release();
    // The fault shows only when everything happened within one second.
    if (time(nullptr) != second && attempt < 5) continue;
    ASSERT_EQ(time(nullptr), second) << "the second changed before the run ended, five times";
    EXPECT_EQ(result.ExitCode, 3);
    EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
    ASSERT_EQ(rename((at + ".ARRIVING").c_str(), (at + "ARRIVED.PKT").c_str()), 0);
    s.Environment.erase("VASK_TEST_PAUSE");
    EXPECT_EQ(s.Run().ExitCode, 3);
    EXPECT_EQ(ListDirectory(s.Unprotected),
              (std::vector<std::string>{"ARRIVED.PKT", "MARKED.PKT", "NEW.PKT", "REPLACED.PKT", "REWRITE.PKT",
                                        "STAMPED.PKT", "UNMARKED.PKT"}));
    EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"KEPT.PKT"});
    EXPECT_EQ(AttributeOf(at + "KEPT.PKT"), 0x00);
    break;
  }
}

// No stamp is stored that a later write could leave as it is: a file whose
// modification time lies within a step of its file system's times of the
// moment of storing, before or after it, stays new. The run waits out that
// step (at most two seconds) for the files the mailer wrote last, so that
// they are stored as old all the same; a time well ahead of the clock (a
// sender's clock or zone ahead of ours) vouches as well as one behind it,
// since a write now gives the present time. Only a file dated just ahead
// stays new, and the run says so.
TEST(WholeSeconds, NoStampIsStoredThatALaterWriteCouldLeaveAsItIs) {
  struct Case {
    const char* Name;
    int Modified;  // seconds from now, in whole seconds
    uint8_t After;
  };
  const Case cases[] = {
      {"AHEAD.PKT", 5, 0x00},       // the clock well behind the file's time
      {"FAR.PKT", 3600 * 3, 0x00},  // a zone ahead of ours
      {"JUST.PKT", 1, 0x20},        // within the step ahead: no wait ends it
      {"BEHIND.PKT", -5, 0x00},     // and the clock ahead of it
  };
  TempDir work;
  std::string mount;
  bool wholeSeconds = MountExt4(work, "-I 128", mount);
  Unmount unmount{wholeSeconds ? mount : std::string()};
  for (int attempt = 1, round = 0; round < 2; ++attempt) {
    bool onWholeSeconds = round == 1;
    if (onWholeSeconds && !wholeSeconds) GTEST_SKIP() << "cannot mount a loop ext4 file system here";
    Station s;
    Protect(s);
    if (onWholeSeconds) {
      s.Inbound = mount + "/protected" + std::to_string(attempt);
      MakeDirectory(s.Inbound);
      s.Setup.InboundDir = s.Inbound + "/";
    }
    s.WriteAll();
    auto began = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
      s.AddInbound(c.Name, "mail");
      SetModified(s.Inbound + "/" + c.Name, c.Modified);
    }
    // Written just now, as the mailer's last file before it ended: on
    // whole seconds, within the step of the clock.
    s.AddInbound("LAST.PKT", "mail");
    ProgramResult result = s.Run();
    // JUST.PKT is within the step only while the run starts within a
    // second of its time being set: on a loaded machine, try again.
    if (std::chrono::steady_clock::now() - began > 2800ms && attempt < 5) continue;
    ++round;
    EXPECT_EQ(result.ExitCode, 4);
    for (const Case& c : cases) EXPECT_EQ(AttributeOf(s.Inbound + "/" + c.Name), c.After) << c.Name << onWholeSeconds;
    EXPECT_EQ(AttributeOf(s.Inbound + "/LAST.PKT"), 0x00) << onWholeSeconds;
    EXPECT_EQ(result.Errors, "VASK: 1 file left new for the next run: 1 written too recently to be stored as old\r\n");
    // The wait shows in the log only where it was more than a moment.
    bool waited = s.Log().find("seconds for the files written last to settle") != std::string::npos;
    EXPECT_EQ(waited, true) << s.Log();
    // A rewrite of the same size in the same second shows.
    ASSERT_TRUE(WriteWholeFile(s.Inbound + "/LAST.PKT", std::string("MAIL")));
    EXPECT_EQ(AttributeOf(s.Inbound + "/LAST.PKT"), 0x20);
  }
}

// An entry that is a file when the pass reads it and a link when its
// attributes are set never passes the change to what the link points to.
TEST(SwappedEntries, ALinkSwappedInDuringThePassIsNotFollowed) {
  Station s;
  Protect(s);
  s.WriteAll();
  std::string outside = s.Root / "outside";
  MakeDirectory(outside);
  ASSERT_TRUE(WriteWholeFile(outside + "/secret", std::string("outside file")));
  SetFileMode(outside + "/secret", 0440);
  s.AddInbound("SWAP.PKT", "swapped away");
  HeldRun run(s, "setattr@SWAP.PKT:1");
  ASSERT_TRUE(run.Reached);
  ASSERT_EQ(unlink((s.Inbound + "/SWAP.PKT").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/secret").c_str(), (s.Inbound + "/SWAP.PKT").c_str()), 0);
  ProgramResult result = run.Release();
  EXPECT_EQ(result.ExitCode, 4);
  struct stat facts {};
  ASSERT_EQ(stat((outside + "/secret").c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 07777, 0440u);
  EXPECT_EQ(ExtendedAttribute(outside + "/secret", "user.DOSATTRIB"), "<none>");
  EXPECT_EQ(ExtendedAttribute(outside + "/secret", "user.vask.stamp"), "<none>");
}

// Nor is a file put in the place of the one the pass read: it is another
// file, which arrived after the pass looked.
TEST(SwappedEntries, AFileReplacedDuringThePassStaysNew) {
  Station s;
  Protect(s);
  s.WriteAll();
  s.AddInbound("SWAP.PKT", "read by the pass");
  HeldRun run(s, "setattr@SWAP.PKT:1");
  ASSERT_TRUE(run.Reached);
  ASSERT_TRUE(WriteWholeFile(s.Root / "NEWER", std::string("arrived later")));
  ASSERT_EQ(rename((s.Root / "NEWER").c_str(), (s.Inbound + "/SWAP.PKT").c_str()), 0);
  EXPECT_EQ(run.Release().ExitCode, 4);
  EXPECT_EQ(AttributeOf(s.Inbound + "/SWAP.PKT"), 0x20);
}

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
    EXPECT_EQ(s.Log(), DosLines({"----------  VASK ", Stamped('-', "2:345/67.0  password protected session "),
                                 Stamped('!', "1 file left new for the next run: attributes not stored for 1 (no space is left for them)")}))
        << closed.size();
  }
}

TEST(StandardStreams, AClosedOutputEndsTheRunBeforeAnyFileIsOpened) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  ProgramResult result = FinishProgram(StartProgram(VASK_TEST_BINARY, {}, s.Environment, s.WorkingDirectory, 0, {1}));
  EXPECT_EQ(result.ExitCode, 6);
  EXPECT_EQ(result.Errors, "VASK: cannot write to standard output: Bad file descriptor (vask-station check tells more)\r\n");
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

// Attribute values written by other tools are read whole, whatever their
// length; a stamp that is not of the stored form differs.
TEST(AttributeValues, LongValuesAreReadWhole) {
  Station s;
  s.WriteAll();
  struct Case {
    const char* Name;
    std::string Stored;
    std::string Stamp;
    bool Moves;
  };
  std::string samba = std::string("0x0", 3) + '\0' + std::string("\x04\x00\x04\x00", 4) + std::string(200, '\x01');
  const Case cases[] = {
      {"PADDED.PKT", "0x0" + std::string(300, ' '), "", false},
      {"SAMBA.PKT", samba, "", false},
      {"STAMPED.PKT", "0x0", std::string(200, '9'), true},
  };
  for (const Case& c : cases) {
    std::string path = s.Inbound + "/" + c.Name;
    ASSERT_TRUE(WriteWholeFile(path, std::string(c.Name)));
    ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", c.Stored.data(), c.Stored.size(), 0), 0);
    if (!c.Stamp.empty()) {
      ASSERT_EQ(setxattr(path.c_str(), "user.vask.stamp", c.Stamp.data(), c.Stamp.size(), 0), 0);
    }
  }
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 3);
  for (const Case& c : cases) EXPECT_EQ(FileExists(s.Unprotected + "/" + c.Name), c.Moves) << c.Name;
}

// A file that arrives, or an old one written to, after the mover's pass
// looked at the inbound directory is left new: the next run moves it.
TEST(RunsAndWriters, FilesWrittenBetweenThePassesStayNew) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  s.AddInbound("OLD.PKT", "old");
  ASSERT_TRUE(StoreClearedAttributes(s.Inbound + "/OLD.PKT"));
  s.AddInbound("OLDER.PKT", "older");
  ASSERT_TRUE(StoreClearedAttributes(s.Inbound + "/OLDER.PKT"));
  // Held where the clearing pass begins, after the mover's pass.
  HeldRun run(s, "search@INBOUND\\:2");
  ASSERT_TRUE(run.Reached);
  ASSERT_TRUE(WriteWholeFile(s.Inbound + "/LATE.PKT", std::string("arrived during the run")));
  ASSERT_TRUE(AppendToFile(s.Inbound + "/OLD.PKT", Bytes{'+'}));
  ProgramResult result = run.Release();
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
  EXPECT_EQ(AttributeOf(s.Inbound + "/LATE.PKT"), 0x20);
  EXPECT_EQ(AttributeOf(s.Inbound + "/OLD.PKT"), 0x20);
  EXPECT_EQ(AttributeOf(s.Inbound + "/OLDER.PKT"), 0x00);
  // The next unprotected session takes them.
  s.Environment.erase("VASK_TEST_PAUSE");
  EXPECT_EQ(s.Run().ExitCode, 3);
  EXPECT_EQ(ListDirectory(s.Unprotected), (std::vector<std::string>{"LATE.PKT", "NEW.PKT", "OLD.PKT"}));
}

// The clearing pass takes what the mover's pass read of an unchanged file
// without reading it again: a file whose attributes another program
// stores between the passes, or that is written, is read anew and stays
// as that program left it, to be moved by the next run.
TEST(RunsAndWriters, AttributesStoredBetweenThePassesAreSeen) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  for (const char* name : {"MARKED.PKT", "WRITTEN.PKT", "OLD.PKT"}) {
    s.AddInbound(name, "old");
    ASSERT_TRUE(StoreClearedAttributes(s.Inbound + "/" + name));
  }
  // Settled well before the run, as old files are.
  std::this_thread::sleep_for(50ms);
  HeldRun run(s, "search@INBOUND\\:2");
  ASSERT_TRUE(run.Reached);
  ASSERT_EQ(setxattr((s.Inbound + "/MARKED.PKT").c_str(), "user.DOSATTRIB", "0x20", 4, 0), 0);
  ASSERT_TRUE(WriteWholeFile(s.Inbound + "/WRITTEN.PKT", std::string("new")));
  EXPECT_EQ(run.Release().ExitCode, 3);
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
  EXPECT_EQ(AttributeOf(s.Inbound + "/MARKED.PKT"), 0x20);
  EXPECT_EQ(AttributeOf(s.Inbound + "/WRITTEN.PKT"), 0x20);
  EXPECT_EQ(AttributeOf(s.Inbound + "/OLD.PKT"), 0x00);
  s.Environment.erase("VASK_TEST_PAUSE");
  EXPECT_EQ(s.Run().ExitCode, 3);
  EXPECT_EQ(ListDirectory(s.Unprotected), (std::vector<std::string>{"MARKED.PKT", "NEW.PKT", "WRITTEN.PKT"}));
}

// A second mailer line receives while runs follow each other: no file that
// arrived after a run's first look is ever cleared without being moved.
TEST(RunsAndWriters, AWriterRacingTheRunsLosesNoNewFile) {
  Station s;
  s.WriteAll();
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      std::string name = s.Inbound + "/W" + std::to_string(i) + ".PKT";
      WriteWholeFile(name, "file " + std::to_string(i));
      // Append to an earlier file while it is still in the inbound directory.
      std::ofstream earlier(s.Inbound + "/W" + std::to_string(i / 2) + ".PKT", std::ios::app);
      if (earlier) earlier << '+';
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  for (int run = 0; run < 25; ++run) EXPECT_EQ(s.Run().ExitCode, 3);
  stop = true;
  writer.join();
  // Whatever is left arrived or was written after the last run's look.
  for (const std::string& name : ListDirectory(s.Inbound))
    EXPECT_EQ(AttributeOf(s.Inbound + "/" + name), 0x20) << name;
}

TEST(Targets, TheInboundDirectoryThroughALinkIsNoPlaceToMoveTo) {
  Station s;
  std::string link = s.Root / "elsewhere";
  ASSERT_EQ(symlink(s.Inbound.c_str(), link.c_str()), 0);
  s.ConfigLines[0] = link;
  s.WriteAll();
  s.AddInbound("FOO.PKT", "foo");
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_NE(result.Output.find("Moving FOO.PKT\r\nCould not move FOO.PKT\r\n"), std::string::npos);
  EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"FOO.PKT"});
  EXPECT_EQ(AttributeOf(s.Inbound + "/FOO.PKT"), 0x20);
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
    EXPECT_EQ(s.Log(), c.Kept + DosLines({"----------  VASK ", Stamped('-', "2:345/67.0 "), Stamped('-', "only 5 bytes received")}))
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

// A file system that refuses a rename without replacing: a hard link and
// an unlink; one that refuses hard links too: the name is checked free and
// the file renamed. Either way nothing is replaced.
TEST(Renaming, WithoutARenameThatNeverReplacesNothingIsReplaced) {
  for (bool links : {true, false}) {
    Station s;
    s.WriteAll();
    s.AddInbound("FOO.PKT", "new foo");
    s.AddInbound("BAR.PKT", "new bar");
    ASSERT_TRUE(WriteWholeFile(s.Unprotected + "/FOO.PKT", std::string("kept")));
    s.Environment["LD_PRELOAD"] = VASK_RENAME_SHIM;
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    s.Environment["ASAN_OPTIONS"] = std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0";
    if (!links) s.Environment["VASK_SHIM_NO_LINKS"] = "1";
    ProgramResult result = s.Run();
    EXPECT_EQ(result.ExitCode, 3) << result.Output;
    EXPECT_EQ(result.Output.find("Could not move"), std::string::npos) << links;
    EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{}) << links;
    EXPECT_EQ(ListDirectory(s.Unprotected), (std::vector<std::string>{"BAR.PKT", "FOO.PK1", "FOO.PKT"})) << links;
    EXPECT_EQ(ReadWholeFile(s.Unprotected + "/FOO.PKT"), "kept");
    EXPECT_EQ(ReadWholeFile(s.Unprotected + "/FOO.PK1"), "new foo");
  }
}

}  // namespace
