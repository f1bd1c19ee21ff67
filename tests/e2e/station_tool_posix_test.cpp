// What the station tool's station command does with what only the POSIX
// host has: symbolic links where the station would be made.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/station.h"
#include "support/tree_snapshot.h"

namespace {

// A link named as the station's folder is refused, whether it leads to a
// folder (a real mailer directory) or nowhere yet: nothing is made
// through it, and what it leads to is not touched.
TEST(StationToolPosix, ALinkWhereTheStationWouldBeIsRefused) {
  TempDir root;
  MakeDirectory(root / "fido");
  ASSERT_TRUE(WriteWholeFile(root / "fido/SETUP.FD", std::string("the operator's setup")));
  ASSERT_EQ(symlink((root / "fido").c_str(), (root / "to-fido").c_str()), 0);
  ASSERT_EQ(symlink((root / "nowhere").c_str(), (root / "to-nowhere").c_str()), 0);
  for (const char* link : {"to-fido", "to-nowhere"}) {
    TreeSnapshot before = SnapshotTree(root.Path);
    ProgramResult result = RunProgram(VASK_STATION_BINARY, {"station", root / link}, {}, root.Path);
    EXPECT_EQ(result.ExitCode, 2) << link;
    EXPECT_NE(result.Errors.find(root / link + " exists already; nothing was made"), std::string::npos)
        << link << "\n"
        << result.Errors;
    EXPECT_EQ(SnapshotTree(root.Path), before) << link;
  }
  EXPECT_FALSE(FileExists(root / "nowhere"));
  EXPECT_EQ(ListDirectory(root / "fido"), std::vector<std::string>{"SETUP.FD"});
}

}  // namespace
