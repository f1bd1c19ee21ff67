// vask-station check against what only the POSIX host has: drives mapped
// to folders, immutable entries, names folded as the host's lookup folds
// them, file watchers, and a file system that keeps no attributes.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "support/station.h"

namespace {

ProgramResult RunCheck(const Station& s) {
  return RunProgram(VASK_STATION_BINARY, {"check"}, s.Environment, s.WorkingDirectory);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A folder that is missing, on a drive no VASK_DRIVE_X maps, or longer
// than DOS allows is each said as what it is.
TEST(CheckOnPosix, TellsAMissingFolderAnUnmappedDriveAndAPathTooLongApart) {
  Station s;
  std::string deep = s.Root / std::string(130 - s.Root.Path.size() - 1, 'd');
  struct Case {
    std::string Target;
    std::string Said;
  };
  const Case cases[] = {
      {s.Root / "nowhere", "MISSING: there is no folder NOWHERE in " + s.Root.Path},
      {"Q:\\UNPROT", "MISSING: drive Q: is not mapped to a folder (VASK_DRIVE_Q is not set)"},
      {deep, "MISSING: the path is 130 characters long, longer than DOS allows (127)"},
  };
  for (const Case& c : cases) {
    s.ConfigLines[0] = c.Target;
    s.WriteAll();
    ProgramResult check = RunCheck(s);
    EXPECT_TRUE(Contains(check.Output, c.Said)) << c.Target << "\n" << check.Output;
  }
}

// What the run could not write, found without writing: an immutable
// netmail directory ends the run at the notice, an immutable target or
// inbound file leaves the file where it is.
TEST(CheckOnPosix, FindsWhatCannotBeWrittenWithoutWriting) {
  struct Case {
    const char* What;
    std::string (*Immutable)(const Station&);
    std::string Said;
    int Level;
    std::string RunSays;
  };
  const Case cases[] = {
      {"netmail directory", [](const Station& s) { return s.Netmail; },
       "the notice cannot be created (it is immutable (chattr +i or +a)): the run ends with \"Runtime error 005 at "
       "0009:0001.\"",
       5, "Runtime error 005 at 0009:0001."},
      {"target directory", [](const Station& s) { return s.Unprotected; },
       "NEW.PKT  COULD NOT MOVE: files cannot be renamed into it: it is immutable (chattr +i or +a)", 3,
       "Could not move NEW.PKT"},
      {"inbound file", [](const Station& s) { return s.Inbound + "/NEW.PKT"; },
       "NEW.PKT  COULD NOT MOVE: it is immutable", 3, "Could not move NEW.PKT"},
  };
  for (const Case& c : cases) {
    Station s;
    s.WriteAll();
    s.AddInbound("NEW.PKT", "new mail");
    std::string path = c.Immutable(s);
    if (std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "chattr +i is not available here";
    ProgramResult check = RunCheck(s);
    ProgramResult run = s.Run();
    std::system(("chattr -i '" + path + "'").c_str());
    EXPECT_EQ(check.ExitCode, 1) << c.What;
    EXPECT_TRUE(Contains(check.Output, c.Said)) << c.What << "\n" << check.Output;
    EXPECT_EQ(run.ExitCode, c.Level) << c.What;
    EXPECT_TRUE(Contains(run.Output, c.RunSays)) << c.What << "\n" << run.Output;
    EXPECT_TRUE(FileExists(s.Inbound + "/NEW.PKT")) << c.What;
  }
}

// Names that differ only in the case of a code page 437 letter are two
// names to the host's lookup, which folds ASCII letters alone: the check
// predicts no collision name, and the run gives none.
TEST(CheckOnPosix, FoldsNamesAsTheRunsLookupFoldsThem) {
  Station s;
  s.WriteAll();
  s.AddInbound("a\x84.PKT", "small umlaut");
  s.AddInbound("a\x8E.PKT", "capital umlaut");
  ProgramResult check = RunCheck(s);
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_FALSE(Contains(check.Output, " as ")) << check.Output;
  EXPECT_EQ(s.Run().ExitCode, 3);
  EXPECT_EQ(ListDirectory(s.Unprotected), (std::vector<std::string>{"a\x84.PKT", "a\x8E.PKT"}));
}

// The check opens every file for reading alone: a file watcher sees no
// file closed after writing.
TEST(CheckOnPosix, OpensNothingForWriting) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new mail");
  ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/VASK.LOG", std::string("----------  VASK \r\n")));
  int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  for (const std::string& directory : {s.MailerDir, s.Inbound, s.Netmail})
    ASSERT_GE(inotify_add_watch(watcher, directory.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE), 0);
  EXPECT_EQ(RunCheck(s).ExitCode, 0);
  char events[4096];
  ssize_t got = read(watcher, events, sizeof events);
  close(watcher);
  EXPECT_LT(got, 0) << "the check made file events";
}

// FD of two backslashes names the root of the current drive, for the
// check as for the run.
TEST(CheckOnPosix, StripsFdAsTheRunDoes) {
  Station s;
  // Drive C: is the mailer directory, and the current drive; the station's
  // folders are named on drive Z:, the host's root.
  s.Environment["VASK_DRIVE_C"] = s.MailerDir;
  s.Environment["FD"] = "\\\\";
  s.WorkingDirectory = s.MailerDir;
  s.Setup.NetmailDir = "Z:" + s.Setup.NetmailDir;
  s.Setup.InboundDir = "Z:" + s.Setup.InboundDir;
  for (int line : {0, 1}) s.ConfigLines[line] = "Z:" + s.ConfigLines[line];
  s.WriteAll();
  ProgramResult check = RunCheck(s);
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_TRUE(Contains(check.Output, "Next run: level 3 unprotected")) << check.Output;
  EXPECT_EQ(s.Run().ExitCode, 3);
}

// On a file system that keeps no attributes every file is new in every
// run: the check says that, and not that the closing pass leaves them old.
TEST(CheckOnPosix, SaysOnlyThatEveryFileIsNewWhereNoAttributesAreKept) {
  TempDir work;
  std::string mount = work / "ramfs";
  MakeDirectory(mount);
  if (geteuid() != 0 || std::system(("mount -t ramfs ramfs '" + mount + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "cannot mount ramfs here";
  Station s;
  s.Inbound = mount;
  s.Setup.InboundDir = mount + "/";
  s.Passwords = {{{2, 345, 67, 0}, "PW", 1}};
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new mail");
  ProgramResult check = RunCheck(s);
  umount2(mount.c_str(), MNT_DETACH);
  EXPECT_TRUE(Contains(check.Output, "NOT KEPT by its file system: every file counts as new in every run"))
      << check.Output;
  EXPECT_FALSE(Contains(check.Output, "the closing pass leaves")) << check.Output;
}

}  // namespace

namespace {

// The names the check's mover list says move (under any name), and those
// it says stay.
void ReadMoves(const std::string& report, std::set<std::string>& moved, std::set<std::string>& staying) {
  std::istringstream lines(report);
  bool inMover = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Mover: ", 0) == 0) {
      inMover = true;
      continue;
    }
    if (!inMover) continue;
    if (line.rfind("  ", 0) != 0 || line.rfind("  (", 0) == 0) break;
    std::string name = line.substr(2, line.find(' ', 2) - 2);
    bool stays = Contains(line, "PASSED OVER") || Contains(line, "COULD NOT MOVE");
    (stays ? staying : moved).insert(name);
  }
}

// A link to a file the mover moves before it leads nowhere when the pass
// comes to it, and the run passes it over: the check's list says which
// files move and which stay, whatever order the directory gives them in.
TEST(CheckOnPosix, PredictsALinkWhoseFileMovesFirst) {
  Station s;
  s.WriteAll();
  for (int i = 0; i < 6; ++i) {
    std::string file = "F" + std::to_string(i) + ".PKT", link = "L" + std::to_string(i) + ".PKT";
    // Links made before and after their files, so that both orders occur.
    if (i % 2) {
      ASSERT_EQ(symlink(file.c_str(), (s.Inbound + "/" + link).c_str()), 0);
    }
    s.AddInbound(file, "mail " + std::to_string(i));
    if (!(i % 2)) {
      ASSERT_EQ(symlink(file.c_str(), (s.Inbound + "/" + link).c_str()), 0);
    }
  }
  ProgramResult check = RunCheck(s);
  std::set<std::string> moved, staying;
  ReadMoves(check.Output, moved, staying);
  EXPECT_EQ(moved.size() + staying.size(), 12u) << check.Output;
  EXPECT_EQ(s.Run().ExitCode, 3);
  std::vector<std::string> unprotected = ListDirectory(s.Unprotected), inbound = ListDirectory(s.Inbound);
  EXPECT_EQ(std::set<std::string>(unprotected.begin(), unprotected.end()), moved) << check.Output;
  EXPECT_EQ(std::set<std::string>(inbound.begin(), inbound.end()), staying) << check.Output;
}

// The closing pass stores a file dated well ahead of the clock as old (a
// write now gives it the present time), and leaves new one dated within a
// step ahead of it: the check says so, naming the first, and quotes the
// lines the run then writes, its wait and its count. A file written a
// moment before the check is never dated ahead of the clock, though the
// file system may date it past the kernel's coarse clock.
TEST(CheckOnPosix, TellsTheClosingPassOfFilesDatedAheadOfTheClock) {
  Station s;
  s.Passwords = {{{2, 345, 67, 0}, "PW", 1}};
  s.WriteAll();
  s.AddInbound("FAR.PKT", "from a zone ahead of ours");
  SetModified(s.Inbound + "/FAR.PKT", 3 * 3600);
  s.AddInbound("JUST.PKT", "a second ahead");
  DateJustAheadOfTheClock(s.Inbound + "/JUST.PKT");
  for (int attempt = 0; attempt < 10; ++attempt) {
    s.AddInbound("NOW.PKT", "just received " + std::to_string(attempt));
    ProgramResult check = RunCheck(s);
    EXPECT_TRUE(Contains(check.Output,
                         "  the closing pass leaves the 2 new file(s) old: no later run moves them\n"
                         "    1 of them dated ahead of the clock (FAR.PKT): stored as old too, since a "
                         "write now would give them the present time\n"
                         "  it says in the log: \"Waited 2.0 seconds for the files written last to "
                         "settle\"\n"
                         "  it says on standard error: \"VASK: 1 file left new for the next run: 1 "
                         "written too recently to be stored as old\"\n"
                         "  it says in the log: \"1 file left new for the next run: 1 written too "
                         "recently to be stored as old\"\n"))
        << check.Output;
  }
  ProgramResult run = s.Run();
  EXPECT_EQ(run.ExitCode, 4);
  EXPECT_EQ(run.Errors, "VASK: 1 file left new for the next run: 1 written too recently to be stored as old\r\n");
  EXPECT_TRUE(Contains(s.Log(), "Waited 2.0 seconds for the files written last to settle\r\n")) << s.Log();
  EXPECT_EQ(AttributeOf(s.Inbound + "/FAR.PKT"), 0x00);
  EXPECT_EQ(AttributeOf(s.Inbound + "/NOW.PKT"), 0x00);
}

}  // namespace
