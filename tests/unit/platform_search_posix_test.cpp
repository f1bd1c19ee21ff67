// Directory search with attribute masks, attribute formation and storage,
// and renaming that never replaces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "platform/dos.h"
#include "platform/files.h"
#include "support/mailer_files.h"
#include "support/search_results.h"
#include "support/test_support.h"

namespace {

struct SearchTest : ::testing::Test {
  TempDir Dir;
  std::string D(const std::string& name) const { return Dir.Path + "/" + name; }
  void Put(const std::string& name, const std::string& text = "x") { ASSERT_TRUE(WriteWholeFile(D(name), text)); }
};

TEST_F(SearchTest, MasksSelectEntriesAsDosDoes) {
  Put("NEW.PKT");  // nothing stored: archive
  Put("BOTH.PKT");
  ASSERT_TRUE(StoreAttributes(D("BOTH.PKT"), 0x21));
  Put("OLD.PKT");
  ASSERT_TRUE(StoreAttributes(D("OLD.PKT"), 0x00));
  Put("SYS.BIN");
  ASSERT_TRUE(StoreAttributes(D("SYS.BIN"), 0x04));
  Put(".hidden");
  MakeDirectory(D("SUBDIR"));
  Put("RO.TXT");
  ASSERT_TRUE(StoreAttributes(D("RO.TXT"), 0x00));
  SetFileMode(D("RO.TXT"), 0444);

  std::map<std::string, uint8_t> plain = Search(Dir.Path + "/*.*", AttrArchive);
  EXPECT_EQ(plain, (std::map<std::string, uint8_t>{
                       {"NEW.PKT", 0x20}, {"BOTH.PKT", 0x21}, {"OLD.PKT", 0x00}, {"RO.TXT", 0x01}}));

  std::map<std::string, uint8_t> all = Search(Dir.Path + "/*.*", MaskEveryFile);
  EXPECT_EQ(all.size(), 6u);
  EXPECT_EQ(all[".hidden"], 0x22);
  EXPECT_EQ(all["SYS.BIN"], 0x04);
  EXPECT_EQ(all.count("SUBDIR"), 0u);

  std::map<std::string, uint8_t> withDirectories = Search(Dir.Path + "/*.*", 0x10);
  EXPECT_EQ(withDirectories["SUBDIR"], 0x10);
}

TEST_F(SearchTest, UnsafeNamesAndOtherEntriesAreNeverReturned) {
  Put("GOOD.PKT");
  Put("back\\slash");
  Put("co:lon");
  Put("line\nfeed");
  Put("car\rriage");
  ASSERT_EQ(mkfifo(D("FIFO").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/nonexistent/target", D("DANGLING").c_str()), 0);
  ASSERT_EQ(symlink(D("GOOD.PKT").c_str(), D("LINK.PKT").c_str()), 0);
  std::map<std::string, uint8_t> found = Search(Dir.Path + "/*.*", 0x3F);
  EXPECT_EQ(found, (std::map<std::string, uint8_t>{{"GOOD.PKT", 0x20}, {"LINK.PKT", 0x20}}));
}

// A pass over names (the message numbering) reads less of each entry, yet
// tells hidden, system and directory entries apart as a full reading does.
TEST_F(SearchTest, APassOverNamesTellsWhatTheMaskNeedsAsAFullReadingDoes) {
  struct Case {
    std::string Name;
    uint8_t Marks;  // hidden, system and directory bits
    bool Found;     // returned by a search at all
  };
  const Case cases[] = {
      {"1.MSG", 0x00, true},  {"2.MSG", 0x02, true},   {"3.MSG", 0x04, true},  {".4.MSG", 0x02, true},
      {"5.MSG", 0x10, true},  {"6.MSG", 0x06, true},   {"7.MSG", 0x00, true},  {"8.MSG", 0x02, true},
      {"9.MSG", 0x00, false}, {"10.MSG", 0x00, false}, {"11.MSG", 0x00, true}, {"12.MSG", 0x12, true},
  };
  Put("1.MSG");
  Put("2.MSG");
  ASSERT_TRUE(StoreAttributes(D("2.MSG"), 0x22));
  Put("3.MSG");
  ASSERT_TRUE(StoreAttributes(D("3.MSG"), 0x04));
  Put(".4.MSG");
  MakeDirectory(D("5.MSG"));
  Put("6.MSG");
  ASSERT_TRUE(StoreAttributes(D("6.MSG"), 0x27));
  // Links count as what they point to: a plain file, a hidden one.
  ASSERT_EQ(symlink(D("1.MSG").c_str(), D("7.MSG").c_str()), 0);
  ASSERT_EQ(symlink(D("2.MSG").c_str(), D("8.MSG").c_str()), 0);
  ASSERT_EQ(symlink("/nonexistent/target", D("9.MSG").c_str()), 0);
  ASSERT_EQ(mkfifo(D("10.MSG").c_str(), 0644), 0);
  // Written since its byte was stored: the archive bit does not matter here.
  Put("11.MSG");
  ASSERT_TRUE(StoreClearedAttributes(D("11.MSG")));
  Put("11.MSG", "written since");
  MakeDirectory(D("12.MSG"));
  ASSERT_TRUE(StoreAttributes(D("12.MSG"), 0x02));

  std::map<std::string, uint8_t> names, full;
  SearchRec search;
  for (SearchFirst(Dir.Path + "/*.MSG", 0x3F, search, SearchDetail::Names); search.SearchStatus == 0;
       SearchNext(search))
    names[search.Found.Name] = search.Found.Attr & 0x16;
  for (auto& [name, attr] : Search(Dir.Path + "/*.MSG", 0x3F)) full[name] = attr & 0x16;
  for (const Case& c : cases) {
    EXPECT_EQ(names.count(c.Name), c.Found ? 1u : 0u) << c.Name;
    if (c.Found) {
      EXPECT_EQ(names[c.Name], c.Marks) << c.Name;
    }
  }
  EXPECT_EQ(names, full);

  // The numbering's mask: plain files only, whatever their other bits.
  std::vector<std::string> numbered;
  for (SearchFirst(Dir.Path + "/*.MSG", AttrArchive, search, SearchDetail::Names); search.SearchStatus == 0;
       SearchNext(search))
    numbered.push_back(search.Found.Name);
  std::sort(numbered.begin(), numbered.end());
  EXPECT_EQ(numbered, (std::vector<std::string>{"1.MSG", "11.MSG", "7.MSG"}));
}

// A later pass of the same run takes what storage held from the earlier
// reading while the entry's stat is as it was, but takes a stat of every
// entry, also of one the earlier pass found clear: whatever another
// program stored or wrote in between shows in it, in a version of the
// entry other than the one the earlier pass saw, and the pass that leaves
// such a file new can count it.
TEST_F(SearchTest, ALaterPassSeesWhatAnotherProgramStoredOrWroteMeanwhile) {
  for (const char* name : {"STORED.PKT", "WRITTEN.PKT", "HIDDEN.PKT", "SAME.PKT", "NEWISH.PKT"}) {
    Put(name, "old mail");
    ASSERT_TRUE(StoreClearedAttributes(D(name)));
  }
  ASSERT_EQ(setxattr(D("NEWISH.PKT").c_str(), "user.DOSATTRIB", "0x21", 4, 0), 0);
  LetTheFileClockTick();
  ResetPlatform();
  std::map<std::string, EntryVersion> earlier;
  std::map<std::string, uint8_t> first;
  SearchRec search;
  for (SearchFirst(Dir.Path + "/*.*", MaskEveryFile, search); search.SearchStatus == 0; SearchNext(search)) {
    first[search.Found.Name] = search.Found.Attr;
    earlier[search.Found.Name] = search.Found.Version;
  }
  EXPECT_EQ(first, (std::map<std::string, uint8_t>{{"STORED.PKT", 0x00},
                                                   {"WRITTEN.PKT", 0x00},
                                                   {"HIDDEN.PKT", 0x00},
                                                   {"SAME.PKT", 0x00},
                                                   {"NEWISH.PKT", 0x21}}));
  ASSERT_EQ(setxattr(D("STORED.PKT").c_str(), "user.DOSATTRIB", "0x20", 4, 0), 0);
  ASSERT_TRUE(AppendToFile(D("WRITTEN.PKT"), Bytes{'+'}));
  ASSERT_EQ(setxattr(D("HIDDEN.PKT").c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
  ASSERT_EQ(setxattr(D("NEWISH.PKT").c_str(), "user.DOSATTRIB", "0x20", 4, 0), 0);
  LetTheFileClockTick();
  std::map<std::string, uint8_t> later;
  for (SearchFirst(Dir.Path + "/*.*", MaskEveryFile, search); search.SearchStatus == 0; SearchNext(search)) {
    later[search.Found.Name] = search.Found.Attr;
    EXPECT_EQ(search.Found.Version == earlier[search.Found.Name], search.Found.Name == "SAME.PKT") << search.Found.Name;
  }
  EXPECT_EQ(later, (std::map<std::string, uint8_t>{{"STORED.PKT", 0x20},
                                                   {"WRITTEN.PKT", 0x20},
                                                   {"HIDDEN.PKT", 0x02},
                                                   {"SAME.PKT", 0x00},
                                                   {"NEWISH.PKT", 0x20}}));
}

// What the run knows of a directory follows what it did there: a name it
// moved away is free, a name it made is taken, in any letter case, for
// the first lookup after a reading (which goes over the names) and for
// those after it (which go through the index), also when another reading
// of the directory came in between.
TEST_F(SearchTest, LookupsFollowTheRunsOwnChanges) {
  TempDir other;
  for (int i = 0; i < 40; ++i) Put("F" + std::to_string(i) + ".PKT");
  struct Case {
    std::string Name;
    bool Taken;
  };
  const Case cases[] = {{"F0.PKT", false}, {"f1.pkt", false}, {"F39.PKT", false}, {"F2.PKT", true},
                        {"f38.PKT", true}, {"NEW.PKT", true}, {"new.pkt", true},  {"F40.PKT", false}};
  for (bool readAgain : {false, true}) {
    ResetPlatform();
    ASSERT_EQ(Search(Dir.Path + "/*.*", MaskEveryFile).size(), 40u);
    for (const char* name : {"F0.PKT", "F1.PKT", "F39.PKT"})
      ASSERT_EQ(RenameFile(D(name), other.Path + "/" + name).Code, 0) << name;
    DosFile made;
    ASSERT_EQ(CreateNewFile(D("NEW.PKT"), made).Code, 0);
    CloseFile(made);
    if (readAgain) {
      ASSERT_EQ(Search(Dir.Path + "/*.*", MaskEveryFile).size(), 38u);
    }
    for (int round = 0; round < 2; ++round)
      for (const Case& c : cases) EXPECT_EQ(EntryExists(D(c.Name)), c.Taken) << c.Name << " " << readAgain << round;
    for (const char* name : {"F0.PKT", "F1.PKT", "F39.PKT"})
      ASSERT_EQ(RenameFile(other.Path + "/" + name, D(name)).Code, 0) << name;
    ASSERT_EQ(unlink(D("NEW.PKT").c_str()), 0);
  }
}

// What the run itself changes between two passes is never taken from the
// earlier one, not even for a file that pass found clear: a file it wrote
// to reads as written, one it gave attributes by path reads with them.
TEST_F(SearchTest, ALaterPassReadsAnewWhatTheRunChanged) {
  for (const char* name : {"WRITTEN.PKT", "MARKED.PKT", "SAME.PKT"}) {
    Put(name, "old mail");
    ASSERT_TRUE(StoreClearedAttributes(D(name)));
  }
  LetTheFileClockTick();
  ResetPlatform();
  ASSERT_EQ(Search(Dir.Path + "/*.*", MaskEveryFile),
            (std::map<std::string, uint8_t>{{"WRITTEN.PKT", 0x00}, {"MARKED.PKT", 0x00}, {"SAME.PKT", 0x00}}));
  DosFile file;
  ASSERT_EQ(OpenExistingFile(D("WRITTEN.PKT"), file).Code, 0);
  ASSERT_EQ(WriteFileBytes(file, "+", 1).Code, 0);
  ASSERT_EQ(CloseFile(file).Code, 0);
  ASSERT_EQ(SetAttributes(D("MARKED.PKT"), 0x04).Code, 0);
  LetTheFileClockTick();
  EXPECT_EQ(Search(Dir.Path + "/*.*", MaskEveryFile),
            (std::map<std::string, uint8_t>{{"WRITTEN.PKT", 0x20}, {"MARKED.PKT", 0x04}, {"SAME.PKT", 0x00}}));
}

TEST_F(SearchTest, AttributeFormation) {
  Put("F");
  EXPECT_EQ(AttributeOf(D("F")), 0x20);  // nothing stored: a new file
  LetTheFileClockTick();
  ASSERT_EQ(SetAttributes(D("F"), 0).Code, 0);
  EXPECT_EQ(ExtendedAttribute(D("F"), "user.DOSATTRIB"), "0x0");
  EXPECT_EQ(AttributeOf(D("F")), 0x00);
  // Written since its attributes were cleared: the archive bit again.
  Put("F", "rewritten, longer");
  EXPECT_EQ(AttributeOf(D("F")), 0x20);

  // Bits 0x08 and 0x10 never come from storage; only the low 8 bits count;
  // a value not of the form 0x and hex digits counts as none stored.
  struct Case {
    std::string Stored;
    uint8_t Attr;
  };
  const Case cases[] = {{"0x0", 0x00},
                        {"0x20", 0x20},
                        {"0X21", 0x21},
                        {"0x1f", 0x07},
                        {"0x120", 0x20},
                        {"0x2", 0x02},
                        {std::string("0x21\0junk", 9), 0x21},
                        {"20", 0x20},
                        {"0x", 0x20},
                        {"zz", 0x20}};
  Put("G");
  for (const Case& c : cases) {
    ASSERT_EQ(setxattr(D("G").c_str(), "user.DOSATTRIB", c.Stored.data(), c.Stored.size(), 0), 0);
    EXPECT_EQ(AttributeOf(D("G")), c.Attr) << c.Stored;
  }
}

TEST_F(SearchTest, SetAttributesStoresTheTextAndThePermission) {
  Put("F", "12345");
  LetTheFileClockTick();
  ASSERT_EQ(SetAttributes(D("F"), 0xFF).Code, 0);
  EXPECT_EQ(ExtendedAttribute(D("F"), "user.DOSATTRIB"), "0x27");
  struct stat status {};
  ASSERT_EQ(stat(D("F").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & S_IWUSR, 0u);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%lld.%09ld 5", static_cast<long long>(status.st_mtim.tv_sec),
                static_cast<long>(status.st_mtim.tv_nsec));
  EXPECT_EQ(ExtendedAttribute(D("F"), "user.vask.stamp"), stamp);
  EXPECT_EQ(AttributeOf(D("F")), 0x27);
  ASSERT_EQ(SetAttributes(D("F"), 0).Code, 0);
  ASSERT_EQ(stat(D("F").c_str(), &status), 0);
  EXPECT_NE(status.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(ExtendedAttribute(D("F"), "user.DOSATTRIB"), "0x0");
  EXPECT_NE(SetAttributes(D("MISSING"), 0).Code, 0);
}

// Named in any letter case, a link never passes attributes to its target.
TEST_F(SearchTest, SetAttributesRefusesALinkUnderAnyLetterCase) {
  Put("TARGET", "elsewhere");
  SetFileMode(D("TARGET"), 0640);
  ASSERT_EQ(symlink(D("TARGET").c_str(), D("LINK.PKT").c_str()), 0);
  for (const char* name : {"LINK.PKT", "link.pkt"})
    EXPECT_EQ(SetAttributes(D(name), 0x01).Code, DosAccessDenied) << name;
  struct stat status {};
  ASSERT_EQ(stat(D("TARGET").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(ExtendedAttribute(D("TARGET"), "user.DOSATTRIB"), "<none>");
  LetTheFileClockTick();
  EXPECT_EQ(SetAttributes(D("target"), 0).Code, 0);
  EXPECT_EQ(ExtendedAttribute(D("TARGET"), "user.DOSATTRIB"), "0x0");
}

TEST_F(SearchTest, RenameToAnotherFileSystemGives17) {
  if (access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm";
  TempDir local;
  char pattern[] = "/dev/shm/vt-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string other = pattern;
  Put("SRC", "source");
  EXPECT_EQ(RenameFile(D("SRC"), other + "/SRC").Code, DosNotSameDevice);
  EXPECT_EQ(ReadWholeFile(D("SRC")), "source");
  rmdir(other.c_str());
}

}  // namespace
