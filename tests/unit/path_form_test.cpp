// The form of paths on every host: DOS's unless a run chooses the host's
// own before it uses any path, and the joins and splits of the code above
// the layer in DOS form, byte for byte as the mailer's programs make them.
// The host form itself is in host_paths_posix_test.cpp, its refusal on
// Windows in path_form_windows_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "support/mapped_drives.h"

namespace {

using PathFormTest = MappedDrivesTest;

TEST_F(PathFormTest, DosPathsAreJoinedWithABackslashAndSplitAtEitherSeparator) {
  EXPECT_EQ(ChosenPathForm(), PathForm::Dos);
  struct Join {
    const char* Directory;
    const char* Name;
    const char* Expected;
  };
  const Join joins[] = {
      {"C:\\FD", "SETUP.FD", "C:\\FD\\SETUP.FD"},
      // Joined as the mailer's programs join: a closing backslash is not
      // looked at, and an empty directory is the root.
      {"C:\\FD\\", "VASK.LOG", "C:\\FD\\\\VASK.LOG"},
      {"", "*.*", "\\*.*"},
      {"d:/mail", "1.MSG", "d:/mail\\1.MSG"},
  };
  for (const Join& join : joins) EXPECT_EQ(JoinPath(join.Directory, join.Name), join.Expected) << join.Directory;
  struct Split {
    const char* Path;
    const char* Last;
  };
  const Split splits[] = {
      {"C:\\FD\\SETUP.FD", "SETUP.FD"}, {"C:\\FD/mixed\\VASK.CFG", "VASK.CFG"},
      {"d:/mail/1.MSG", "1.MSG"},       {"C:SETUP.FD", "C:SETUP.FD"},
      {"SETUP.FD", "SETUP.FD"},         {"C:\\FD\\", ""},
  };
  for (const Split& split : splits) EXPECT_EQ(LastNameOf(split.Path), split.Last) << split.Path;
}

// The form is chosen before any path is used, once: a later choice is
// refused, and the form stays.
TEST_F(PathFormTest, TheFormIsChosenBeforeAnyPathIsUsed) {
  EXPECT_EQ(ChoosePathForm(PathForm::Dos).Code, 0);
  EXPECT_FALSE(EntryExists("C:\\FD\\NONE"));
  DosError late = ChoosePathForm(PathForm::Host);
  EXPECT_EQ(late.Code, DosGeneralFailure);
  EXPECT_EQ(late.Words, "the form of paths is chosen once, before any path is used");
  EXPECT_EQ(ChosenPathForm(), PathForm::Dos);
  EXPECT_EQ(CurrentDirectory(0), "C:\\FD");
  EXPECT_EQ(CheckPathLength(std::string(80, 'p'), FilePathLimit).Code, DosPathNotFound);
}

}  // namespace
