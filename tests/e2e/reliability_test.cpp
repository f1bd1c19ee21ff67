// What fails on every host: a file system that keeps no attributes, two
// runs at once, random stations. Whatever happens, every file stays in
// exactly one place, whole. What only a POSIX host has is in
// reliability_posix_test.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
  const char* said = "he inbound directory's file system cannot store attributes; every file there counts as new in every run";
  for (int session : {3, 4}) {
    Station s;
    if (session == 4) s.Passwords = {{{2, 345, 67, 0}, "PW", 1}};
    s.WriteAll();
    s.AddInbound("ONE.PKT", "1");
    s.AddInbound("TWO.PKT", "2");
    s.Environment["VASK_TEST_FAULT"] = "xattr:0:1";
    ProgramResult result = s.Run({"-Q"});
    EXPECT_EQ(result.ExitCode, session);
    EXPECT_EQ(result.Errors, std::string("VASK: t") + said + "\r\n");
    std::string log = s.Log();
    EXPECT_EQ(log.substr(log.size() - std::strlen(said) - 15), std::string(Stamped('!', "T")) + said + "\r\n");
    EXPECT_NE(result.Output.find("\r\nExit with Errorlevel " + std::to_string(session) + "\r\n"), std::string::npos);
    EXPECT_EQ(ListDirectory(s.Unprotected).size(), session == 3 ? 2u : 0u);
  }
}

// Two mailer lines ending together run VASK twice at once on one station.
TEST(TwoRunsAtOnce, LoseNothingAndOverwriteNoNotice) {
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

// Random stations with a fixed seed: the files before a run and after it
// are the same files by content; names may change, contents never.
TEST(Property, ARunNeverLosesOrChangesAFile) {
  std::mt19937 random(20261222);
  const std::vector<std::string> names = {"FOO.PKT", "foo.pkt", "FOO.PK1", "README", "README.001", "A.B.C",
                                          "0000FFFF.MO0", "LONGFILENAME.ZIP", "X", "Y.Z", "FOO.PK9", "FOO.P10"};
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
