// The drive layer through the DOS layer's own calls, on every host: drives
// mapped to folders by VASK_DRIVE_X, the current drive (the drive whose
// folder holds the working directory most deeply) and each drive's own
// current directory, the host path every DOS path leads to, a relative
// mapping taken from where VASK started, ".." that stops at a drive's root,
// and the texts CurrentDirectory hands out, which restore what they stood
// for. What only one host has (on POSIX, Z: as the host's root; on Windows,
// the system's own drives) is in that host's tests.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/files.h"
#include "support/mailer_files.h"
#include "support/mapped_drives.h"
#include "support/test_support.h"

namespace {

using DrivesTest = MappedDrivesTest;

// A letter that no variable maps and that is no drive of the host's.
char MissingDrive() {
  for (char letter = 'Y'; letter > 'F'; --letter)
    if (!HostHasDrive(letter)) return letter;
  return 0;
}

// Of the drives whose folders hold the working directory, the one that
// holds it most deeply is current, whatever the order of their letters,
// and a folder whose name only begins the working directory's holds none.
TEST_F(DrivesTest, TheCurrentDriveIsTheDeepestRootHoldingTheWorkingDirectory) {
  EXPECT_EQ(CurrentDirectory(0), "C:\\FD");
  EXPECT_EQ(CurrentDirectory(3), "C:\\FD");
  EXPECT_EQ(CurrentDirectory(4), "D:\\");
  MakeDirectory(Folder("c/F"));
  struct Case {
    const char* What;
    std::vector<std::pair<char, std::string>> Mapped;  // beside C: and D:, below Root
    std::string Current;
    // C:'s own directory; left unsaid where a drive before C: in letter
    // order holds the working directory more deeply (C: is then at its
    // root, though its folder holds the working directory too).
    const char* OfC;
  };
  const Case cases[] = {
      {"E: the working directory itself", {{'E', "c/FD"}}, "E:\\", "C:\\FD"},
      {"A: the working directory, before C: in letter order", {{'A', "c/FD"}}, "A:\\", nullptr},
      {"B: above C:, E: below it", {{'B', ""}, {'E', "c/FD"}}, "E:\\", "C:\\FD"},
      {"B: above C: alone", {{'B', ""}}, "C:\\FD", "C:\\FD"},
      {"E: a folder whose name begins the working directory's", {{'E', "c/F"}}, "C:\\FD", "C:\\FD"},
  };
  for (const Case& c : cases) {
    for (const auto& [letter, below] : c.Mapped)
      MapDrive(letter, below.empty() ? Root.Path.c_str() : Folder(below).c_str());
    ResetPlatform();
    EXPECT_EQ(CurrentDirectory(0), c.Current) << c.What;
    if (c.OfC) {
      EXPECT_EQ(CurrentDirectory(3), c.OfC) << c.What;
    }
    for (const auto& [letter, below] : c.Mapped) MapDrive(letter, nullptr);
  }
}

// A change of directory on a drive selects it, and the process works in
// its folder; the drive left keeps its own directory, and the drive letter
// alone, or a path with it alone, is relative to that directory.
TEST_F(DrivesTest, ChangingToAnotherDriveAndBackRestoresBothDrives) {
  ASSERT_EQ(ChangeDirectory("D:\\OTHER").Code, 0);
  std::string savedCurrent = CurrentDirectory(0);
  EXPECT_EQ(savedCurrent, "D:\\OTHER");
  EXPECT_EQ(WorkingFolder(), Folder("d/OTHER"));
  ASSERT_EQ(ChangeDirectory("C:\\FD").Code, 0);

  std::string current = CurrentDirectory(0);
  std::string mailDrive = CurrentDirectory(4);
  EXPECT_EQ(mailDrive, "D:\\OTHER");
  ASSERT_EQ(ChangeDirectory("D:\\MAIL").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), "D:\\MAIL");
  EXPECT_EQ(CurrentDirectory(3), "C:\\FD");
  EXPECT_EQ(WorkingFolder(), Folder("d/MAIL"));
  ASSERT_EQ(ChangeDirectory(mailDrive).Code, 0);
  ASSERT_EQ(ChangeDirectory(current).Code, 0);
  EXPECT_EQ(CurrentDirectory(0), "C:\\FD");
  EXPECT_EQ(CurrentDirectory(4), "D:\\OTHER");
  EXPECT_EQ(WorkingFolder(), Folder("c/FD"));

  ASSERT_EQ(ChangeDirectory("D:").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), "D:\\OTHER");
  EXPECT_EQ(WorkingFolder(), Folder("d/OTHER"));
  ASSERT_EQ(ChangeDirectory("C:").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), "C:\\FD");
  ASSERT_EQ(ChangeDirectory("D:..\\MAIL").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), "D:\\MAIL");
  ASSERT_EQ(ChangeDirectory("..\\OTHER").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), "D:\\OTHER");
  EXPECT_EQ(WorkingFolder(), Folder("d/OTHER"));
  EXPECT_EQ(CurrentDirectory(3), "C:\\FD");
}

// A change that fails leaves the directories as they were. The drive of
// the path is selected first, as DOS selects it: a path not found on
// another drive leaves that drive current, in its own directory. A drive
// that does not exist has no files, and neither has a drive mapped to a
// folder that is not there.
TEST_F(DrivesTest, ChangeDirectoryErrors) {
  EXPECT_EQ(ChangeDirectory("").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), "C:\\FD");
  const char missing = MissingDrive();
  ASSERT_NE(missing, 0);
  const std::string root = std::string(1, missing) + ":\\";
  ASSERT_TRUE(WriteWholeFile(Folder("c/FD/FILE"), std::string("x")));
  ASSERT_EQ(ChangeDirectory("D:\\OTHER").Code, 0);
  struct Case {
    std::string Path;
    int Code;
    const char* Current;
  };
  const Case cases[] = {
      {root, DosInvalidDrive, "C:\\FD"},           {"C:\\NOPE", DosPathNotFound, "C:\\FD"},
      {"C:\\FD\\FILE", DosPathNotFound, "C:\\FD"}, {"C:\\" + std::string(130, 'x'), DosPathNotFound, "C:\\FD"},
      {"NOPE", DosPathNotFound, "C:\\FD"},         {"D:\\NOPE", DosPathNotFound, "D:\\OTHER"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ChangeDirectory("C:\\FD").Code, 0);
    EXPECT_EQ(ChangeDirectory(c.Path).Code, c.Code) << c.Path;
    EXPECT_EQ(CurrentDirectory(0), c.Current) << c.Path;
    EXPECT_EQ(CurrentDirectory(3), "C:\\FD") << c.Path;
    EXPECT_EQ(CurrentDirectory(4), "D:\\OTHER") << c.Path;
    if (std::string(c.Current) == "C:\\FD") {
      EXPECT_EQ(WorkingFolder(), Folder("c/FD")) << c.Path;
    }
  }
  DosFile file;
  EXPECT_EQ(OpenExistingFile(root + "SETUP.FD", file).Code, DosPathNotFound);
  EXPECT_EQ(CreateNewFile(root + "1.MSG", file).Code, DosPathNotFound);
  SearchRec search;
  EXPECT_NE(SearchFirst(root + "*.*", 0x3F, search), 0);

  MapDrive('E', Folder("none").c_str());
  ResetPlatform();
  EXPECT_NE(OpenReadOnlyFile("E:\\SETUP.FD", file).Code, 0);
  EXPECT_NE(CreateNewFile("E:\\1.MSG", file).Code, 0);
  EXPECT_NE(SearchFirst("E:\\*.*", MaskEveryFile, search), 0);
  EXPECT_NE(ChangeDirectory("E:\\").Code, 0);
  EXPECT_FALSE(FileExists(Folder("none")));
}

// What is not there: a missing file gives 2; a missing folder, a file
// taken for a folder and a drive no variable maps give 3; a folder opened
// as a file gives 5.
TEST_F(DrivesTest, MissingFileGives2AndMissingDirectoryGives3) {
  DosFile file;
  EXPECT_EQ(OpenExistingFile("C:\\FD\\NONE.FD", file).Code, DosFileNotFound);
  EXPECT_EQ(OpenExistingFile("C:\\NODIR\\NONE.FD", file).Code, DosPathNotFound);
  const char missing = MissingDrive();
  ASSERT_NE(missing, 0);
  EXPECT_EQ(OpenExistingFile(std::string(1, missing) + ":\\NONE.FD", file).Code, DosPathNotFound) << missing;
  ASSERT_TRUE(WriteWholeFile(Folder("c/FD/PLAIN"), std::string("x")));
  EXPECT_EQ(OpenExistingFile("C:\\FD\\PLAIN\\NONE.FD", file).Code, DosPathNotFound);
  EXPECT_EQ(OpenExistingFile("C:\\FD", file).Code, DosAccessDenied);
}

// A path longer than DOS allows is refused by every service before the
// host sees it, in words that give its length and the limit: the reason an
// operator reads, which no caller works out again. Nothing appears under
// a cut name; a path of the limit's length is taken.
TEST_F(DrivesTest, APathTooLongIsRefusedWithItsLengthAndTheLimit) {
  const std::string file = "C:\\FD\\" + std::string(80 - 6, 'N');
  const std::string directory = "C:\\" + std::string(128 - 3, 'D');
  const std::string tooLongForAFile = "the path is 80 characters long, longer than DOS allows (79)";
  const std::string tooLongForADirectory = "the path is 128 characters long, longer than DOS allows (127)";
  ASSERT_TRUE(WriteWholeFile(Folder("c/FD/SHORT"), std::string("x")));
  DosFile dos;
  TextOutput text, created;
  SearchRec search;
  SearchFirst(file.substr(0, 77) + "*.*", MaskEveryFile, search);
  DirectoryId id;
  bool keeps = false;
  struct Case {
    const char* What;
    DosError Error;
    const std::string& Words;
  };
  const Case cases[] = {
      {"open", OpenReadOnlyFile(file, dos), tooLongForAFile},
      {"create", CreateNewFile(file, dos), tooLongForAFile},
      {"append", AppendTextOutput(file, CtrlZ::Keep, text), tooLongForAFile},
      {"create text", CreateTextOutput(file, created), tooLongForAFile},
      {"attributes", SetAttributes(file, 0), tooLongForAFile},
      {"rename to", RenameFile("C:\\FD\\SHORT", file), tooLongForAFile},
      {"search", search.Failure, tooLongForAFile},
      {"identify", IdentifyDirectory(directory, id), tooLongForADirectory},
      {"attributes kept", KeepsAttributes(directory, keeps), tooLongForADirectory},
      {"change directory", ChangeDirectory(directory), tooLongForADirectory},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Error.Code, DosPathNotFound) << c.What;
    EXPECT_EQ(c.Error.Words, c.Words) << c.What;
  }
  EXPECT_EQ(CheckPathLength(file.substr(0, 79), FilePathLimit).Code, 0);
  EXPECT_EQ(ListDirectory(Folder("c/FD")), std::vector<std::string>{"SHORT"});
  ASSERT_EQ(CreateNewFile(file.substr(0, 79), dos).Code, 0);
  EXPECT_EQ(CloseFile(dos).Code, 0);
}

// A text CurrentDirectory handed out restores exactly the directory it
// stood for: one longer than a DOS path, and one whose names hold blanks
// and small letters.
TEST_F(DrivesTest, AHandedOutDirectoryIsRestoredWhateverItHolds) {
  std::string deep = "c";
  std::string dosPath = "C:";
  for (int i = 0; i < 6; ++i) {
    deep += "/" + std::string(30, static_cast<char>('a' + i));
    dosPath += "\\" + std::string(30, static_cast<char>('a' + i));
  }
  MakeDirectory(Folder("c/Mail In"));
  for (const auto& [below, dos] :
       {std::pair{deep, dosPath}, std::pair{std::string("c/Mail In"), std::string("C:\\Mail In")}}) {
    MakeDirectory(Folder(below));
    Enter(Folder(below));
    ResetPlatform();
    std::string saved = CurrentDirectory(0);
    EXPECT_EQ(saved, dos);
    ASSERT_EQ(ChangeDirectory("D:\\MAIL").Code, 0);
    ASSERT_EQ(ChangeDirectory("C:\\FD").Code, 0);
    EXPECT_EQ(ChangeDirectory(saved).Code, 0) << saved;
    EXPECT_EQ(CurrentDirectory(0), saved);
    EXPECT_EQ(WorkingFolder(), Folder(below));
  }
  EXPECT_GT(dosPath.size(), DirectoryPathLimit);
}

// Every DOS path on a mapped drive leads into its folder: from the drive's
// root, from its own current directory, or from the current drive's; ".."
// goes up, but never above the drive's root.
TEST_F(DrivesTest, PathsOnAMappedDriveLeadIntoItsFolder) {
  ASSERT_TRUE(WriteWholeFile(Folder("d/MAIL/1.MSG"), std::string("one")));
  ASSERT_TRUE(WriteWholeFile(Folder("c/FD/SETUP.FD"), std::string("setup")));
  ASSERT_TRUE(WriteWholeFile(Folder("c/TOP.TXT"), std::string("top")));
  struct Case {
    const char* Dos;
    const char* Host;  // below Root
    const char* Content;
  };
  const Case cases[] = {
      {"D:\\MAIL\\1.MSG", "d/MAIL/1.MSG", "one"},
      {"D:/MAIL/1.MSG", "d/MAIL/1.MSG", "one"},
      {"D:MAIL\\1.MSG", "d/MAIL/1.MSG", "one"},  // from D:'s own directory, its root
      {"D:\\..\\..\\MAIL\\1.MSG", "d/MAIL/1.MSG", "one"},
      {"D:\\MAIL\\.\\1.MSG", "d/MAIL/1.MSG", "one"},
      {"SETUP.FD", "c/FD/SETUP.FD", "setup"},  // the current drive's directory
      {"C:SETUP.FD", "c/FD/SETUP.FD", "setup"},
      {"\\FD\\SETUP.FD", "c/FD/SETUP.FD", "setup"},
      {"..\\FD\\SETUP.FD", "c/FD/SETUP.FD", "setup"},
      {"..\\..\\..\\TOP.TXT", "c/TOP.TXT", "top"},
      {"C:\\", "c", "<none>"},
      {"C:\\FD\\NEW\\X.TXT", "c/FD/NEW/X.TXT", "<none>"},  // what is missing, as given
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostPathOf(c.Dos), Folder(c.Host)) << c.Dos;
    EXPECT_EQ(ContentAt(c.Dos), c.Content) << c.Dos;
  }
  // The names are found whatever their letter case.
  EXPECT_EQ(ContentAt("d:\\mail\\1.msg"), "one");
  // A drive's own directory, wherever the current drive is.
  ASSERT_EQ(ChangeDirectory("D:\\OTHER").Code, 0);
  ASSERT_EQ(ChangeDirectory("C:\\FD").Code, 0);
  EXPECT_EQ(HostPathOf("D:..\\MAIL\\1.MSG"), Folder("d/MAIL/1.MSG"));
  EXPECT_EQ(ContentAt("D:..\\MAIL\\1.MSG"), "one");
  EXPECT_EQ(HostPathOf("D:NEW.MSG"), Folder("d/OTHER/NEW.MSG"));

  DosFile made;
  ASSERT_EQ(CreateNewFile("C:NEW.MSG", made).Code, 0);
  EXPECT_EQ(CloseFile(made).Code, 0);
  EXPECT_TRUE(FileExists(Folder("c/FD/NEW.MSG")));
  EXPECT_EQ(RenameFile("C:\\FD\\NEW.MSG", "D:\\MAIL\\2.MSG").Code, 0);
  EXPECT_EQ(ListDirectory(Folder("d/MAIL")), (std::vector<std::string>{"1.MSG", "2.MSG"}));
  std::vector<std::string> found;
  SearchRec search;
  for (SearchFirst("D:\\MAIL\\*.MSG", MaskEveryFile, search); search.SearchStatus == 0; SearchNext(search))
    found.push_back(search.Found.Name);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"1.MSG", "2.MSG"}));
}

// ".." in a change of directory stops at the drive's root too.
TEST_F(DrivesTest, DotDotStaysWithinTheDrive) {
  ASSERT_TRUE(WriteWholeFile(Folder("c/TOP.TXT"), std::string("top")));
  EXPECT_EQ(ContentAt("..\\..\\..\\TOP.TXT"), "top");
  ASSERT_EQ(ChangeDirectory("..\\..\\..").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), "C:\\");
  EXPECT_EQ(WorkingFolder(), Folder("c"));
  ASSERT_EQ(ChangeDirectory("D:\\MAIL\\..\\..\\OTHER").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), "D:\\OTHER");
  EXPECT_EQ(WorkingFolder(), Folder("d/OTHER"));
}

// A relative folder is taken from the directory VASK started in, with or
// without its closing separator, and the drive stays there when the run
// changes directory.
TEST_F(DrivesTest, ARelativeFolderIsTakenFromWhereVaskStarted) {
  Enter(Root.Path);
  MapDrive('C', "c");
  MapDrive('D', "d/");
  ResetPlatform();
  EXPECT_EQ(HostPathOf("C:\\FD"), Folder("c/FD"));
  ASSERT_EQ(ChangeDirectory("C:\\FD").Code, 0);
  EXPECT_EQ(WorkingFolder(), Folder("c/FD"));
  EXPECT_EQ(HostPathOf("C:\\"), Folder("c"));
  EXPECT_EQ(HostPathOf("D:\\MAIL"), Folder("d/MAIL"));
  ASSERT_EQ(ChangeDirectory("D:\\MAIL").Code, 0);
  EXPECT_EQ(WorkingFolder(), Folder("d/MAIL"));
  EXPECT_EQ(CurrentDirectory(3), "C:\\FD");
  EXPECT_EQ(HostPathOf("C:\\FD"), Folder("c/FD"));
}

}  // namespace
