// What the POSIX host's drives have of their own: Z: is the host's root
// unless VASK_DRIVE_Z maps it, and names are looked up case-blind among
// the host's names. The drive layer that every host shares is in
// drives_test.cpp.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/files.h"
#include "support/mailer_files.h"
#include "support/mapped_drives.h"
#include "support/test_support.h"

namespace {

using PathsTest = MappedDrivesTest;

// Z: is the host's root: it holds every working directory, less deeply
// than a mapped folder that holds it too, and is current where none does.
// Like every drive whose folder holds the working directory, it starts in
// it.
TEST_F(PathsTest, ZIsTheHostsRootAndHoldsEveryWorkingDirectory) {
  std::string start = "Z:" + Root.Path + "/c/FD";
  for (char& c : start)
    if (c == '/') c = '\\';
  EXPECT_EQ(CurrentDirectory(0), "C:\\FD");
  EXPECT_EQ(CurrentDirectory(26), start);
  EXPECT_EQ(HostPathOf("Z:\\tmp"), "/tmp");
  Enter(Root.Path);
  ResetPlatform();
  std::string dos = "Z:" + Root.Path;
  for (char& c : dos)
    if (c == '/') c = '\\';
  EXPECT_EQ(CurrentDirectory(0), dos);
  EXPECT_EQ(HostPathOf("c\\FD"), Root / "c/FD");
  MapDrive('Z', (Root / "d").c_str());
  ResetPlatform();
  EXPECT_EQ(HostPathOf("Z:\\MAIL"), Root / "d/MAIL");
}

// A change of directory takes the host's names, found case-blind.
TEST_F(PathsTest, AChangeOfDirectoryTakesTheHostsNames) {
  ASSERT_EQ(ChangeDirectory("d:\\mail").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), "D:\\MAIL");
  char buffer[4096];
  EXPECT_EQ(std::string(getcwd(buffer, sizeof buffer)), Root / "d/MAIL");
}

// A search's pass works in the directory it reads; once it is over, run
// through or dropped midway, the process works where the DOS current
// directory is again, and a change of directory during a pass holds.
TEST_F(PathsTest, ASearchLeavesTheProcessWhereTheCurrentDirectoryIs) {
  for (const char* name : {"1.MSG", "2.MSG", "3.MSG"})
    ASSERT_TRUE(WriteWholeFile(Root / (std::string("d/MAIL/") + name), std::string("x")));
  struct Case {
    const char* What;
    int EntriesRead;  // -1: every one
    const char* ChangeTo;
    std::string Expected;
  };
  const Case cases[] = {
      {"a search run through", -1, nullptr, Root / "c/FD"},
      {"a search dropped after its first entry", 1, nullptr, Root / "c/FD"},
      {"a change of directory during the pass", 1, "D:\\OTHER", Root / "d/OTHER"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ChangeDirectory("C:\\FD").Code, 0);
    {
      SearchRec search;
      int read = 0;
      for (SearchFirst("D:\\MAIL\\*.MSG", AttrArchive, search); search.SearchStatus == 0; SearchNext(search)) {
        if (++read == c.EntriesRead) break;
        EXPECT_EQ(WorkingFolder(), Root / "d/MAIL") << c.What;
      }
      if (c.ChangeTo) {
        ASSERT_EQ(ChangeDirectory(c.ChangeTo).Code, 0) << c.What;
      }
    }
    EXPECT_EQ(WorkingFolder(), c.Expected) << c.What;
  }
}

TEST_F(PathsTest, LookupIgnoresLetterCaseWhenNoExactNameExists) {
  ASSERT_TRUE(WriteWholeFile(Root / "c/FD/setup.fd", std::string("lower")));
  ASSERT_TRUE(WriteWholeFile(Root / "c/FD/Setup.Fd", std::string("mixed")));
  ASSERT_TRUE(WriteWholeFile(Root / "c/FD/EXACT.TXT", std::string("exact")));
  ASSERT_TRUE(WriteWholeFile(Root / "c/FD/exact.txt", std::string("other")));
  // Of several that match, the first in byte order; directories too.
  EXPECT_EQ(ContentAt("c:\\fd\\SETUP.FD"), "mixed");
  EXPECT_EQ(ContentAt("EXACT.TXT"), "exact");
  EXPECT_EQ(ContentAt("exact.txt"), "other");
  // A file created takes the name as given.
  DosFile file;
  ASSERT_EQ(CreateNewFile("\\fd\\NEW.LOG", file).Code, 0);
  CloseFile(file);
  EXPECT_TRUE(FileExists(Root / "c/FD/NEW.LOG"));
  EXPECT_EQ(CreateNewFile("\\FD\\new.log", file).Code, DosFileExists);
}

TEST_F(PathsTest, EnvValueUpperCasesTheName) {
  setenv("FD", "C:\\FD", 1);
  EXPECT_EQ(EnvValue("fd"), "C:\\FD");
  unsetenv("FD");
  EXPECT_EQ(EnvValue("FD"), "");
}

}  // namespace
