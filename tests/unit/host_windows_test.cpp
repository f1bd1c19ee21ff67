// What the Windows host does on its own: a rename that never replaces,
// names through the OEM code page, native attribute bits read back after
// they are stored, the compatibility layer it runs under, and the system's
// own drive letters with a current directory each, beside the drives that
// VASK_DRIVE_X maps. The tests of the system's drives use M: and N:, which
// the test prefix links to folders of the build tree. The drive layer that
// every host shares is in drives_test.cpp.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "notice/numbering.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "support/mailer_files.h"
#include "support/mapped_drives.h"
#include "support/oem_text.h"
#include "support/test_support.h"

namespace {

struct WindowsHostTest : ::testing::Test {
  TempDir Dir;
  std::string D(const std::string& name) const { return Dir.Path + "\\" + name; }
  void Put(const std::string& name, const std::string& text) { ASSERT_TRUE(WriteWholeFile(D(name), text)); }
  void TearDown() override { ResetPlatform(); }
};

// A name the OEM code page carries is found as its OEM bytes and opens by
// them; one it cannot carry is passed over and never touched.
TEST_F(WindowsHostTest, NamesGoThroughTheOemCodePage) {
  const std::string oemName = "CAF\x82.PKT";  // CAFÉ.PKT in code page 437
  HANDLE made = CreateFileW(WideOf(D(oemName)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  std::wstring foreign = WideOf(Dir.Path) + L"\\\x4E2D\x6587.PKT";
  made = CreateFileW(foreign.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  // A file just written is given attributes once its time vouches.
  LetTheFileClockTick();

  SearchRec search;
  std::vector<std::string> found;
  for (SearchFirst(D("*.*"), MaskEveryFile, search); search.SearchStatus == 0; SearchNext(search)) {
    found.push_back(search.Found.Name);
    EXPECT_EQ(SetAttributes(D(search.Found.Name), 0x21).Code, 0);
  }
  EXPECT_EQ(found, std::vector<std::string>{oemName});
  EXPECT_EQ(search.PassedOver, 1u);
  EXPECT_EQ(GetFileAttributesW(foreign.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  DosFile file;
  EXPECT_EQ(OpenReadOnlyFile(D(oemName), file).Code, 0);
  EXPECT_EQ(CloseFile(file).Code, 0);
}

// Names the Win32 path rules would turn into a device (CON, NUL.MSG,
// COM1.PKT, in any case) or strip (a closing dot or blank), written there by
// another program: each is found, read, given attributes and renamed as the
// very file of that name, also through a DOS path the program composes.
TEST_F(WindowsHostTest, NamesTheWin32RulesWouldNotReachAreReachedAsTheyStand) {
  MakeDirectory(D("OUT"));
  for (const std::string name : {"CON", "AUX", "NUL.MSG", "COM1.PKT", "LPT1", "con.pkt", "FOO.", "BAR "}) {
    ASSERT_TRUE(MakeFileAsNamed(D(name), "the file " + name)) << name;
    SearchRec search;
    ASSERT_EQ(SearchFirst(D("*.*"), MaskEveryFile, search), 0) << name;
    EXPECT_EQ(search.Found.Name, name);
    EXPECT_EQ(search.Found.Size, static_cast<int64_t>(name.size() + 9)) << name;
    EXPECT_TRUE(EntryExists(D(name))) << name;
    DosFile file;
    ASSERT_EQ(OpenReadOnlyFile(D(name), file).Code, 0) << name;
    std::string text(name.size() + 9, '\0');
    EXPECT_EQ(ReadFileBytes(file, text.data(), text.size()).Code, 0) << name;
    EXPECT_EQ(text, "the file " + name);
    EXPECT_EQ(CloseFile(file).Code, 0);
    LetTheFileClockTick();
    EXPECT_EQ(SetAttributes(D(name), 0x21).Code, 0) << name;
    EXPECT_EQ(GetFileAttributesW(LongPathOf(D(name)).c_str()) & 0x27u, 0x21u) << name;
    ASSERT_EQ(SetAttributes(D(name), 0x20).Code, 0) << name;
    EXPECT_EQ(RenameFile(D(name), D("OUT\\" + name)).Code, 0) << name;
    EXPECT_EQ(GetFileAttributesW(LongPathOf(D(name)).c_str()), INVALID_FILE_ATTRIBUTES) << name;
    EXPECT_NE(GetFileAttributesW(LongPathOf(D("OUT\\" + name)).c_str()), INVALID_FILE_ATTRIBUTES) << name;
  }
  // A name the program makes is the file of that name too.
  DosFile made;
  ASSERT_EQ(CreateNewFile(D("PRN"), made).Code, 0);
  EXPECT_EQ(WriteFileBytes(made, "x", 1).Code, 0);
  EXPECT_EQ(CloseFile(made).Code, 0);
  EXPECT_NE(GetFileAttributesW(LongPathOf(D("PRN")).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(RemoveFile(D("PRN")).Code, 0);
}

// The attribute byte is the file's own bits, with no stamp of VASK's.
TEST_F(WindowsHostTest, AttributesAreTheFilesOwnBits) {
  Put("F", "x");
  LetTheFileClockTick();
  ASSERT_EQ(SetAttributes(D("F"), 0xFF).Code, 0);
  DWORD stored = GetFileAttributesW(WideOf(D("F")).c_str());
  EXPECT_EQ(stored & 0x27u, 0x27u);
  SearchRec search;
  EXPECT_NE(SearchFirst(D("F"), AttrArchive, search), 0);  // hidden and system: not without their bits
  ASSERT_EQ(SearchFirst(D("F"), 0x3F, search), 0);
  EXPECT_EQ(search.Found.Attr, 0x27);
  DosFile file;
  EXPECT_EQ(OpenExistingFile(D("F"), file).Code, DosAccessDenied);
  ASSERT_EQ(SetAttributes(D("F"), 0x20).Code, 0);
  EXPECT_EQ(GetFileAttributesW(WideOf(D("F")).c_str()) & 0x07u, 0u);
  MakeDirectory(D("SUB"));
  EXPECT_EQ(SetAttributes(D("SUB"), 0).Code, DosAccessDenied);
  EXPECT_NE(SetAttributes(D("MISSING"), 0).Code, 0);
}

// A store counts only when the file system kept it: where a cleared
// archive bit does not stay cleared (wine), storing it is a store failure
// (50), with or without a search's reading of the file, and whatever else
// it stored stays stored.
TEST_F(WindowsHostTest, AStoreThatDidNotHoldIsAStoreFailure) {
  const bool stays = ArchiveBitStaysCleared();
  struct Case {
    uint8_t Attr;
    int Code;
    DWORD Kept;
  };
  const Case cases[] = {
      {0x20, 0, 0x20},
      {0x21, 0, 0x21},
      {0x26, 0, 0x26},
      {0x00, stays ? 0 : DosNotSupported, stays ? 0x00u : 0x20u},
      {0x02, stays ? 0 : DosNotSupported, stays ? 0x02u : 0x22u},
  };
  for (bool searched : {false, true})
    for (const Case& c : cases) {
      Put("F", "x");
      LetTheFileClockTick();
      ASSERT_EQ(SetAttributes(D("F"), 0x20).Code, 0);
      SearchRec search;
      if (searched) {
        ASSERT_EQ(SearchFirst(D("F"), MaskEveryFile, search), 0);
      }
      EXPECT_EQ(SetAttributes(D("F"), c.Attr).Code, c.Code) << int{c.Attr} << (searched ? " after a search" : "");
      EXPECT_EQ(GetFileAttributesW(WideOf(D("F")).c_str()) & 0x27u, c.Kept) << int{c.Attr};
      SetFileAttributesW(WideOf(D("F")).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Under wine the host names it, with wine's own version, and does not count
// the attributes as kept; on Windows itself it names nothing and does.
TEST_F(WindowsHostTest, TheCompatibilityLayerIsNamedAndDecidesWhetherAttributesAreKept) {
  auto wineVersion = reinterpret_cast<const char* (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")));
  bool keeps = true;
  ASSERT_EQ(KeepsAttributes(Dir.Path, keeps).Code, 0);
  if (wineVersion) {
    EXPECT_EQ(CompatibilityLayer(), std::string("wine ") + wineVersion());
    EXPECT_FALSE(keeps);
  } else {
    EXPECT_EQ(CompatibilityLayer(), "");
    EXPECT_TRUE(keeps);
  }
  EXPECT_EQ(keeps, ArchiveBitStaysCleared());
  EXPECT_EQ(KeepsAttributes(D("MISSING"), keeps).Code, DosPathNotFound);
}

struct LinkedDrive {
  char Letter;
  std::string Folder;  // X:\vt-<process>, made for the test
};

bool MakeDriveFolder(char letter, LinkedDrive& drive) {
  std::string root = std::string(1, letter) + ":\\";
  if (GetFileAttributesW(WideOf(root).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  drive = LinkedDrive{letter, root + "vt-" + std::to_string(GetCurrentProcessId())};
  MakeDirectory(drive.Folder + "\\SUB");
  return true;
}

// A change of directory on a drive selects it, as on every host; the drive
// left keeps its own directory, and a path with its letter alone is
// relative to that.
TEST_F(WindowsHostTest, EachDriveKeepsItsCurrentDirectory) {
  LinkedDrive m, n;
  if (!MakeDriveFolder('M', m) || !MakeDriveFolder('N', n)) GTEST_SKIP() << "drives M: and N: are not linked here";
  std::string start = CurrentDirectory(0);
  ASSERT_TRUE(WriteWholeFile(m.Folder + "\\SUB\\HERE.TXT", std::string("on M")));
  ASSERT_EQ(ChangeDirectory(m.Folder + "\\SUB").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), m.Folder + "\\SUB");
  ASSERT_EQ(ChangeDirectory(n.Folder).Code, 0);
  EXPECT_EQ(CurrentDirectory(0), n.Folder);
  EXPECT_EQ(CurrentDirectory(13), m.Folder + "\\SUB");
  DosFile file;
  EXPECT_EQ(OpenReadOnlyFile("M:HERE.TXT", file).Code, 0);
  EXPECT_EQ(CloseFile(file).Code, 0);
  ASSERT_EQ(ChangeDirectory("M:").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), m.Folder + "\\SUB");
  EXPECT_EQ(CurrentDirectory(14), n.Folder);
  ASSERT_EQ(ChangeDirectory(start).Code, 0);
  EXPECT_EQ(CurrentDirectory(0), start);
  for (const LinkedDrive& drive : {m, n}) {
    DeleteFileW(WideOf(drive.Folder + "\\SUB\\HERE.TXT").c_str());
    RemoveDirectoryW(WideOf(drive.Folder + "\\SUB").c_str());
    RemoveDirectoryW(WideOf(drive.Folder).c_str());
  }
}

// Drives C: and D: mapped to folders, the working directory in C:\FD.
using MappedDriveTest = MappedDrivesTest;

// Letters that no variable maps are the system's own drives; the names of
// a path on a mapped drive stand as given, as the system takes them; the
// directory a mapped drive names is the folder itself; and a mapped folder
// that is not there is a drive with nothing on it, which a change of
// directory leaves as it finds it.
TEST_F(MappedDriveTest, OtherLettersAreTheSystemsDrivesAndMappedNamesStandAsGiven) {
  ASSERT_TRUE(WriteWholeFile(Folder("d\\MAIL\\1.MSG"), std::string("one")));
  EXPECT_EQ(HostPathOf("d:/mail/1.MSG"), Folder("d\\mail\\1.MSG"));
  DosFile file;
  EXPECT_EQ(OpenReadOnlyFile("d:/mail/1.MSG", file).Code, 0);
  EXPECT_EQ(CloseFile(file).Code, 0);
  EXPECT_EQ(HostPathOf("Q:\\FD\\SETUP.FD"), "Q:\\FD\\SETUP.FD");
  DirectoryId viaDrive;
  ASSERT_EQ(IdentifyDirectory("D:\\MAIL\\", viaDrive).Code, 0);
  HANDLE mail = CreateFileW(WideOf(Folder("d\\MAIL")).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION facts{};
  ASSERT_TRUE(GetFileInformationByHandle(mail, &facts));
  CloseHandle(mail);
  EXPECT_EQ(viaDrive.Object, (uint64_t{facts.nFileIndexHigh} << 32) | facts.nFileIndexLow);

  MapDrive('E', Folder("none").c_str());
  ResetPlatform();
  DosFile missing;
  EXPECT_EQ(OpenReadOnlyFile("E:\\SETUP.FD", missing).Code, DosPathNotFound);
  EXPECT_NE(ChangeDirectory("E:\\").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), "C:\\FD");
}

// Where the working directory lies in no mapped folder, on the system
// drive whose letter C: names a mapped folder, that drive is current, at
// its root.
TEST_F(MappedDriveTest, ASystemDriveWhoseLetterIsMappedIsCurrentAtItsRoot) {
  if (Root.Path.rfind("C:\\", 0) != 0) GTEST_SKIP() << "the temporary folder is not on drive C: here";
  Enter(Root.Path);
  MapDrive('C', "c");
  MapDrive('D', "d/");
  ResetPlatform();
  EXPECT_EQ(CurrentDirectory(0), "C:\\");
  EXPECT_EQ(HostPathOf("C:\\FD"), Folder("c\\FD"));
}

// The system's own drives keep their directories, the system's way, while
// a mapped drive is current, and a change to one and back restores both.
TEST_F(MappedDriveTest, TheSystemsDrivesKeepTheirDirectoriesBesideTheMappedOnes) {
  LinkedDrive m;
  if (!MakeDriveFolder('M', m)) GTEST_SKIP() << "drive M: is not linked here";
  ASSERT_TRUE(WriteWholeFile(m.Folder + "\\SUB\\HERE.TXT", std::string("on M")));
  ASSERT_EQ(ChangeDirectory(m.Folder + "\\SUB").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), m.Folder + "\\SUB");
  EXPECT_EQ(CurrentDirectory(3), "C:\\FD");
  ASSERT_EQ(ChangeDirectory("C:").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), "C:\\FD");
  EXPECT_EQ(WorkingFolder(), Folder("c\\FD"));
  EXPECT_EQ(CurrentDirectory(13), m.Folder + "\\SUB");
  DosFile file;
  EXPECT_EQ(OpenReadOnlyFile("M:HERE.TXT", file).Code, 0);
  EXPECT_EQ(CloseFile(file).Code, 0);
  ASSERT_EQ(ChangeDirectory("M:").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), m.Folder + "\\SUB");
  DeleteFileW(WideOf(m.Folder + "\\SUB\\HERE.TXT").c_str());
  RemoveDirectoryW(WideOf(m.Folder + "\\SUB").c_str());
  RemoveDirectoryW(WideOf(m.Folder).c_str());
}

// With only D: mapped and the working directory in its folder, the
// system's drive that holds that folder keeps its own directory apart
// from the process directory, which follows the mapped drive.
TEST_F(MappedDriveTest, TheProcessDrivesOwnDirectoryIsKeptApartWhileAMappedOneIsCurrent) {
  MapDrive('C', nullptr);
  const char own = Root.Path[0];
  if (own == 'D' || Root.Path.substr(1, 2) != ":\\") GTEST_SKIP() << "the temporary folder is not on a drive here";
  const wchar_t variable[] = {L'=', static_cast<wchar_t>(own), L':', 0};
  SetEnvironmentVariableW(variable, nullptr);
  Enter(Folder("d\\MAIL"));
  ResetPlatform();
  const std::string drive(1, own);
  const int number = own - 'A' + 1;
  EXPECT_EQ(CurrentDirectory(0), "D:\\MAIL");
  EXPECT_EQ(CurrentDirectory(number), Folder("d\\MAIL"));  // where VASK started
  ASSERT_EQ(ChangeDirectory(Folder("c")).Code, 0);
  EXPECT_EQ(CurrentDirectory(0), Folder("c"));
  ASSERT_TRUE(WriteWholeFile(Folder("c\\HERE.TXT"), std::string("here")));
  ASSERT_EQ(ChangeDirectory("D:").Code, 0);
  EXPECT_EQ(CurrentDirectory(0), "D:\\MAIL");
  EXPECT_EQ(WorkingFolder(), Folder("d\\MAIL"));
  EXPECT_EQ(CurrentDirectory(number), Folder("c"));
  EXPECT_EQ(HostPathOf(drive + ":HERE.TXT"), Folder("c\\HERE.TXT"));
  DosFile file;
  EXPECT_EQ(OpenReadOnlyFile(drive + ":HERE.TXT", file).Code, 0);
  EXPECT_EQ(CloseFile(file).Code, 0);
  SetEnvironmentVariableW(variable, nullptr);
}

}  // namespace
