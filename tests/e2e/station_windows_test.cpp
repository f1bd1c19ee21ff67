// Runs on Windows stations of what only the Windows host has: attributes
// the file system does not keep (wine's cleared archive bit).
#include <gtest/gtest.h>

#include <sstream>

#include "support/station.h"

namespace {

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find(part) != std::string::npos) found.push_back(line);
  return found;
}

// A cleared archive bit that does not stay cleared is a store that failed:
// the run says so once, on standard error and in the log, and the check
// never calls the attributes kept.
TEST(WindowsStation, AttributesTheFileSystemDidNotKeepAreReportedOnce) {
  Station s;
  s.Passwords = {{{2, 345, 67, 0}, "PW", 1}};
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  s.AddInbound("OTHER.PKT", "other");
  ProgramResult run = s.Run();
  EXPECT_EQ(run.ExitCode, 4);
  ProgramResult check = RunProgram(VASK_STATION_BINARY, {"check"}, s.Environment, s.WorkingDirectory);
  EXPECT_EQ(check.ExitCode, 0) << check.Errors;
  if (ArchiveBitStaysCleared()) {
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(LinesWith(s.Log(), "cannot store"), std::vector<std::string>{});
    EXPECT_NE(check.Output.find("attributes: kept"), std::string::npos) << check.Output;
    return;
  }
  std::vector<std::string> warnings = LinesWith(run.Errors, "VASK: ");
  ASSERT_EQ(warnings.size(), 1u) << run.Errors;
  EXPECT_NE(warnings[0].find("cannot store"), std::string::npos) << run.Errors;
  EXPECT_NE(warnings[0].find("2 files left new"), std::string::npos) << run.Errors;
  std::vector<std::string> logged = LinesWith(s.Log(), "cannot store");
  ASSERT_EQ(logged.size(), 1u) << s.Log();
  EXPECT_EQ(logged[0].rfind("!  9:05:07  A", 0), 0u) << logged[0];
  EXPECT_EQ(check.Output.find("attributes: kept"), std::string::npos) << check.Output;
}

}  // namespace
