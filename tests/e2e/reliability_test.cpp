// What remote systems send and what fails: hostile names, full disks,
// other file systems, read-only directories, two runs at once. Whatever
// happens, every file stays in exactly one place, whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/xattr.h>
#endif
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

#ifndef _WIN32  // for the hostile names, which only a POSIX host can hold
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}
#endif

// Every file's content, by where it lies in the station's directories.
std::multiset<std::string> AllContents(const Station& s, const std::vector<std::string>& extra = {}) {
  std::multiset<std::string> contents;
  std::vector<std::string> dirs = {s.Inbound, s.Unprotected, s.Twit};
  dirs.insert(dirs.end(), extra.begin(), extra.end());
  for (const std::string& dir : dirs)
    for (const std::string& name : ListDirectory(dir)) {
      struct stat facts {};
      std::string path = dir + "/" + name;
#ifdef _WIN32
      if (stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode)) contents.insert(ReadWholeFile(path));
#else
      if (lstat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode)) contents.insert(ReadWholeFile(path));
#endif
    }
  return contents;
}

#ifndef _WIN32
std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) end = log.size();
    lines.push_back(log.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// A log line begins with the header or a stamp; a name holding a line end
// must never make one of its own.
void ExpectNoForgedLogLines(const std::string& log) {
  for (const std::string& line : LogLines(log)) {
    bool header = line == "----------  VASK ";
    bool stamped = line.size() >= 12 && (line[0] == '-' || line[0] == '!') && line[1] == ' ' && line[4] == ':' &&
                   line[7] == ':' && line.substr(10, 2) == "  ";
    EXPECT_TRUE(header || stamped) << testing::PrintToString(line);
  }
}
#endif

#ifndef _WIN32  // symbolic links, FIFOs and extended attributes
TEST(HostileNames, AreLeftWhereTheyAreOrMovedWhole) {
  Station s;
  s.WriteAll();
  std::string outside = s.Root / "outside";
  MakeDirectory(outside);
  ASSERT_TRUE(WriteWholeFile(outside + "/secret", std::string("outside file")));
  SetFileMode(outside + "/secret", 0640);
  for (const std::string& name : {std::string("back\\slash"), std::string("co:lon"), std::string("cr\rname"),
                                  std::string("lf\nFORGED"), std::string("a..b"), std::string("foo.pkt"),
                                  std::string("FOO.PKT"), std::string(200, 'L')})
    s.AddInbound(name, "content of " + name);
  ASSERT_EQ(symlink((outside + "/secret").c_str(), (s.Inbound + "/LINK.PKT").c_str()), 0);
  MakeDirectory(s.Inbound + "/DIR.PKT");
  ASSERT_EQ(mkfifo((s.Inbound + "/FIFO.PKT").c_str(), 0644), 0);
  std::multiset<std::string> before = AllContents(s, {outside});

  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 3);
  ExpectNoForgedLogLines(s.Log());
  EXPECT_EQ(AllContents(s, {outside}), before);
  // Names a DOS path could not carry are not touched at all.
  for (const char* name : {"back\\slash", "co:lon", "cr\rname", "lf\nFORGED"}) {
    EXPECT_TRUE(FileExists(s.Inbound + "/" + name)) << name;
    EXPECT_EQ(StoredAttributes(s.Inbound + "/" + name), std::nullopt) << name;
  }
  EXPECT_EQ(result.Output.find("FORGED"), std::string::npos);
  // A name too long for a DOS path is never cut into another: it stays.
  EXPECT_TRUE(FileExists(s.Inbound + "/" + std::string(200, 'L')));
  EXPECT_NE(result.Output.find("Could not move " + std::string(200, 'L')), std::string::npos);
  // Names that differ only in case both arrive, one under a numbered name.
  std::vector<std::string> arrived = ListDirectory(s.Unprotected);
  EXPECT_EQ(std::count_if(arrived.begin(), arrived.end(), [](const std::string& n) { return EqualsIgnoringCase(n, "FOO.PKT") || EqualsIgnoringCase(n, "FOO.PK1"); }), 2);
  EXPECT_TRUE(FileExists(s.Unprotected + "/a..b"));
  // The link moved as a link; the file it points to is as it was.
  struct stat facts {};
  ASSERT_EQ(lstat((s.Unprotected + "/LINK.PKT").c_str(), &facts), 0);
  EXPECT_TRUE(S_ISLNK(facts.st_mode));
  ASSERT_EQ(stat((outside + "/secret").c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 07777, 0640u);
  EXPECT_EQ(StoredAttributes(outside + "/secret"), std::nullopt);
  EXPECT_EQ(ListDirectory(outside), std::vector<std::string>{"secret"});
  // A directory and a FIFO named like files are left alone.
  ASSERT_EQ(lstat((s.Inbound + "/DIR.PKT").c_str(), &facts), 0);
  EXPECT_TRUE(S_ISDIR(facts.st_mode));
  ASSERT_EQ(lstat((s.Inbound + "/FIFO.PKT").c_str(), &facts), 0);
  EXPECT_TRUE(S_ISFIFO(facts.st_mode));
}
#endif

#ifndef _WIN32  // symbolic links, FIFOs and extended attributes
TEST(HostileNames, AttributesAreNeverSetThroughALink) {
  Station s;
  s.Passwords = {{{2, 345, 67, 0}, "PW", 1}};
  s.WriteAll();
  std::string outside = s.Root / "outside";
  MakeDirectory(outside);
  ASSERT_TRUE(WriteWholeFile(outside + "/secret", std::string("outside file")));
  SetFileMode(outside + "/secret", 0440);
  ASSERT_EQ(symlink((outside + "/secret").c_str(), (s.Inbound + "/LINK.PKT").c_str()), 0);
  ASSERT_EQ(s.Run().ExitCode, 4);
  struct stat facts {};
  ASSERT_EQ(stat((outside + "/secret").c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 07777, 0440u);
  EXPECT_EQ(StoredAttributes(outside + "/secret"), std::nullopt);
  char buffer[64];
  EXPECT_LT(getxattr((outside + "/secret").c_str(), "user.vask.stamp", buffer, sizeof buffer), 0);
}
#endif

#ifndef _WIN32  // a file size limit, /dev/shm and chattr
TEST(Faults, ADiskThatFillsWhileTheNoticeIsWrittenStopsBeforeTheMover) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  ProgramResult result = s.RunOnSmallDisk(200);
  EXPECT_EQ(result.ExitCode, 101);
  EXPECT_NE(result.Output.find("unprotected session \r\n" + RuntimeErrorLine(101, Location::NoticeClose) + "\r\n"), std::string::npos)
      << result.Output;
  // Standard error says why, though the notice is gone.
  EXPECT_EQ(result.Errors, "VASK: cannot close 1.MSG (" + s.Netmail +
                               "/1.MSG): File too large (vask-station check tells more)\r\n");
  // The notice cut short is removed; nothing else is.
  EXPECT_EQ(ListDirectory(s.Netmail), std::vector<std::string>{});
  EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"NEW.PKT"});
  EXPECT_EQ(s.Log(), DosLines({"----------  VASK ", "-  9:05:07  2:345/67.0  unprotected session "}));
}
#endif

#ifndef _WIN32  // a file size limit, /dev/shm and chattr
TEST(Faults, ADiskThatFillsWhileTheLogIsWrittenMovesNothingAfterwards) {
  Station s;
  s.ConfigLines.push_back("2:345/67");
  s.WriteAll();
  std::string earlier = std::string(998, 'e') + "\r\n";
  ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/VASK.LOG", earlier));
  for (int i = 0; i < 12; ++i) s.AddInbound("FILE" + std::to_string(i) + ".PKT", "file " + std::to_string(i));
  std::multiset<std::string> before = AllContents(s);
  ProgramResult result = s.RunOnSmallDisk(1100);
  EXPECT_EQ(result.ExitCode, 101);
  EXPECT_EQ(AllContents(s), before);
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
#endif

#ifndef _WIN32  // a file size limit, /dev/shm and chattr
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
#endif

#ifndef _WIN32  // a file size limit, /dev/shm and chattr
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
    EXPECT_EQ(log.substr(log.size() - std::strlen(said) - 15), std::string("!  9:05:07  T") + said + "\r\n");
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
  EXPECT_EQ(AllContents(s), created);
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
    std::multiset<std::string> before = AllContents(s);
    ProgramResult result = s.Run();
    EXPECT_TRUE(result.ExitCode >= 1 && result.ExitCode <= 4) << result.Output;
    EXPECT_EQ(AllContents(s), before) << "round " << round;
  }
}

}  // namespace
