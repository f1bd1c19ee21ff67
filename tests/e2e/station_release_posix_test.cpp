// vask-station release beside runs and other programs: it works on the
// station as a run does, never beside one, and stores attributes only on
// the very file it checked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/held_run.h"
#include "support/station.h"

namespace {

// A release started while a run holds the station waits for it: the run
// cannot take the released file back, and the release says what it did.
TEST(StationRelease, ARunUnderWayIsWaitedFor) {
  Station s;
  s.WriteAll();
  ASSERT_TRUE(WriteWholeFile(s.Unprotected + "/GOOD.PKT", std::string("held mail")));
  s.AddInbound("NEW.PKT", "new");
  HeldRun run(s, "search@INBOUND\\:1");
  ASSERT_TRUE(run.Reached);
  StartedProgram release = StartProgram(VASK_STATION_BINARY, {"release", s.Unprotected + "/GOOD.PKT"}, s.Environment,
                                        s.WorkingDirectory);
  EXPECT_TRUE(WaitForText(release.ErrorsPath, "a run of VASK on this station is under way; waiting for it to end"));
  EXPECT_EQ(run.Release().ExitCode, 3);
  ProgramResult released = FinishProgram(release);
  EXPECT_EQ(released.ExitCode, 0) << released.Errors;
  EXPECT_EQ(released.Output, "Released GOOD.PKT\n");
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
  EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"GOOD.PKT"});
  EXPECT_EQ(AttributeOf(s.Inbound + "/GOOD.PKT"), 0x00);
}

// The held file is swapped, after the release checked it, for a second
// name of a file outside the station: that file keeps its mode and gets
// no attributes, and the release says where to look.
TEST(StationRelease, AFileSwappedAfterTheCheckIsNeverChanged) {
  Station s;
  s.WriteAll();
  std::string held = s.Unprotected + "/GOOD.PKT", outside = s.Root / "outside.txt";
  ASSERT_TRUE(WriteWholeFile(held, std::string("held mail")));
  ASSERT_TRUE(WriteWholeFile(outside, std::string("the operator's own file")));
  ASSERT_EQ(chmod(outside.c_str(), 0444), 0);
  LetTheFileClockTick();
  HeldRun release(s, "rename@GOOD.PKT:1", VASK_STATION_TEST_BINARY, {"release", held});
  ASSERT_TRUE(release.Reached);
  ASSERT_EQ(unlink(held.c_str()), 0);
  ASSERT_EQ(link(outside.c_str(), held.c_str()), 0);
  ProgramResult result = release.Release();
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Errors.find("is no longer the file released"), std::string::npos) << result.Errors;
  struct stat facts {};
  ASSERT_EQ(stat(outside.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 07777, 0444u);
  EXPECT_EQ(ExtendedAttribute(outside, "user.DOSATTRIB"), "<none>");
  EXPECT_EQ(ExtendedAttribute(outside, "user.vask.stamp"), "<none>");
}

// A file that another name leads to is refused before anything is done.
TEST(StationRelease, AFileWithASecondNameIsRefused) {
  Station s;
  s.WriteAll();
  std::string held = s.Unprotected + "/GOOD.PKT";
  ASSERT_TRUE(WriteWholeFile(held, std::string("held mail")));
  ASSERT_EQ(link(held.c_str(), (s.Root / "second-name").c_str()), 0);
  ProgramResult result = RunProgram(VASK_STATION_BINARY, {"release", held}, s.Environment, s.WorkingDirectory);
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_NE(result.Errors.find("another name leads to the same file (a hard link)"), std::string::npos)
      << result.Errors;
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"GOOD.PKT"});
  EXPECT_EQ(ExtendedAttribute(held, "user.DOSATTRIB"), "<none>");
}

}  // namespace
