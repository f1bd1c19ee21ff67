// Directory fields of SETUP.FD that come out empty never make VASK touch
// the root of the current drive.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/station.h"

namespace {

// Drive C: is the station's root, and the run's working directory.
struct EmptyDirectoryTest : ::testing::Test {
  Station S;
  // The fields are DOS paths on C:, and VASK_DRIVE_C maps that drive to the station's root, so a
  // directory field that came out as the drive root would reach ROOT.TXT.
  void SetUp() override {
    S.Environment["VASK_DRIVE_C"] = S.Root.Path;
    S.Environment["FD"] = "C:\\fd";
    S.Setup.NetmailDir = "C:\\netmail\\";
    S.Setup.InboundDir = "C:\\inbound\\";
    S.ConfigLines = {"C:\\unprot", "C:\\twit"};
    ASSERT_TRUE(WriteWholeFile(S.Root / "ROOT.TXT", std::string("in the drive root")));
  }
};

TEST_F(EmptyDirectoryTest, AnEmptyInboundFieldMovesNothingAndSetsNoAttribute) {
  // A lone backslash has to behave like an empty field: no Moving line, and ROOT.TXT neither moved
  // nor given an attribute.
  for (const std::string& field : {std::string(""), std::string("\\")}) {
    S.Setup.InboundDir = field;
    S.WriteAll();
    ProgramResult result = S.Run();
    EXPECT_EQ(result.ExitCode, 3);
    EXPECT_EQ(result.Output, DosLines({"VASK 2.01", "", "2:345/67.0  unprotected session ", "", "done in 0.00 seconds",
                                       "", "Exit with Errorlevel 3"}));
    EXPECT_EQ(ReadWholeFile(S.Root / "ROOT.TXT"), "in the drive root");
    EXPECT_EQ(StoredAttributes(S.Root / "ROOT.TXT"), std::nullopt);
    EXPECT_EQ(ListDirectory(S.Unprotected), std::vector<std::string>{});
    EXPECT_TRUE(FileExists(S.Netmail + "/1.MSG"));
    // Both rounds share one station. A 1.MSG left over from the first would satisfy the second
    // round's check even if no notice had been written.
    unlink((S.Netmail + "/1.MSG").c_str());
  }
}

TEST_F(EmptyDirectoryTest, AnEmptyNetmailFieldWritesTheNoticeWhereTheNumberingLooked) {
  S.Setup.NetmailDir = "";
  S.WriteAll();
  MakeDirectory(S.Root / "work");
  ASSERT_TRUE(WriteWholeFile(S.Root / "work/7.MSG", std::string("seven")));
  // With no netmail directory the run numbers in its working directory: 7.MSG is there, so the
  // notice becomes 8.MSG. An 8.MSG or 1.MSG in the root would mean the drive root was used.
  S.WorkingDirectory = S.Root / "work";
  ProgramResult result = S.Run();
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_EQ(ListDirectory(S.Root / "work"), (std::vector<std::string>{"7.MSG", "8.MSG"}));
  EXPECT_EQ(ReadWholeFile(S.Root / "work/8.MSG").substr(0, 9), "VASK 2.01");
  EXPECT_FALSE(FileExists(S.Root / "8.MSG"));
  EXPECT_FALSE(FileExists(S.Root / "1.MSG"));
}

}  // namespace
