// Drives, current directories and case-blind lookup on real directories.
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

TEST_F(PathsTest, CurrentDriveIsTheDeepestRootHoldingTheWorkingDirectory) {
  EXPECT_EQ(CurrentDirectory(0), "C:\\FD");
  EXPECT_EQ(CurrentDirectory(4), "D:\\");
  // Z: is the host root and holds the working directory too, less deeply.
  EXPECT_EQ(CurrentDirectory(26), "Z:\\");
}

TEST_F(PathsTest, ChangingToAnotherDriveAndBackRestoresBothDrives) {
  ASSERT_EQ(ChangeDirectory("D:\\OTHER").Code, 0);
  std::string savedCurrent = CurrentDirectory(0);
  EXPECT_EQ(savedCurrent, "D:\\OTHER");
  ASSERT_EQ(ChangeDirectory("C:\\FD").Code, 0);

  std::string current = CurrentDirectory(0);
  std::string mailDrive = CurrentDirectory(4);
  ASSERT_EQ(ChangeDirectory("d:\\mail").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), "D:\\MAIL");
  char buffer[4096];
  EXPECT_EQ(std::string(getcwd(buffer, sizeof buffer)), Root / "d/MAIL");
  ASSERT_EQ(ChangeDirectory(mailDrive).Code, 0);
  ASSERT_EQ(ChangeDirectory(current).Code, 0);
  EXPECT_EQ(CurrentDirectory(0), "C:\\FD");
  EXPECT_EQ(CurrentDirectory(4), "D:\\OTHER");
  EXPECT_EQ(std::string(getcwd(buffer, sizeof buffer)), Root / "c/FD");
}

TEST_F(PathsTest, ChangeDirectoryErrors) {
  EXPECT_EQ(ChangeDirectory("").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), "C:\\FD");
  EXPECT_EQ(ChangeDirectory("Q:\\").Code, DosInvalidDrive);
  EXPECT_EQ(ChangeDirectory("C:\\NOPE").Code, DosPathNotFound);
  ASSERT_TRUE(WriteWholeFile(Root / "c/FD/FILE", std::string("x")));
  EXPECT_EQ(ChangeDirectory("C:\\FD\\FILE").Code, DosPathNotFound);
  EXPECT_EQ(ChangeDirectory("C:\\" + std::string(130, 'x')).Code, DosPathNotFound);
}

TEST_F(PathsTest, LongCurrentDirectoryIsRestoredWhateverItsLength) {
  std::string deep = Root / "c";
  std::string dosPath = "C:";
  for (int i = 0; i < 6; ++i) {
    deep += "/" + std::string(30, static_cast<char>('a' + i));
    dosPath += "\\" + std::string(30, static_cast<char>('a' + i));
  }
  MakeDirectory(deep);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  ResetPlatform();
  std::string saved = CurrentDirectory(0);
  EXPECT_EQ(saved, dosPath);
  ASSERT_GT(saved.size(), DirectoryPathLimit);
  ASSERT_EQ(ChangeDirectory("D:\\MAIL").Code, 0);
  EXPECT_EQ(ChangeDirectory(saved).Code, 0);
  EXPECT_EQ(CurrentDirectory(0), saved);
}

// The content of the file a DOS path opens.
std::string ContentAt(std::string_view dosPath) {
  DosFile file;
  if (OpenReadOnlyFile(dosPath, file).Code != 0) return "<none>";
  int64_t length = 0;
  FileLength(file, length);
  std::string content(static_cast<std::size_t>(length), '\0');
  ReadFileBytes(file, content.data(), content.size());
  CloseFile(file);
  return content;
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

TEST_F(PathsTest, MissingFileGives2AndMissingDirectoryGives3) {
  DosFile file;
  EXPECT_EQ(OpenExistingFile("C:\\FD\\NONE.FD", file).Code, DosFileNotFound);
  EXPECT_EQ(OpenExistingFile("C:\\NODIR\\NONE.FD", file).Code, DosPathNotFound);
  EXPECT_EQ(OpenExistingFile("Q:\\NONE.FD", file).Code, DosPathNotFound);
  ASSERT_TRUE(WriteWholeFile(Root / "c/FD/PLAIN", std::string("x")));
  EXPECT_EQ(OpenExistingFile("C:\\FD\\PLAIN\\NONE.FD", file).Code, DosPathNotFound);
  EXPECT_EQ(OpenExistingFile("C:\\FD", file).Code, DosAccessDenied);
}

// A path DOS could not hold is refused; nothing appears under a cut name.
TEST_F(PathsTest, PathsOverTheDosLengthFailAndAreNeverCut) {
  std::string name(80 - 6, 'N');  // "C:\FD\" + name is 80 characters
  std::string longPath = "C:\\FD\\" + name;
  ASSERT_EQ(longPath.size(), 80u);
  DosFile file;
  EXPECT_EQ(CreateNewFile(longPath, file).Code, DosPathNotFound);
  TextOutput output;
  EXPECT_EQ(CreateTextOutput(longPath, output).Code, DosPathNotFound);
  ASSERT_TRUE(WriteWholeFile(Root / "c/FD/SHORT", std::string("x")));
  EXPECT_EQ(RenameFile("C:\\FD\\SHORT", longPath).Code, DosPathNotFound);
  EXPECT_EQ(SetAttributes(longPath, 0).Code, DosPathNotFound);
  SearchRec search;
  EXPECT_NE(SearchFirst("C:\\FD\\" + std::string(74, '?'), AttrArchive, search), 0);
  EXPECT_EQ(ListDirectory(Root / "c/FD"), std::vector<std::string>{"SHORT"});
  std::string fits = longPath.substr(0, 79);
  EXPECT_EQ(CreateNewFile(fits, file).Code, 0);
  EXPECT_EQ(CloseFile(file).Code, 0);
}

TEST_F(PathsTest, DotDotStaysWithinTheDrive) {
  ASSERT_TRUE(WriteWholeFile(Root / "c/TOP.TXT", std::string("top")));
  EXPECT_EQ(ContentAt("..\\..\\..\\TOP.TXT"), "top");
}

TEST_F(PathsTest, EnvValueUpperCasesTheName) {
  setenv("FD", "C:\\FD", 1);
  EXPECT_EQ(EnvValue("fd"), "C:\\FD");
  unsetenv("FD");
  EXPECT_EQ(EnvValue("FD"), "");
}

}  // namespace
