// The Windows host takes DOS paths alone: the host form is refused, with
// its reason, and the DOS form goes on as it was.
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "support/mapped_drives.h"

namespace {

using PathFormWindowsTest = MappedDrivesTest;

TEST_F(PathFormWindowsTest, TheHostFormIsRefused) {
  DosError refused = ChoosePathForm(PathForm::Host);
  EXPECT_EQ(refused.Code, DosNotSupported);
  EXPECT_EQ(refused.Words, "this host takes DOS paths alone, not its own");
  EXPECT_EQ(ChosenPathForm(), PathForm::Dos);
  EXPECT_EQ(JoinPath("C:\\FD", "SETUP.FD"), "C:\\FD\\SETUP.FD");
  EXPECT_EQ(LastNameOf("C:\\FD/VASK.CFG"), "VASK.CFG");
  EXPECT_EQ(CurrentDirectory(0), "C:\\FD");
  EXPECT_EQ(CheckPathLength(std::string(80, 'p'), FilePathLimit).Code, DosPathNotFound);
}

}  // namespace
