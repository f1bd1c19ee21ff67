// What fails under a run, and random stations: a file system that keeps
// no attributes on every host; a full disk, another file system and an
// immutable directory where a POSIX host has them. Whatever happens,
// every file stays in exactly one place, whole. What remote systems send
// that only a POSIX host has is in reliability_posix_test.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "support/station.h"

namespace {

// Said once a run, in the log too, whether or not anything is left to
// clear: an unprotected run that moves every file says it as well.
TEST(Faults, AFileSystemWithoutExtendedAttributesIsSaidOnceInEveryRun) {
  if (!CompatibilityLayer().empty())
    GTEST_SKIP() << "under " << CompatibilityLayer() << " the note on wine says it (WindowsStation tests)";
  const char* said =
      "he inbound directory's file system cannot store attributes; every file there counts as new in every run";
  for (int session : {3, 4}) {
    Station s;
    if (session == 4) s.Passwords = {{{2, 345, 67, 0}, "PW", 1}};
    s.WriteAll();
    s.AddInbound("ONE.PKT", "1");
    s.AddInbound("TWO.PKT", "2");
    s.Environment["VASK_TEST_FAULT"] = "noattributes:0:1";
    ProgramResult result = s.Run({"-Q"});
    EXPECT_EQ(result.ExitCode, session);
    EXPECT_EQ(result.Errors, std::string("VASK: t") + said + "\r\n");
    std::string log = s.Log();
    EXPECT_EQ(log.substr(log.size() - std::strlen(said) - 15), std::string(Stamped('!', "T")) + said + "\r\n");
    EXPECT_NE(result.Output.find("\r\nExit with Errorlevel " + std::to_string(session) + "\r\n"), std::string::npos);
    EXPECT_EQ(ListDirectory(s.Unprotected).size(), session == 3 ? 2u : 0u);
  }
}

#ifndef _WIN32
// Faults only a POSIX host has: a file size limit as a full disk, a
// target on another file system (/dev/shm), an immutable directory.
TEST(Faults, ADiskThatFillsWhileTheNoticeIsWrittenStopsBeforeTheMover) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  ProgramResult result = s.RunOnSmallDisk(200);
  EXPECT_EQ(result.ExitCode, 101);
  EXPECT_NE(result.Output.find("unprotected session \r\n" + RuntimeErrorLine(101, Location::NoticeClose) + "\r\n"),
            std::string::npos)
      << result.Output;
  // Standard error says why, though the notice is gone.
  EXPECT_EQ(result.Errors,
            "VASK: cannot close 1.MSG (" + s.Netmail + "/1.MSG): File too large (vask-station check tells more)\r\n");
  // The notice cut short is removed; nothing else is.
  EXPECT_EQ(ListDirectory(s.Netmail), std::vector<std::string>{});
  EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"NEW.PKT"});
  EXPECT_EQ(s.Log(), DosLines({"----------  VASK ", Stamped('-', "2:345/67.0  unprotected session ")}));
}

TEST(Faults, ADiskThatFillsWhileTheLogIsWrittenMovesNothingAfterwards) {
  Station s;
  s.ConfigLines.push_back("2:345/67");
  s.WriteAll();
  std::string earlier = std::string(998, 'e') + "\r\n";
  ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/VASK.LOG", earlier));
  for (int i = 0; i < 12; ++i) s.AddInbound("FILE" + std::to_string(i) + ".PKT", "file " + std::to_string(i));
  std::multiset<std::string> before = StationContents(s);
  ProgramResult result = s.RunOnSmallDisk(1100);
  EXPECT_EQ(result.ExitCode, 101);
  EXPECT_EQ(StationContents(s), before);
  std::string log = s.Log();
  ASSERT_GE(log.size(), earlier.size());
  EXPECT_EQ(log.substr(0, earlier.size()), earlier);
  EXPECT_EQ(log.substr(earlier.size(), 19), "----------  VASK \r\n");
  EXPECT_EQ(result.Errors, "VASK: cannot write to VASK.LOG (" + s.MailerDir +
                               "/VASK.LOG): File too large (vask-station check tells more)\r\n");
  // The console's last "Moving" line names the file whose log line failed:
  // it and every file after it stay in the inbound directory.
  std::size_t moving = 0;
  for (std::size_t at = 0; (at = result.Output.find("Moving ", at)) != std::string::npos; ++at) ++moving;
  EXPECT_EQ(ListDirectory(s.Twit).size() + 1, moving);
  EXPECT_EQ(ListDirectory(s.Inbound).size() + ListDirectory(s.Twit).size(), 12u);
}

TEST(Faults, ATargetOnAnotherFileSystemLeavesTheFilesReported) {
  if (access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm";
  char pattern[] = "/dev/shm/vt-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string other = pattern;
  Station s;
  s.ConfigLines[0] = other;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_NE(result.Output.find("Moving NEW.PKT\r\nCould not move NEW.PKT\r\n"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(s.Inbound + "/NEW.PKT"), "new");
  EXPECT_EQ(ListDirectory(other), std::vector<std::string>{});
  rmdir(other.c_str());
}

// chattr +i makes a directory read-only even for root.
TEST(Faults, AReadOnlyInboundDirectoryKeepsItsFiles) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  s.AddInbound("TWO.PKT", "two");
  std::string command = "chattr +i '" + s.Inbound + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "chattr +i is not available here";
  ProgramResult result = s.Run();
  std::system(("chattr -i '" + s.Inbound + "'").c_str());
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_NE(result.Output.find("Could not move NEW.PKT"), std::string::npos);
  EXPECT_NE(result.Output.find("Could not move TWO.PKT"), std::string::npos);
  EXPECT_EQ(ListDirectory(s.Inbound), (std::vector<std::string>{"NEW.PKT", "TWO.PKT"}));
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{});
}
#endif

// Random stations with a fixed seed: the files before a run and after it
// are the same files by content; names may change, contents never.
TEST(Property, ARunNeverLosesOrChangesAFile) {
  std::mt19937 random(20261222);
  const std::vector<std::string> names = {"FOO.PKT",    "foo.pkt", "FOO.PK1",      "README",
                                          "README.001", "A.B.C",   "0000FFFF.MO0", "LONGFILENAME.ZIP",
                                          "X",          "Y.Z",     "FOO.PK9",      "FOO.P10"};
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int round = 0; round < 40; ++round) {
    Station s;
    const NodeAddress remote{2, 345, static_cast<uint16_t>(60 + pick(4)), 0};
    s.InboundSession.Remote = remote;
    s.InboundSession.BytesReceived = pick(3) == 0 ? 50 : 5000;
    for (int i = 0; i < 3; ++i)
      if (pick(3) == 0) s.ConfigLines.push_back("2:345/" + std::to_string(60 + pick(4)));
    s.Passwords.clear();
    for (int i = 0; i < 3; ++i)
      s.Passwords.push_back({NodeAddress{2, 345, static_cast<uint16_t>(60 + pick(4)), 0}, pick(2) ? "PW" : "",
                             static_cast<uint8_t>(pick(2))});
    s.WriteAll();
    int serial = 0;
    for (const std::string& name : names) {
      std::string content = "round " + std::to_string(round) + " " + std::to_string(++serial);
      if (pick(2)) {
        std::optional<uint8_t> attr;
        switch (pick(5)) {
          case 0: attr = 0x00; break;
          case 1: attr = 0x20; break;
          case 2: attr = 0x21; break;
          case 3: attr = 0x02; break;
          default: break;
        }
        if (!FileExists(s.Inbound + "/" + name)) s.AddInbound(name, "in " + content, attr);
      }
      if (pick(3) == 0) {
        ASSERT_TRUE(WriteWholeFile((pick(2) ? s.Unprotected : s.Twit) + "/" + name, "target " + content));
      }
    }
    std::multiset<std::string> before = StationContents(s);
    ProgramResult result = s.Run();
    EXPECT_TRUE(result.ExitCode >= 1 && result.ExitCode <= 4) << result.Output;
    EXPECT_EQ(StationContents(s), before) << "round " << round;
  }
}

}  // namespace
