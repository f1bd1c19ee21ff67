// vask-station as an operator uses it: its usage, its errors, and mailer
// files written with it that VASK then reads.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/station.h"
#include "support/tree_snapshot.h"

namespace {

ProgramResult RunStationTool(const std::vector<std::string>& arguments, const std::string& directory) {
  ProgramResult result = RunProgram(VASK_STATION_BINARY, arguments, {{"PATH", "/usr/bin:/bin"}}, directory);
  // A host tool's text: on Windows its lines end with CR LF.
  std::erase(result.Output, '\r');
  std::erase(result.Errors, '\r');
  return result;
}

ProgramResult RunStationTool(const std::vector<std::string>& arguments) {
  TempDir where;
  return RunStationTool(arguments, where.Path);
}

// What a station holds at its top, just made.
const std::vector<std::string> MadeStation = {StationMarkerName, "fd", "inbound", "netmail", "twit", "unprot"};

TEST(StationTool, HelpGoesToStandardOutput) {
  for (const char* argument : {"--help", "-h", "help"}) {
    ProgramResult result = RunStationTool({argument});
    EXPECT_EQ(result.ExitCode, 0) << argument;
    EXPECT_EQ(result.Errors, "") << argument;
    EXPECT_EQ(result.Output.rfind("usage: vask-station COMMAND", 0), 0u) << argument;
    EXPECT_NE(result.Output.find("vask-station check"), std::string::npos) << argument;
  }
}

// Bad usage says what was wrong on standard error, points to the usage,
// writes nothing, and ends with 2.
TEST(StationTool, BadUsageEndsWithTwo) {
  TempDir dir;
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"setup"},
      {"setup", dir / "SETUP.FD", "--netmail"},
      {"setup", dir / "SETUP.FD", "--netmail", "/n/", "--inbound", "/i/"},
      {"setup", dir / "SETUP.FD", "--address", "2:345"},
      {"history", dir / "INBOUND.HIS", "2026-13-01 00:00:00", "2:345/67", "5000"},
      {"history", dir / "INBOUND.HIS", "2026-12-01 00:00:00", "2:345/67", "many"},
      {"password", dir / "PASSWORD.FD", "2:345/67", "PW", "256"},
      {"station", dir / "st", "--outcome", "lost"},
      {"station", dir / "st", "--new", "-1"},
      {"file", dir / "A.PKT", "--attr", "0x100"},
      {"show-notice"},
      // SETUP.FD keeps the netmail directory in 284 bytes and VASK reads
      // 255 of them; the inbound directory has 215 before the address.
      {"setup", dir / "SETUP.FD", "--netmail", "/" + std::string(254, 'n') + "/", "--inbound", "/i/", "--address",
       "2:345/6"},
      {"setup", dir / "SETUP.FD", "--netmail", "/n/", "--inbound", "/" + std::string(213, 'i') + "/", "--address",
       "2:345/6"},
  };
  for (const auto& arguments : cases) {
    ProgramResult result = RunStationTool(arguments);
    std::string shown = testing::PrintToString(arguments);
    EXPECT_EQ(result.ExitCode, 2) << shown;
    EXPECT_EQ(result.Output, "") << shown;
    EXPECT_EQ(result.Errors.rfind("vask-station: ", 0), 0u) << shown << result.Errors;
    EXPECT_NE(result.Errors.find("vask-station --help"), std::string::npos) << shown;
  }
  EXPECT_EQ(ListDirectory(dir.Path), std::vector<std::string>{});
  // The longest directories that fit are written.
  ProgramResult longest = RunStationTool({"setup", dir / "SETUP.FD", "--netmail", "/" + std::string(252, 'n') + "/",
                                          "--inbound", "/" + std::string(212, 'i') + "/", "--address", "2:345/6"});
  EXPECT_EQ(longest.ExitCode, 0) << longest.Errors;
}

// The directories are stored as the mailer stores them, with their closing
// separator, also when it was left off: VASK then finds its files.
TEST(StationTool, SetupDirectoriesGetTheirClosingSeparator) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new mail");
  ProgramResult written = RunStationTool({"setup", s.MailerDir + "/SETUP.FD", "--netmail", s.Netmail, "--inbound",
                                          s.Inbound, "--address", "2:345/6.0", "--sysop", "Joe Sysop"});
  ASSERT_EQ(written.ExitCode, 0) << written.Errors;
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 3) << result.Output;
  EXPECT_EQ(ListDirectory(s.Netmail), std::vector<std::string>{"1.MSG"});
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
}

// A station made by the tool runs as its outcome says.
TEST(StationTool, AStationOfEachOutcomeRunsToItsLevel) {
  struct Case {
    const char* Outcome;
    int Level;
  };
  for (const Case& c : {Case{"unprotected", 3}, Case{"protected", 4}, Case{"twit", 1}, Case{"outbound", 0}}) {
    TempDir dir;
    ProgramResult made = RunStationTool({"station", dir / "st", "--outcome", c.Outcome});
    ASSERT_EQ(made.ExitCode, 0) << made.Errors;
    ProgramResult result = RunProgram(VASK_TEST_BINARY, {}, {{"FD", dir / "st/fd"}}, dir / "st");
    EXPECT_EQ(result.ExitCode, c.Level) << c.Outcome << "\n" << result.Output;
  }
}

// A folder that holds anything but a station the tool made, and the
// working directory or a folder that holds it however it is spelt, are
// refused: exit 2, what is there and what to name instead on standard
// error, and not one entry changed.
TEST(StationTool, AFolderThatHoldsAnythingElseIsRefusedUntouched) {
  TempDir root;
  MakeDirectory(root / "fido");
  MakeDirectory(root / "fido/inbound");
  ASSERT_TRUE(WriteWholeFile(root / "fido/SETUP.FD", std::string("the operator's setup")));
  ASSERT_TRUE(WriteWholeFile(root / "fido/inbound/MAIL.PKT", std::string("real mail")));
  ASSERT_TRUE(WriteWholeFile(root / "notes.txt", std::string("notes")));
  ASSERT_EQ(RunStationTool({"station", root / "made"}).ExitCode, 0);
  struct Case {
    const char* What;
    std::string Dir, WorkingDirectory, Says;
  };
  const std::vector<Case> cases = {
      {"a mailer directory by its path", root / "fido", root.Path, "(SETUP.FD, inbound)"},
      {"the working directory as .", ".", root / "fido", "(SETUP.FD, inbound)"},
      {"the working directory as sub/..", "inbound/..", root / "fido", "(SETUP.FD, inbound)"},
      {"a file", root / "notes.txt", root.Path, "is not a folder"},
      {"its own station as the working directory", ".", root / "made", "is the working directory"},
      {"its own station holding the working directory", root / "made", root / "made/fd", "is the working directory"},
      {"its own station as a parent's sub/..", "../fd/..", root / "made/fd", "is the working directory"},
  };
  for (const Case& c : cases) {
    TreeSnapshot before = SnapshotTree(root.Path);
    ProgramResult result = RunStationTool({"station", c.Dir}, c.WorkingDirectory);
    EXPECT_EQ(result.ExitCode, 2) << c.What;
    EXPECT_EQ(result.Output, "") << c.What;
    EXPECT_NE(result.Errors.find("vask-station: station: " + c.Dir + " "), std::string::npos) << c.What << result.Errors;
    EXPECT_NE(result.Errors.find(c.Says), std::string::npos) << c.What << "\n" << result.Errors;
    EXPECT_NE(result.Errors.find("nothing was touched"), std::string::npos) << c.What;
    EXPECT_NE(result.Errors.find("name"), std::string::npos) << c.What << ": says what to name instead";
    EXPECT_EQ(SnapshotTree(root.Path), before) << c.What;
  }
}

// A station is made in a new folder, in an empty one, or anew in one the
// tool made before, whatever a run of VASK left there; it says so in one
// line on standard output.
TEST(StationTool, AStationIsMadeInANewOrEmptyFolderOrAnewInItsOwn) {
  TempDir root;
  MakeDirectory(root / "empty");
  ASSERT_EQ(RunStationTool({"station", root / "before"}).ExitCode, 0);
  ASSERT_EQ(RunProgram(VASK_TEST_BINARY, {}, {{"FD", root / "before/fd"}}, root / "before").ExitCode, 3);
  ASSERT_TRUE(WriteWholeFile(root / "before/inbound/LATER.PKT", std::string("later")));
  ASSERT_TRUE(FileExists(root / "before/fd/VASK.LOG"));
  for (const char* dir : {"new", "deeper/new", "empty", "before"}) {
    ProgramResult result = RunStationTool({"station", root / dir, "--new", "2"}, root.Path);
    ASSERT_EQ(result.ExitCode, 0) << dir << result.Errors;
    EXPECT_EQ(result.Errors, "") << dir;
    EXPECT_EQ(result.Output.rfind("Made the station ", 0), 0u) << dir << result.Output;
    EXPECT_EQ(std::count(result.Output.begin(), result.Output.end(), '\n'), 1) << dir << result.Output;
    EXPECT_EQ(ListDirectory(root / dir), MadeStation) << dir;
    EXPECT_EQ(ListDirectory(root / (std::string(dir) + "/inbound")), (std::vector<std::string>{"NEW00000.ZIP", "NEW00001.ZIP"}))
        << dir;
    EXPECT_EQ(ListDirectory(root / (std::string(dir) + "/unprot")), std::vector<std::string>{}) << dir;
    EXPECT_FALSE(FileExists(root / (std::string(dir) + "/fd/VASK.LOG"))) << dir;
  }
}

// The recipe the tool prints and its usage gives, cd DIR && FD=fd vask,
// runs VASK on a station named by a relative path; and since SETUP.FD and
// VASK.CFG name absolute paths, so does FD=DIR/fd vask from anywhere.
TEST(StationTool, TheRecipeRunsVaskOnAStationNamedRelatively) {
  TempDir root, elsewhere;
  MakeDirectory(root / "sub");
  ProgramResult usage = RunStationTool({"--help"});
  EXPECT_NE(usage.Output.find("cd DIR && FD=fd vask"), std::string::npos);
  struct Case {
    const char* Dir;
    std::string WorkingDirectory, Fd;
  };
  for (const Case& c : {Case{"st", root / "st", "fd"}, Case{"sub/../st2", elsewhere.Path, root / "st2/fd"}}) {
    ProgramResult made = RunStationTool({"station", c.Dir}, root.Path);
    ASSERT_EQ(made.ExitCode, 0) << c.Dir << made.Errors;
    EXPECT_NE(made.Output.find("FD=fd"), std::string::npos) << made.Output;
    EXPECT_EQ(made.Output.substr(made.Output.size() - 6), " vask\n") << made.Output;
    // The line names the station's absolute folder.
    std::string folder = made.Output.substr(17, made.Output.find(':', 19) - 17);
    EXPECT_TRUE(FileExists(folder + "/" + StationMarkerName)) << made.Output;
    ProgramResult run = RunProgram(VASK_TEST_BINARY, {}, {{"FD", c.Fd}}, c.WorkingDirectory);
    EXPECT_EQ(run.ExitCode, 3) << c.Dir << "\n" << run.Output;
    std::string station = root / (c.Dir == std::string("st") ? "st" : "st2");
    EXPECT_EQ(ListDirectory(station + "/unprot"),
              (std::vector<std::string>{"NEW00000.ZIP", "NEW00001.ZIP", "NEW00002.ZIP"})) << c.Dir;
    EXPECT_TRUE(FileExists(station + "/netmail/11.MSG")) << c.Dir;
  }
}

}  // namespace
