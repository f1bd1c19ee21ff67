// The layer in host form on a POSIX host: every path is the host's own, as
// it stands. "/" alone separates names (a backslash and a colon are
// characters of a name), no drive letter leads anywhere, a relative path
// is taken from the current directory, ".." is the system's, and no DOS
// limit of length applies. Names are found exactly, else ignoring letter
// case; creating and renaming never replace. The DOS form's own tests are
// the other platform tests, which run in the default form.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "inbound/mover.h"
#include "notice/notice.h"
#include "notice/numbering.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "support/mailer_files.h"
#include "support/mapped_drives.h"
#include "support/test_support.h"

namespace {

// Names binkd writes as senders give them, and its own collision names.
const std::vector<std::string> Names = {
    "my file.txt", "README.TXT.1", "C3000000.PKT",    "quote\"d 'name'",   "$HOME and $(x)",
    "back\\slash", "co:lon",       "caf\xc3\xa9.zip", "\xe9t\xe9 latin-1", std::string(200, 'n') + ".tic",
};

struct HostPathsTest : ::testing::Test {
  TempDir Root;
  std::string Saved = WorkingFolder();
  // The folder the run starts in, as the system names it.
  std::string Start;
  void SetUp() override {
    ASSERT_TRUE(EnterFolder(Root.Path));
    Start = WorkingFolder();
    ResetPlatform();
    ASSERT_EQ(ChoosePathForm(PathForm::Host).Code, 0);
    ASSERT_EQ(ChosenPathForm(), PathForm::Host);
  }
  void TearDown() override {
    EnterFolder(Saved);
    ResetPlatform();
  }
  // A folder below the start folder, made with its parents.
  std::string Folder(const std::string& below) const {
    std::string path = Start + "/" + below;
    MakeDirectory(path);
    return path;
  }
  // A folder more than 300 characters deep, each name with blanks,
  // backslashes and a byte past 0x7F in it.
  std::string LongFolder() const {
    std::string below;
    for (int level = 0; level < 6; ++level)
      below +=
          (level ? "/" : "") + std::string("level ") + std::to_string(level) + " \\ \xc3\xa4 " + std::string(50, 'x');
    return Folder(below);
  }
};

DosError Create(std::string_view path, std::string_view text) {
  DosFile file;
  if (DosError error = CreateNewFile(path, file)) return error;
  DosError wrote = WriteFileBytes(file, text.data(), text.size());
  DosError closed = CloseFile(file);
  return wrote ? wrote : closed;
}

TEST_F(HostPathsTest, PathsAreJoinedAndSplitAtSlashesAlone) {
  struct Join {
    const char* Directory;
    std::string Name;
    std::string Expected;
  };
  const Join joins[] = {
      {"/srv/fido/in", "my file.txt", "/srv/fido/in/my file.txt"},
      {"/srv/fido/in/", "README.TXT.1", "/srv/fido/in/README.TXT.1"},
      {"/", "x", "/x"},
      {"", "VASK.CFG", "VASK.CFG"},
      {"C:\\FD", "SETUP.FD", "C:\\FD/SETUP.FD"},
      {"net:mail", "*.*", "net:mail/*.*"},
  };
  for (const Join& join : joins) EXPECT_EQ(JoinPath(join.Directory, join.Name), join.Expected) << join.Directory;
  struct Split {
    const char* Path;
    const char* Last;
  };
  const Split splits[] = {
      {"/srv/fido/in/my file.txt", "my file.txt"},
      {"/srv/fido/in/back\\slash", "back\\slash"},
      {"C:\\FD\\SETUP.FD", "C:\\FD\\SETUP.FD"},
      {"/srv/fido/in/", ""},
      {"name", "name"},
  };
  for (const Split& split : splits) EXPECT_EQ(LastNameOf(split.Path), split.Last) << split.Path;
}

// Each name is created, found, opened, locked, identified and renamed as
// it stands, in a folder with a blank and in one more than 300 characters
// deep; nothing is ever replaced.
TEST_F(HostPathsTest, EveryNameAndLengthTheHostTakesIsTakenAsItStands) {
  std::string deep = LongFolder();
  ASSERT_GT(deep.size(), 300u);
  for (const std::string& folder : {Folder("in box"), deep}) {
    std::string moved = Folder(folder.substr(Start.size() + 1) + "/moved");
    for (const std::string& name : Names) {
      std::string path = JoinPath(folder, name);
      SCOPED_TRACE(path);
      ASSERT_EQ(Create(path, "first").Code, 0);
      EXPECT_EQ(ReadWholeFile(folder + "/" + name), "first");
      EXPECT_EQ(Create(path, "second").Code, DosFileExists);
      EXPECT_EQ(ContentAt(path), "first");
      EXPECT_TRUE(EntryExists(path));
      FileId id;
      ASSERT_EQ(IdentifyFile(path, id).Code, 0);
      struct stat facts {};
      ASSERT_EQ(stat((folder + "/" + name).c_str(), &facts), 0);
      EXPECT_EQ(id.Object, static_cast<uint64_t>(facts.st_ino));
      EXPECT_EQ(id.Links, 1u);
      unsigned wait = 0;
      EXPECT_EQ(LockEntry(path, false, wait).Code, 0);
      // A file standing under the new name stays, and so does the old one.
      std::string target = JoinPath(moved, name);
      ASSERT_TRUE(WriteWholeFile(moved + "/" + name, std::string("standing")));
      EXPECT_NE(RenameFile(path, target).Code, 0);
      EXPECT_EQ(ReadWholeFile(moved + "/" + name), "standing");
      EXPECT_EQ(ContentAt(path), "first");
      ASSERT_EQ(RemoveFile(target).Code, 0);
      ASSERT_EQ(RenameFile(path, target).Code, 0);
      EXPECT_EQ(ReadWholeFile(moved + "/" + name), "first");
      EXPECT_FALSE(FileExists(folder + "/" + name));
      ASSERT_EQ(RenameFile(target, path).Code, 0);
    }
    // The search returns every name; only one with a control character,
    // which no log line carries whole, is passed over.
    ASSERT_TRUE(WriteWholeFile(folder + "/line\nfeed", std::string("x")));
    std::set<std::string> found;
    SearchRec search;
    for (SearchFirst(JoinPath(folder, "*"), AttrArchive, search); search.SearchStatus == 0; SearchNext(search))
      found.insert(search.Found.Name);
    EXPECT_EQ(found, std::set<std::string>(Names.begin(), Names.end()));
    EXPECT_EQ(search.PassedOver, 1u);
    DirectoryId id;
    ASSERT_EQ(IdentifyDirectory(folder, id).Code, 0);
    struct stat facts {};
    ASSERT_EQ(stat(folder.c_str(), &facts), 0);
    EXPECT_EQ(id.Object, static_cast<uint64_t>(facts.st_ino));
    unsigned wait = 0;
    EXPECT_EQ(LockEntry(folder, true, wait).Code, 0);
    bool keeps = false;
    EXPECT_EQ(KeepsAttributes(folder, keeps).Code, 0);
  }
}

// A file the search found past DOS's 79 characters has its attributes
// stored as any other.
TEST_F(HostPathsTest, AttributesAreStoredThroughASearchOfALongFolder) {
  std::string folder = LongFolder();
  bool keeps = false;
  ASSERT_EQ(KeepsAttributes(folder, keeps).Code, 0);
  if (!keeps) GTEST_SKIP() << "this file system keeps no user attributes";
  std::string path = folder + "/my file.txt";
  ASSERT_TRUE(WriteWholeFile(path, std::string("x")));
  // Written long ago: its time vouches for it.
  struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
  SearchRec search;
  ASSERT_EQ(SearchFirst(JoinPath(folder, "*.txt"), AttrArchive, search), 0);
  EXPECT_EQ(search.Found.Attr, AttrArchive);
  EXPECT_EQ(SetFoundAttributes(search, 0).Code, 0);
  EXPECT_EQ(ExtendedAttribute(path, "user.DOSATTRIB"), "0x0");
}

// No drive letter, no VASK_DRIVE_X: "C:\FD\SETUP.FD" is a name in the
// current directory, and a DOS limit refuses nothing.
TEST_F(HostPathsTest, DriveLettersAndDosLimitsMeanNothing) {
  std::string mapped = Folder("c");
  MakeDirectory(mapped + "/FD");
  setenv("VASK_DRIVE_C", mapped.c_str(), 1);
  ASSERT_EQ(Create("C:\\FD\\SETUP.FD", "named").Code, 0);
  unsetenv("VASK_DRIVE_C");
  EXPECT_EQ(ReadWholeFile(Start + "/C:\\FD\\SETUP.FD"), "named");
  EXPECT_FALSE(FileExists(mapped + "/FD/SETUP.FD"));
  EXPECT_EQ(ContentAt("C:\\FD\\SETUP.FD"), "named");
  EXPECT_EQ(CheckPathLength(std::string(400, 'p'), FilePathLimit).Code, 0);
  EXPECT_EQ(CurrentDirectory(3), "");
  EXPECT_EQ(HostPathOf("relative/name"), "relative/name");
}

// The exact name first; ignoring letter case only where none has it
// exactly, for a file and for the folders on the way; a name taken in
// another case is taken for a new file and for a rename.
TEST_F(HostPathsTest, NamesAreFoundExactlyElseIgnoringLetterCase) {
  std::string folder = Folder("In Box");
  ASSERT_TRUE(WriteWholeFile(folder + "/Readme.txt", std::string("mixed")));
  ASSERT_TRUE(WriteWholeFile(folder + "/EXACT.TXT", std::string("upper")));
  ASSERT_TRUE(WriteWholeFile(folder + "/exact.txt", std::string("lower")));
  EXPECT_EQ(ContentAt(folder + "/README.TXT"), "mixed");
  EXPECT_EQ(ContentAt(Start + "/in box/readme.TXT"), "mixed");
  EXPECT_EQ(ContentAt(folder + "/EXACT.TXT"), "upper");
  EXPECT_EQ(ContentAt(folder + "/exact.txt"), "lower");
  EXPECT_EQ(Create(folder + "/README.txt", "new").Code, DosFileExists);
  ASSERT_TRUE(WriteWholeFile(folder + "/other", std::string("other")));
  EXPECT_NE(RenameFile(folder + "/other", folder + "/readme.TXT").Code, 0);
  EXPECT_EQ(ReadWholeFile(folder + "/Readme.txt"), "mixed");
  ASSERT_EQ(ChangeDirectory(Start + "/IN BOX").Code, 0);
  EXPECT_EQ(WorkingFolder(), folder);
}

TEST_F(HostPathsTest, MissingEntriesAndOverlongNamesFailAsTheHostSays) {
  std::string folder = Folder("in");
  ASSERT_TRUE(WriteWholeFile(folder + "/PLAIN", std::string("x")));
  DosFile file;
  EXPECT_EQ(OpenReadOnlyFile(folder + "/NONE", file).Code, DosFileNotFound);
  EXPECT_EQ(OpenReadOnlyFile(folder + "/nodir/NONE", file).Code, DosPathNotFound);
  EXPECT_EQ(OpenReadOnlyFile(folder + "/PLAIN/NONE", file).Code, DosPathNotFound);
  EXPECT_EQ(OpenReadOnlyFile(folder, file).Code, DosAccessDenied);
  // A name longer than the file system's, and a path longer than the
  // system takes: the system's own refusal, with its words.
  DosError error = CreateNewFile(folder + "/" + std::string(300, 'n'), file);
  EXPECT_EQ(error.Code, DosPathNotFound);
  EXPECT_EQ(error.Words, "File name too long");
  std::string deep = folder;
  while (deep.size() < 5000) deep += "/" + std::string(200, 'd');
  error = CreateNewFile(deep + "/x", file);
  EXPECT_EQ(error.Code, DosPathNotFound);
  EXPECT_EQ(error.Words, "File name too long");
  EXPECT_EQ(ChangeDirectory(folder + "/nodir").Code, DosPathNotFound);
  EXPECT_EQ(WorkingFolder(), Start);
}

// The current directory is the host's folder: a relative path is taken
// from it, ".." is the system's (through a link it leads to the link's
// target's parent), and a text CurrentDirectory gave comes back exactly.
TEST_F(HostPathsTest, TheCurrentDirectoryIsAHostFolderAndComesBack) {
  EXPECT_EQ(CurrentDirectory(0), Start);
  std::string folder = LongFolder();
  ASSERT_TRUE(WriteWholeFile(folder + "/my file.txt", std::string("deep")));
  ASSERT_EQ(ChangeDirectory(folder).Code, 0);
  EXPECT_EQ(WorkingFolder(), folder);
  EXPECT_EQ(CurrentDirectory(0), folder);
  EXPECT_EQ(ContentAt("my file.txt"), "deep");
  EXPECT_EQ(Create("made here", "here").Code, 0);
  EXPECT_EQ(ReadWholeFile(folder + "/made here"), "here");

  std::string target = Folder("a/b");
  ASSERT_TRUE(WriteWholeFile(Start + "/a/beside", std::string("beside")));
  ASSERT_EQ(symlink(target.c_str(), (Start + "/link").c_str()), 0);
  ASSERT_EQ(ChangeDirectory(Start).Code, 0);
  EXPECT_EQ(ContentAt("link/../beside"), "beside");
  ASSERT_EQ(ChangeDirectory("link/..").Code, 0);
  EXPECT_EQ(WorkingFolder(), Start + "/a");
  std::string there = CurrentDirectory(0);
  EXPECT_EQ(ContentAt("beside"), "beside");
  ASSERT_EQ(ChangeDirectory(folder).Code, 0);
  ASSERT_EQ(ChangeDirectory(there).Code, 0);
  EXPECT_EQ(WorkingFolder(), Start + "/a");
}

// The numbering searches the netmail folder and puts the current
// directory back; a colon in its path names no drive. The notice's path
// is joined with "/".
TEST_F(HostPathsTest, TheNumberingSearchesAHostFolderAndComesBack) {
  std::string netmail = Folder("c:net mail");
  for (const char* name : {"1.MSG", "7.msg", "back\\12.MSG", "3:4.MSG"})
    ASSERT_TRUE(WriteWholeFile(netmail + "/" + name, std::string("m")));
  NetmailScan scan;
  EXPECT_FALSE(ScanNetmailDirectory(MakeBounded("c:net mail"), scan));
  EXPECT_EQ(scan.NextMsgNumber, 8);
  EXPECT_EQ(scan.Extension, ".msg");
  EXPECT_EQ(WorkingFolder(), Start);
  EXPECT_EQ(CurrentDirectory(0), Start);
  EXPECT_EQ(MessagePath(MakeBounded("c:net mail"), 8, scan.Extension), "c:net mail/8.msg");
  EXPECT_FALSE(ScanNetmailDirectory(MakeBounded(netmail + "/"), scan));
  EXPECT_EQ(scan.NextMsgNumber, 8);
  EXPECT_EQ(WorkingFolder(), Start);
}

// The mover's rename loop joins the target folder and the name with "/":
// a name taken there gets the numbered name, and nothing is replaced.
TEST_F(HostPathsTest, TheMoversRenamesJoinHostPaths) {
  std::string inbound = Folder("in\bound"), target = Folder("un:protected/");
  ASSERT_TRUE(WriteWholeFile(inbound + "/my file.txt", std::string("new")));
  ASSERT_TRUE(WriteWholeFile(target + "/my file.txt", std::string("standing")));
  RenameTry rename = [](const std::string& from, const std::string& to) { return RenameFile(from, to); };
  std::string movedAs;
  ASSERT_TRUE(
      RenameToFreeName(JoinPath(inbound, "my file.txt"), "my file.txt", MakeBounded("un:protected/"), movedAs, rename));
  EXPECT_EQ(movedAs, "my file.tx1");
  EXPECT_EQ(ReadWholeFile(target + "/my file.tx1"), "new");
  EXPECT_EQ(ReadWholeFile(target + "/my file.txt"), "standing");
}

}  // namespace
