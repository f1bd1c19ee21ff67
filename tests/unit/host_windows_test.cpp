// What the Windows host does on its own: a rename that never replaces,
// names through the OEM code page and names the Win32 rules would not
// reach, native attribute bits read back after they are stored, the
// compatibility layer it runs under, and drive letters with a current
// directory each. The drive tests use M: and N:,
// which the test prefix links to folders of the build tree.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/dos.h"
#include "platform/files.h"
#include "station_writer.h"
#include "support/test_host.h"

namespace {

std::wstring Wide(const std::string& oem) {
  int length = MultiByteToWideChar(CP_OEMCP, 0, oem.data(), static_cast<int>(oem.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, oem.data(), static_cast<int>(oem.size()), wide.data(), length);
  return wide;
}

// The "\\?\" form of a path, in which the system takes every name as it
// stands: how a test makes and reads files whose names the Win32 rules
// would turn into a device or another name.
std::wstring Long(const std::string& path) { return L"\\\\?\\" + Wide(path); }

bool MakeFileAsNamed(const std::string& path, const std::string& text) {
  HANDLE made = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (made == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool wrote = WriteFile(made, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  return CloseHandle(made) && wrote;
}

struct WindowsHostTest : ::testing::Test {
  TempDir Dir;
  std::string D(const std::string& name) const { return Dir.Path + "\\" + name; }
  void Put(const std::string& name, const std::string& text) { ASSERT_TRUE(WriteWholeFile(D(name), text)); }
  void TearDown() override { ResetPlatform(); }
};

TEST_F(WindowsHostTest, RenameNeverReplacesAndGivesTheDosCodes) {
  Put("SRC", "source");
  Put("DST", "target");
  struct Case {
    std::string From, To;
    int Code;
  };
  const Case cases[] = {
      {"SRC", "DST", DosAccessDenied},   // an existing target
      {"SRC", "dst", DosAccessDenied},   // the same DOS name in another case
      {"NONE", "X", DosFileNotFound},
      {"SRC", "NODIR\\X", DosPathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(RenameFile(D(c.From), D(c.To)), c.Code) << c.From << " to " << c.To;
  EXPECT_EQ(ReadWholeFile(D("DST")), "target");
  EXPECT_EQ(RenameFile(D("SRC"), D("NEW")), 0);
  EXPECT_EQ(ReadWholeFile(D("NEW")), "source");
  EXPECT_FALSE(FileExists(D("SRC")));
}

// A name the OEM code page carries is found as its OEM bytes and opens by
// them; one it cannot carry is passed over and never touched.
TEST_F(WindowsHostTest, NamesGoThroughTheOemCodePage) {
  const std::string oemName = "CAF\x82.PKT";  // CAFÉ.PKT in code page 437
  HANDLE made = CreateFileW(Wide(D(oemName)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  std::wstring foreign = Wide(Dir.Path) + L"\\\x4E2D\x6587.PKT";
  made = CreateFileW(foreign.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);

  SearchRec search;
  std::vector<std::string> found;
  for (SearchFirst(D("*.*"), 0x27, search); search.SearchStatus == 0; SearchNext(search)) {
    found.push_back(search.Found.Name);
    EXPECT_EQ(SetAttributes(D(search.Found.Name), 0x21), 0);
  }
  EXPECT_EQ(found, std::vector<std::string>{oemName});
  EXPECT_EQ(search.PassedOver, 1u);
  EXPECT_EQ(GetFileAttributesW(foreign.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  DosFile file;
  EXPECT_EQ(OpenReadOnlyFile(D(oemName), file), 0);
  EXPECT_EQ(CloseFile(file), 0);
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
    ASSERT_EQ(SearchFirst(D("*.*"), 0x27, search), 0) << name;
    EXPECT_EQ(search.Found.Name, name);
    EXPECT_EQ(search.Found.Size, static_cast<int64_t>(name.size() + 9)) << name;
    EXPECT_TRUE(EntryExists(D(name))) << name;
    DosFile file;
    ASSERT_EQ(OpenReadOnlyFile(D(name), file), 0) << name;
    std::string text(name.size() + 9, '\0');
    EXPECT_EQ(ReadFileBytes(file, text.data(), text.size()), 0) << name;
    EXPECT_EQ(text, "the file " + name);
    EXPECT_EQ(CloseFile(file), 0);
    EXPECT_EQ(SetAttributes(D(name), 0x21), 0) << name;
    EXPECT_EQ(GetFileAttributesW(Long(D(name)).c_str()) & 0x27u, 0x21u) << name;
    ASSERT_EQ(SetAttributes(D(name), 0x20), 0) << name;
    EXPECT_EQ(RenameFile(D(name), D("OUT\\" + name)), 0) << name;
    EXPECT_EQ(GetFileAttributesW(Long(D(name)).c_str()), INVALID_FILE_ATTRIBUTES) << name;
    EXPECT_NE(GetFileAttributesW(Long(D("OUT\\" + name)).c_str()), INVALID_FILE_ATTRIBUTES) << name;
  }
  // A name the program makes is the file of that name too.
  DosFile made;
  ASSERT_EQ(CreateNewFile(D("PRN"), made), 0);
  EXPECT_EQ(WriteFileBytes(made, "x", 1), 0);
  EXPECT_EQ(CloseFile(made), 0);
  EXPECT_NE(GetFileAttributesW(Long(D("PRN")).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(RemoveFile(D("PRN")), 0);
}

// The attribute byte is the file's own bits, with no stamp of VASK's.
TEST_F(WindowsHostTest, AttributesAreTheFilesOwnBits) {
  Put("F", "x");
  ASSERT_EQ(SetAttributes(D("F"), 0xFF), 0);
  DWORD stored = GetFileAttributesW(Wide(D("F")).c_str());
  EXPECT_EQ(stored & 0x27u, 0x27u);
  SearchRec search;
  EXPECT_NE(SearchFirst(D("F"), AttrArchive, search), 0);  // hidden and system: not without their bits
  ASSERT_EQ(SearchFirst(D("F"), 0x3F, search), 0);
  EXPECT_EQ(search.Found.Attr, 0x27);
  DosFile file;
  EXPECT_EQ(OpenExistingFile(D("F"), file), DosAccessDenied);
  ASSERT_EQ(SetAttributes(D("F"), 0x20), 0);
  EXPECT_EQ(GetFileAttributesW(Wide(D("F")).c_str()) & 0x07u, 0u);
  MakeDirectory(D("SUB"));
  EXPECT_EQ(SetAttributes(D("SUB"), 0), DosAccessDenied);
  EXPECT_NE(SetAttributes(D("MISSING"), 0), 0);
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
      ASSERT_EQ(SetAttributes(D("F"), 0x20), 0);
      SearchRec search;
      if (searched) {
        ASSERT_EQ(SearchFirst(D("F"), 0x27, search), 0);
      }
      EXPECT_EQ(SetAttributes(D("F"), c.Attr), c.Code) << int{c.Attr} << (searched ? " after a search" : "");
      EXPECT_EQ(GetFileAttributesW(Wide(D("F")).c_str()) & 0x27u, c.Kept) << int{c.Attr};
      SetFileAttributesW(Wide(D("F")).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Under wine the host names it, with wine's own version, and does not count
// the attributes as kept; on Windows itself it names nothing and does.
TEST_F(WindowsHostTest, TheCompatibilityLayerIsNamedAndDecidesWhetherAttributesAreKept) {
  auto wineVersion = reinterpret_cast<const char* (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")));
  bool keeps = true;
  ASSERT_EQ(KeepsAttributes(Dir.Path, keeps), 0);
  if (wineVersion) {
    EXPECT_EQ(CompatibilityLayer(), std::string("wine ") + wineVersion());
    EXPECT_FALSE(keeps);
  } else {
    EXPECT_EQ(CompatibilityLayer(), "");
    EXPECT_TRUE(keeps);
  }
  EXPECT_EQ(keeps, ArchiveBitStaysCleared());
  EXPECT_EQ(KeepsAttributes(D("MISSING"), keeps), DosPathNotFound);
}

struct LinkedDrive {
  char Letter;
  std::string Folder;  // X:\vt-<process>, made for the test
};

bool MakeDriveFolder(char letter, LinkedDrive& drive) {
  std::string root = std::string(1, letter) + ":\\";
  if (GetFileAttributesW(Wide(root).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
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
  ASSERT_EQ(ChangeDirectory(m.Folder + "\\SUB"), 0);
  EXPECT_EQ(CurrentDirectory(0), m.Folder + "\\SUB");
  ASSERT_EQ(ChangeDirectory(n.Folder), 0);
  EXPECT_EQ(CurrentDirectory(0), n.Folder);
  EXPECT_EQ(CurrentDirectory(13), m.Folder + "\\SUB");
  DosFile file;
  EXPECT_EQ(OpenReadOnlyFile("M:HERE.TXT", file), 0);
  EXPECT_EQ(CloseFile(file), 0);
  ASSERT_EQ(ChangeDirectory("M:"), 0);
  EXPECT_EQ(CurrentDirectory(0), m.Folder + "\\SUB");
  EXPECT_EQ(CurrentDirectory(14), n.Folder);
  ASSERT_EQ(ChangeDirectory(start), 0);
  EXPECT_EQ(CurrentDirectory(0), start);
  for (const LinkedDrive& drive : {m, n}) {
    DeleteFileW(Wide(drive.Folder + "\\SUB\\HERE.TXT").c_str());
    RemoveDirectoryW(Wide(drive.Folder + "\\SUB").c_str());
    RemoveDirectoryW(Wide(drive.Folder).c_str());
  }
}

TEST_F(WindowsHostTest, AMissingDriveIsAnInvalidDriveOrAMissingPath) {
  char missing = 0;
  for (char letter = 'Y'; letter > 'D' && !missing; --letter)
    if (GetFileAttributesW(Wide(std::string(1, letter) + ":\\").c_str()) == INVALID_FILE_ATTRIBUTES) missing = letter;
  ASSERT_NE(missing, 0);
  std::string root = std::string(1, missing) + ":\\";
  EXPECT_EQ(ChangeDirectory(root), DosInvalidDrive);
  DosFile file;
  EXPECT_EQ(OpenExistingFile(root + "SETUP.FD", file), DosPathNotFound);
  EXPECT_EQ(CreateNewFile(root + "1.MSG", file), DosPathNotFound);
  SearchRec search;
  EXPECT_NE(SearchFirst(root + "*.*", 0x3F, search), 0);
}

}  // namespace
