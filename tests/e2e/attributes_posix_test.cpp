// What a run stores and reads of DOS attributes on a POSIX host: stores
// that fail or that the file system cannot keep, file systems that keep
// times in whole seconds, and attribute values written by other tools.
// Each case is run on a real station.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/held_run.h"
#include "support/station.h"

namespace {

using namespace std::chrono_literals;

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
  EXPECT_EQ(result.Errors,
            "VASK: 3 files left new for the next run: attributes not stored for 3 (no space is left for them)\r\n");
  EXPECT_EQ(
      s.Log(),
      DosLines(
          {"----------  VASK ", Stamped('-', "2:345/67.0  password protected session "),
           Stamped('!',
                   "3 files left new for the next run: attributes not stored for 3 (no space is left for them)")}));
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
  EXPECT_EQ(result.Errors,
            "VASK: 1 file left new for the next run: attributes not stored for 1 (no space is left for them)\r\n");
  EXPECT_EQ(AttributeOf(mount + "/FULL.PKT"), 0x20);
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
  EXPECT_NE(s.Log().find(Stamped('!', "The inbound directory's file system cannot store attributes")),
            std::string::npos);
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
    int64_t Modified;  // seconds from now, in whole seconds
    uint8_t After;
  };
  // Seconds from now to a date: the year 2400, and 1900.
  const int64_t now = time(nullptr);
  const Case cases[] = {
      {"AHEAD.PKT", 5, 0x00},                  // the clock well behind the file's time
      {"FAR.PKT", 3600 * 3, 0x00},             // a zone ahead of ours
      {"JUST.PKT", 0, 0x20},                   // within the step ahead: no wait ends it
      {"BEHIND.PKT", -5, 0x00},                // and the clock ahead of it
      {"Y2400.PKT", 13569465600 - now, 0x00},  // centuries ahead (where the file system keeps it)
      {"Y1900.PKT", -2208988800 - now, 0x00},  // and behind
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
      if (c.Modified)
        SetModified(s.Inbound + "/" + c.Name, c.Modified);
      else
        DateJustAheadOfTheClock(s.Inbound + "/" + c.Name);
    }
    // Written just now, as the mailer's last file before it ended: on
    // whole seconds, within the step of the clock.
    s.AddInbound("LAST.PKT", "mail");
    ProgramResult result = s.Run();
    // JUST.PKT stays within the step ahead only while the run starts
    // within a second of its time being set: on a loaded machine, again.
    if (std::chrono::steady_clock::now() - began > 3000ms && attempt < 5) continue;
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

// The files the mailer wrote last, at the very start of a second on a file
// system that keeps whole seconds: the run waits out the step, and past
// its edge, so that each is stored as old after the wait, in every round.
TEST(WholeSeconds, FilesWrittenAtTheStartOfASecondAreStoredOldAfterTheWait) {
  TempDir work;
  std::string mount;
  if (!MountExt4(work, "-I 128", mount)) GTEST_SKIP() << "cannot mount a loop ext4 file system here";
  Unmount unmount{mount};
  for (int round = 1; round <= 3; ++round) {
    Station s;
    Protect(s);
    s.Inbound = mount + "/round" + std::to_string(round);
    MakeDirectory(s.Inbound);
    s.Setup.InboundDir = s.Inbound + "/";
    s.WriteAll();
    WaitForTheNextSecond();
    for (int i = 0; i < 5; ++i) s.AddInbound("LAST" + std::to_string(i) + ".PKT", "mail");
    ProgramResult result = s.Run();
    EXPECT_EQ(result.ExitCode, 4);
    EXPECT_EQ(result.Errors, "") << "round " << round;
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(AttributeOf(s.Inbound + "/LAST" + std::to_string(i) + ".PKT"), 0x00) << "round " << round;
    EXPECT_NE(s.Log().find(" seconds for the files written last to settle"), std::string::npos) << s.Log();
  }
}

// A file dated a few seconds ahead of the clock is stored as old: a write
// now gives it the present time. Once the clock has come to its time, a
// rewrite of the same size in that very second keeps the time, on a file
// system that keeps whole seconds: the file counts as new then, and a run
// after the time has passed stores it as old again.
TEST(WholeSeconds, AStampForATimeAheadVouchesOnlyUntilTheClockComesNearIt) {
  TempDir work;
  std::string mount;
  if (!MountExt4(work, "-I 128", mount)) GTEST_SKIP() << "cannot mount a loop ext4 file system here";
  Unmount unmount{mount};
  Station s;
  Protect(s);
  s.Inbound = mount + "/inbound";
  MakeDirectory(s.Inbound);
  s.Setup.InboundDir = s.Inbound + "/";
  s.WriteAll();
  const std::string ahead = s.Inbound + "/AHEAD.PKT", kept = s.Inbound + "/KEPT.PKT";
  WaitForTheNextSecond();
  s.AddInbound("AHEAD.PKT", "mail");
  s.AddInbound("KEPT.PKT", "mail");
  SetModified(ahead, 3);
  SetModified(kept, 3);
  struct stat facts {};
  ASSERT_EQ(stat(ahead.c_str(), &facts), 0);
  const time_t dated = facts.st_mtim.tv_sec;
  EXPECT_EQ(s.Run().ExitCode, 4);
  EXPECT_EQ(AttributeOf(ahead), 0x00);
  EXPECT_EQ(AttributeOf(kept), 0x00);
  // The clock comes to the file's time; a rewrite in that second keeps it.
  while (time(nullptr) < dated) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(WriteWholeFile(ahead, std::string("MAIL")));
  ASSERT_EQ(stat(ahead.c_str(), &facts), 0);
  if (facts.st_mtim.tv_sec != dated) GTEST_SKIP() << "the rewrite came in a later second on a loaded machine";
  EXPECT_EQ(AttributeOf(ahead), 0x20);
  // The untouched one still vouches.
  EXPECT_EQ(AttributeOf(kept), 0x00);
  // Once the time has passed by a step, a run stores it as old again.
  while (time(nullptr) < dated + 3) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(s.Run().ExitCode, 4);
  EXPECT_EQ(AttributeOf(ahead), 0x00);
  EXPECT_EQ(AttributeOf(kept), 0x00);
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

}  // namespace
