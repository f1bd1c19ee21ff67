// What remote systems send and what fails, where only a POSIX host has
// it: names a DOS path cannot carry, symbolic links, FIFOs, a file size
// limit as a full disk, another file system, an immutable directory.
// Whatever happens, every file stays in exactly one place, whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

#include "support/station.h"

namespace {

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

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
  std::multiset<std::string> before = StationContents(s, {outside});

  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 3);
  ExpectNoForgedLogLines(s.Log());
  EXPECT_EQ(StationContents(s, {outside}), before);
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
  EXPECT_EQ(ExtendedAttribute(outside + "/secret", "user.vask.stamp"), "<none>");
}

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

}  // namespace
