// vask-station as an operator uses it: its usage, its errors, and mailer
// files written with it that VASK then reads.
#include <gtest/gtest.h>

#include "support/station.h"

namespace {

ProgramResult RunStationTool(const std::vector<std::string>& arguments) {
  TempDir where;
  return RunProgram(VASK_STATION_BINARY, arguments, {{"PATH", "/usr/bin:/bin"}}, where.Path);
}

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

}  // namespace
