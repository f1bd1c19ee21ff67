// vask-station release beside runs and other programs: it works on the
// station as a run does, never beside one, and moves and stores
// attributes only on the very file it checked.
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
  StartedProgram release =
      StartProgram(VASK_STATION_BINARY, {"release", s.Unprotected + "/GOOD.PKT"}, s.Environment, s.WorkingDirectory);
  EXPECT_TRUE(WaitForText(release.ErrorsPath, "a run of VASK on this station is under way; waiting for it to end"));
  EXPECT_EQ(run.Release().ExitCode, 3);
  ProgramResult released = FinishProgram(release);
  EXPECT_EQ(released.ExitCode, 0) << released.Errors;
  EXPECT_EQ(released.Output, "Released GOOD.PKT\n");
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
  EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"GOOD.PKT"});
  EXPECT_EQ(AttributeOf(s.Inbound + "/GOOD.PKT"), 0x00);
}

// While the release moves the held file, what its name leads to is
// another file: one put under the name after the check (a second name of
// a file outside the station), or one of a folder outside where the held
// directory is a link turned there. The rename takes that file into the
// inbound directory; it goes back where it came from, keeps its mode and
// gets no attributes, and nothing is released.
TEST(StationRelease, WhatTheRenameMovedInsteadOfTheCheckedFileGoesBack) {
  struct Case {
    const char* What;
    bool TurnTheLink;
  };
  for (const Case& c : {Case{"the held file swapped", false}, Case{"the held directory's link turned", true}}) {
    Station s;
    const std::string outside = s.Root / "outside", other = s.Root / "outside/GOOD.PKT";
    MakeDirectory(outside);
    ASSERT_TRUE(WriteWholeFile(other, std::string("the operator's own file")));
    ASSERT_EQ(chmod(other.c_str(), 0444), 0);
    std::string held = s.Unprotected;
    if (c.TurnTheLink) {
      held = s.Root / "held";
      ASSERT_EQ(symlink(s.Unprotected.c_str(), held.c_str()), 0);
      s.ConfigLines[0] = held;
    }
    s.WriteAll();
    ASSERT_TRUE(WriteWholeFile(held + "/GOOD.PKT", std::string("held mail")));
    LetTheFileClockTick();
    HeldRun release(s, "rename@GOOD.PKT:1", VASK_STATION_TEST_BINARY, {"release", held + "/GOOD.PKT"});
    ASSERT_TRUE(release.Reached) << c.What;
    if (c.TurnTheLink) {
      ASSERT_EQ(unlink(held.c_str()), 0);
      ASSERT_EQ(symlink(outside.c_str(), held.c_str()), 0);
    } else {
      ASSERT_EQ(rename((held + "/GOOD.PKT").c_str(), (s.Root / "moved-away").c_str()), 0);
      ASSERT_EQ(link(other.c_str(), (held + "/GOOD.PKT").c_str()), 0);
    }
    ProgramResult result = release.Release();
    EXPECT_EQ(result.ExitCode, 2) << c.What;
    EXPECT_EQ(result.Output, "") << c.What;
    EXPECT_NE(result.Errors.find("is no longer the file that was checked (another program moved or replaced it while "
                                 "it was released); what was moved in its stead is back where it came from, and "
                                 "nothing was released"),
              std::string::npos)
        << c.What << "\n"
        << result.Errors;
    EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{}) << c.What;
    EXPECT_EQ(ReadWholeFile(held + "/GOOD.PKT"), "the operator's own file") << c.What;
    struct stat facts {};
    ASSERT_EQ(stat(other.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0444u) << c.What;
    EXPECT_EQ(ExtendedAttribute(other, "user.DOSATTRIB"), "<none>") << c.What;
    EXPECT_EQ(ExtendedAttribute(other, "user.vask.stamp"), "<none>") << c.What;
  }
}

// A second name made for the file while its attributes are stored (maybe
// in another station's inbound directory) got them too: the store is
// undone, both names lead to a file stored as new, and the file is back
// where it was held.
TEST(StationRelease, AHardLinkMadeDuringTheStoreUndoesTheRelease) {
  Station s;
  s.WriteAll();
  const std::string held = s.Unprotected + "/GOOD.PKT", second = s.Root / "second-name";
  ASSERT_TRUE(WriteWholeFile(held, std::string("held mail")));
  LetTheFileClockTick();
  HeldRun release(s, "setattr@GOOD.PKT:1:after", VASK_STATION_TEST_BINARY, {"release", held});
  ASSERT_TRUE(release.Reached);
  ASSERT_EQ(link((s.Inbound + "/GOOD.PKT").c_str(), second.c_str()), 0);
  ProgramResult result = release.Release();
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_EQ(result.Output, "");
  EXPECT_NE(result.Errors.find("another name came to lead to the file while it was stored as old (a hard link made "
                               "meanwhile); it is stored as new again and back where it was, and nothing was released"),
            std::string::npos)
      << result.Errors;
  EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{});
  EXPECT_EQ(ReadWholeFile(held), "held mail");
  EXPECT_EQ(AttributeOf(second), 0x20);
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
