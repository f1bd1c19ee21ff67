// What the station tool's commands do with what only the POSIX host has:
// symbolic links.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "support/station.h"
#include "support/tree_snapshot.h"

namespace {

ProgramResult RunStationTool(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                             const std::string& directory) {
  return RunProgram(VASK_STATION_BINARY, arguments, environment, directory);
}

// A station the tool made, reached through a link, is still the working
// directory or a folder that holds it: refused, nothing touched.
TEST(StationToolPosix, AStationReachedThroughALinkThatHoldsTheWorkingDirectoryIsRefused) {
  TempDir root;
  ASSERT_EQ(RunStationTool({"station", root / "made"}, {}, root.Path).ExitCode, 0);
  ASSERT_EQ(symlink((root / "made").c_str(), (root / "link").c_str()), 0);
  for (const std::string& working : {root / "made", root / "made/fd"}) {
    TreeSnapshot before = SnapshotTree(root.Path);
    ProgramResult result = RunStationTool({"station", root / "link"}, {}, working);
    EXPECT_EQ(result.ExitCode, 2) << working;
    EXPECT_NE(result.Errors.find("is the working directory, or a folder that holds it"), std::string::npos)
        << result.Errors;
    EXPECT_EQ(SnapshotTree(root.Path), before) << working;
  }
  // From outside it, the link names the station, which is made anew.
  ProgramResult result = RunStationTool({"station", root / "link"}, {}, root.Path);
  EXPECT_EQ(result.ExitCode, 0) << result.Errors;
  EXPECT_EQ(ListDirectory(root / "made/unprot"), std::vector<std::string>{});
}

}  // namespace
