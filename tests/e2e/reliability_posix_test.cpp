// What remote systems send and what a file system lacks, where only a
// POSIX host has it: names a DOS path cannot carry, symbolic links, FIFOs,
// entries swapped while a run works, a file system without a rename that
// never replaces. Whatever happens, every file stays in exactly one place,
// whole, and nothing outside the station changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "support/held_run.h"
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
  for (const std::string& name :
       {std::string("back\\slash"), std::string("co:lon"), std::string("cr\rname"), std::string("lf\nFORGED"),
        std::string("a..b"), std::string("foo.pkt"), std::string("FOO.PKT"), std::string(200, 'L')})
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
  EXPECT_EQ(std::count_if(arrived.begin(), arrived.end(),
                          [](const std::string& n) {
                            return EqualsIgnoringCase(n, "FOO.PKT") || EqualsIgnoringCase(n, "FOO.PK1");
                          }),
            2);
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

// Dates a file a minute before now: settled, so a run stores it at once.
void DateAMinuteAgo(const std::string& path) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 60, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A link whose file already holds what the closing pass would store
// needs no store, so the run has nothing to warn about; a link to a file
// that does not is left new, and said so.
TEST(HostileNames, ALinkToAFileThatAlreadyHoldsItsValueIsNoRefusal) {
  Station s;
  Protect(s);
  s.WriteAll();
  std::string outside = s.Root / "outside";
  MakeDirectory(outside);
  // A run clears the file where it lies; moved out, it keeps what it holds.
  ASSERT_TRUE(WriteWholeFile(s.Inbound + "/OLD.PKT", std::string("cleared before")));
  DateAMinuteAgo(s.Inbound + "/OLD.PKT");
  ASSERT_EQ(s.Run().ExitCode, 4);
  ASSERT_EQ(rename((s.Inbound + "/OLD.PKT").c_str(), (outside + "/old").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/old").c_str(), (s.Inbound + "/OLD.PKT").c_str()), 0);
  ProgramResult cleared = s.Run();
  EXPECT_EQ(cleared.ExitCode, 4);
  EXPECT_EQ(cleared.Errors, "");
  EXPECT_EQ(s.Log().find("left new"), std::string::npos);

  ASSERT_TRUE(WriteWholeFile(outside + "/new", std::string("never cleared")));
  DateAMinuteAgo(outside + "/new");
  ASSERT_EQ(symlink((outside + "/new").c_str(), (s.Inbound + "/NEW.PKT").c_str()), 0);
  ProgramResult refused = s.Run();
  EXPECT_EQ(refused.ExitCode, 4);
  EXPECT_EQ(refused.Errors, "VASK: 1 file left new for the next run: attributes not stored for 1 (access denied)\r\n");
  EXPECT_EQ(StoredAttributes(outside + "/new"), std::nullopt);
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
