// Where a new operator would trip: asking for help, a VASK.CFG written by
// a POSIX editor, drives mapped to relative folders, empty target lines.
#include <gtest/gtest.h>

#include <cctype>

#include "support/station.h"
#include "support/tree_snapshot.h"

namespace {

// A station whose next run would write a notice, move a file and log.
void MakeUnprotectedStation(Station& s) {
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new mail");
  s.AddInbound("OLD.PKT", "old mail", 0x00);
}

TEST(Questions, HelpAndVersionAnswerWithoutARun) {
  for (const char* argument : {"--help", "-h", "-?", "/?", "--version"}) {
    Station s;
    MakeUnprotectedStation(s);
    TreeSnapshot before = SnapshotTree(s.Root.Path);
    ProgramResult result = s.Run({argument});
    EXPECT_EQ(result.ExitCode, 0) << argument;
    EXPECT_EQ(result.Errors, "") << argument;
    if (std::string(argument) == "--version") {
      EXPECT_EQ(result.Output, DosLines({"VASK 2.01"}));
    } else {
      EXPECT_EQ(result.Output.rfind("VASK 2.01: ", 0), 0u) << argument;
#ifdef _WIN32
      // No manual page on Windows: the README kept beside the program.
      const char* pointer = "See README.md, kept beside vask.exe, and its doc folder.\r\n";
#else
      const char* pointer = "See man vask.\r\n";
#endif
      for (const char* part : {"FD=", "-Q", "Exit levels:", "  3   unprotected", "  98  ", pointer})
        EXPECT_NE(result.Output.find(part), std::string::npos) << argument << ": " << part;
      EXPECT_EQ(result.Output.find("\n\n"), std::string::npos) << "every line ends with CR LF";
    }
    EXPECT_EQ(SnapshotTree(s.Root.Path), before) << argument;
  }
}

// Only the exact words are questions: anything else runs as before.
TEST(Questions, OtherArgumentsStillRun) {
  for (const char* argument : {"--HELP", "-help", "-H", "?", "--version2", "x"}) {
    Station s;
    MakeUnprotectedStation(s);
    ProgramResult result = s.Run({argument});
    EXPECT_EQ(result.ExitCode, 3) << argument;
    EXPECT_TRUE(FileExists(s.Netmail + "/1.MSG")) << argument;
    EXPECT_TRUE(FileExists(s.Unprotected + "/NEW.PKT")) << argument;
  }
  // A question as the second argument is no question.
  Station s;
  MakeUnprotectedStation(s);
  EXPECT_EQ(s.Run({"-Q", "--help"}).ExitCode, 3);
  EXPECT_FALSE(FileExists(s.Netmail + "/1.MSG"));
}

struct LineEndOutcome {
  int ExitCode = -1;
  std::string Output, Log, Notice;
  std::vector<std::string> Inbound, Unprotected, Twit;
};

// The station's folder, as given and upper-cased as the notice has it,
// replaced by ROOT: each run has a station of its own.
std::string NamedByRoot(std::string text, const std::string& root) {
  std::string upper = root;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& name : {root, upper})
    for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), "ROOT");
  return text;
}

// One run on a new station whose VASK.CFG holds the twit lines after its
// two directory lines, each line ended by the next of ends in turn.
LineEndOutcome RunWithLineEnds(const std::vector<std::string>& twits, const std::vector<std::string>& ends) {
  Station s;
  s.WriteAll();
  std::vector<std::string> lines = {s.Unprotected, s.Twit};
  lines.insert(lines.end(), twits.begin(), twits.end());
  std::string config;
  for (std::size_t i = 0; i < lines.size(); ++i) config += lines[i] + ends[i % ends.size()];
  EXPECT_TRUE(WriteWholeFile(s.MailerDir + "/VASK.CFG", config));
  s.AddInbound("NEW.PKT", "new mail");
  ProgramResult result = s.Run();
  LineEndOutcome outcome{result.ExitCode,
                         NamedByRoot(result.Output, s.Root.Path),
                         NamedByRoot(s.Log(), s.Root.Path),
                         "",
                         ListDirectory(s.Inbound),
                         ListDirectory(s.Unprotected),
                         ListDirectory(s.Twit)};
  if (FileExists(s.Netmail + "/1.MSG")) outcome.Notice = NamedByRoot(ReadWholeFile(s.Netmail + "/1.MSG"), s.Root.Path);
  return outcome;
}

// A lone LF ends a line as CR LF and CR do: the twit list and the target
// directories read the same, whatever editor wrote the file.
TEST(LineEnds, VaskCfgReadsTheSameWithAnyLineEnds) {
  const std::vector<std::vector<std::string>> styles = {{"\r\n"}, {"\n"}, {"\r"}, {"\r\n", "\n", "\r"}, {"\n", "\r\n"}};
  struct Case {
    const char* What;
    std::vector<std::string> Twits;
    int ExitCode;
    std::vector<std::string> Unprotected, Twit;
  };
  for (const Case& c : {Case{"twit listed", {"2:345/5", "2:345/67", "1:1/1"}, 1, {}, {"NEW.PKT"}},
                        Case{"not listed", {"2:345/5", "", "1:1/1"}, 3, {"NEW.PKT"}, {}}}) {
    std::vector<LineEndOutcome> outcomes;
    for (const auto& ends : styles) outcomes.push_back(RunWithLineEnds(c.Twits, ends));
    const LineEndOutcome& first = outcomes.front();
    EXPECT_EQ(first.ExitCode, c.ExitCode) << c.What << "\n" << first.Output;
    EXPECT_EQ(first.Unprotected, c.Unprotected) << c.What;
    EXPECT_EQ(first.Twit, c.Twit) << c.What;
    EXPECT_EQ(first.Notice.empty(), c.ExitCode != 3) << c.What;
    for (std::size_t i = 1; i < outcomes.size(); ++i) {
      const LineEndOutcome& other = outcomes[i];
      EXPECT_EQ(other.ExitCode, first.ExitCode) << c.What << ", style " << i;
      EXPECT_EQ(other.Output, first.Output) << c.What << ", style " << i;
      EXPECT_EQ(other.Log, first.Log) << c.What << ", style " << i;
      EXPECT_EQ(other.Notice, first.Notice) << c.What << ", style " << i;
      EXPECT_EQ(other.Inbound, first.Inbound) << c.What << ", style " << i;
      EXPECT_EQ(other.Unprotected, first.Unprotected) << c.What << ", style " << i;
      EXPECT_EQ(other.Twit, first.Twit) << c.What << ", style " << i;
    }
  }
}

// A VASK.CFG from a modern editor: a UTF-8 byte order mark at its start
// is skipped, blanks at the end of a directory line are dropped as DOS
// drops them from a name (a line of blanks alone names none), and the
// check names both; twit lines read as before.
TEST(ModernEditors, VaskCfgReadsAsTheOperatorMeantIt) {
  struct Case {
    const char* What;
    std::string Config;  // %U and %T stand for the two target folders
    bool Twit;
    std::vector<std::string> Unprotected, Twits, Inbound;
    const char* CheckSays;
  };
  const Case cases[] = {
      {"a byte order mark",
       "\xEF\xBB\xBF%U\r\n%T\r\n",
       false,
       {"NEW.PKT"},
       {},
       {},
       "a UTF-8 byte order mark (EF BB BF) at its start is skipped"},
      {"blanks after line 1", "%U   \n%T\n", false, {"NEW.PKT"}, {}, {}, "3 blank(s) at the end of the line dropped"},
      {"blanks after line 2",
       "%U\n%T \n2:345/67\n",
       true,
       {},
       {"NEW.PKT"},
       {},
       "1 blank(s) at the end of the line dropped"},
      {"a line of blanks alone", "   \n%T\n", false, {}, {}, {"NEW.PKT"}, "no place to move to: an empty line"},
  };
  for (const Case& c : cases) {
    Station s;
    s.WriteAll();
    std::string config = c.Config;
    for (auto [mark, folder] : {std::pair{"%U", s.Unprotected}, std::pair{"%T", s.Twit}})
      if (std::size_t at = config.find(mark); at != std::string::npos) config.replace(at, 2, folder);
    ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/VASK.CFG", config));
    s.AddInbound("NEW.PKT", "new mail");
    ProgramResult check = RunProgram(VASK_STATION_BINARY, {"check", "-Q"}, s.Environment, s.WorkingDirectory);
    EXPECT_NE(check.Output.find(c.CheckSays), std::string::npos) << c.What << "\n" << check.Output;
    ProgramResult result = s.Run({"-Q"});
    EXPECT_EQ(result.ExitCode, c.Twit ? 1 : 3) << c.What;
    EXPECT_EQ(ListDirectory(s.Unprotected), c.Unprotected) << c.What;
    EXPECT_EQ(ListDirectory(s.Twit), c.Twits) << c.What;
    EXPECT_EQ(ListDirectory(s.Inbound), c.Inbound) << c.What;
  }
}

// Drive C: mapped to a folder named relative to where the mailer's batch
// file runs VASK; the run changes directory on the way, the drive stays.
TEST(RelativeFolders, ARelativeDriveIsTakenFromWhereVaskStarted) {
  SKIP_UNLESS_THE_ARCHIVE_BIT_STAYS_CLEARED();
  Station s;
  std::string parent = s.Root.Path.substr(0, s.Root.Path.find_last_of("/\\"));
  std::string folder = s.Root.Path.substr(parent.size() + 1);
  s.Environment["VASK_DRIVE_C"] = folder;
  s.Environment["FD"] = "C:\\FD";
  s.Setup.NetmailDir = "C:\\NETMAIL\\";
  s.Setup.InboundDir = "C:\\INBOUND\\";
  s.ConfigLines = {"C:\\UNPROT", "C:\\TWIT"};
  s.WorkingDirectory = parent;
  MakeUnprotectedStation(s);
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 3) << result.Output;
  EXPECT_EQ(ListDirectory(s.Netmail), std::vector<std::string>{"1.MSG"});
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
  EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"OLD.PKT"});
  EXPECT_NE(s.Log().find("Moving NEW.PKT"), std::string::npos);
  EXPECT_NE(ReadWholeFile(s.Netmail + "/1.MSG").find("C:\\UNPROT"), std::string::npos);
}

TEST(RelativeFolders, ARelativeFdOfHostFormWorksAfterTheRunChangedDirectory) {
  Station s;
  s.Environment["FD"] = "fd";
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new mail");
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 3) << result.Output;
  EXPECT_EQ(ListDirectory(s.Netmail), std::vector<std::string>{"1.MSG"});
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
  EXPECT_NE(s.Log().find("Moving NEW.PKT"), std::string::npos);
}

// An empty target line names no directory: no file goes to the root of the
// drive; each is reported as not moved and stays new for the next run.
TEST(EmptyTargets, AnEmptyTargetLineMovesNothingToTheDriveRoot) {
  struct Case {
    const char* What;
    std::size_t Line;
    std::string Twit;
    int ExitCode;
  };
  for (const Case& c : {Case{"line 1, unprotected", 0, "", 3}, Case{"line 2, twit", 1, "2:345/67", 1}}) {
    Station s;
    s.Environment["VASK_DRIVE_C"] = s.Root.Path;
    s.Environment["FD"] = "C:\\FD";
    s.Setup.NetmailDir = "C:\\NETMAIL\\";
    s.Setup.InboundDir = "C:\\INBOUND\\";
    s.WorkingDirectory = s.Inbound;
    s.ConfigLines = {"C:\\UNPROT", "C:\\TWIT"};
    s.ConfigLines[c.Line] = "";
    if (!c.Twit.empty()) s.ConfigLines.push_back(c.Twit);
    ASSERT_TRUE(WriteWholeFile(s.Root / "NEW.PKT", std::string("in the drive root")));
    MakeUnprotectedStation(s);
    ProgramResult result = s.Run();
    EXPECT_EQ(result.ExitCode, c.ExitCode) << c.What;
    EXPECT_NE(result.Output.find("Moving NEW.PKT\r\nCould not move NEW.PKT\r\n"), std::string::npos) << c.What;
    EXPECT_NE(s.Log().find(Stamped('!', "Moving NEW.PKT\r\n!  9:05:07  Could not move NEW.PKT\r\n")), std::string::npos)
        << c.What;
    EXPECT_EQ(ReadWholeFile(s.Root / "NEW.PKT"), "in the drive root") << c.What;
    EXPECT_EQ(ReadWholeFile(s.Inbound + "/NEW.PKT"), "new mail") << c.What;
    EXPECT_EQ(StoredAttributes(s.Inbound + "/NEW.PKT"), std::nullopt) << c.What;
    EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{}) << c.What;
    EXPECT_EQ(ListDirectory(s.Twit), std::vector<std::string>{}) << c.What;
    EXPECT_EQ(FileExists(s.Netmail + "/1.MSG"), c.ExitCode == 3) << c.What;
  }
}

}  // namespace
