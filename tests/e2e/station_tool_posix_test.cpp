// What the station tool's commands do with what only the POSIX host has:
// drives mapped to host folders, and symbolic links.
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

// With the station's directories on a mapped drive, a file is named by
// its DOS path as VASK.CFG names the folder, or by its host path, which
// the DOS layer would read on drive C: and the release reads as the
// host's.
TEST(StationToolPosix, AHeldFileIsReleasedByItsDosPathOrItsHostPath) {
  Station s;
  s.Setup.NetmailDir = "C:\\NETMAIL\\";
  s.Setup.InboundDir = "C:\\INBOUND\\";
  s.ConfigLines = {"C:\\UNPROT", "C:\\TWIT"};
  s.Environment = {{"FD", "C:\\FD"}, {"VASK_DRIVE_C", s.Root.Path}};
  s.WorkingDirectory = s.MailerDir;
  s.WriteAll();
  s.AddInbound("HELD.PKT", "held mail");
  s.AddInbound("OTHER.PKT", "other mail");
  ASSERT_EQ(s.Run().ExitCode, 3);
  ASSERT_EQ(ListDirectory(s.Unprotected), (std::vector<std::string>{"HELD.PKT", "OTHER.PKT"}));

  ProgramResult result =
      RunStationTool({"release", "C:\\UNPROT\\held.pkt", s.Unprotected + "/OTHER.PKT"}, s.Environment, s.WorkingDirectory);
  EXPECT_EQ(result.ExitCode, 0) << result.Errors;
  EXPECT_EQ(result.Output, "Released HELD.PKT\nReleased OTHER.PKT\n");
  EXPECT_EQ(ListDirectory(s.Inbound), (std::vector<std::string>{"HELD.PKT", "OTHER.PKT"}));
  EXPECT_EQ(StoredAttributes(s.Inbound + "/HELD.PKT"), "0x0");
  EXPECT_EQ(StoredAttributes(s.Inbound + "/OTHER.PKT"), "0x0");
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
