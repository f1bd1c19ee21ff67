// The search as DOS does it, on every host: wildcards, and a snapshot that
// renames during the pass do not disturb.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/mailer_files.h"
#include "support/search_results.h"
#include "support/test_support.h"

namespace {

struct PortableSearchTest : ::testing::Test {
  TempDir Dir;
  std::string D(const std::string& name) const { return Dir.Path + "/" + name; }
  void Put(const std::string& name, const std::string& text = "x") { ASSERT_TRUE(WriteWholeFile(D(name), text)); }
};

TEST_F(PortableSearchTest, WildcardsIgnoreCaseAndStarDotStarMatchesNamesWithoutDot) {
  for (const char* name : {"1.MSG", "2.msg", "17.Msg", "README", "x.MSGS", "A.B.MSG"}) Put(name);
  std::map<std::string, uint8_t> msgs = Search(Dir.Path + "/*.Msg", AttrArchive);
  EXPECT_EQ(msgs.size(), 4u);
  EXPECT_EQ(msgs.count("x.MSGS"), 0u);
  EXPECT_EQ(Search(Dir.Path + "/*.*", AttrArchive).size(), 6u);
  EXPECT_EQ(Search(Dir.Path + "/?.MSG", AttrArchive).size(), 2u);
  EXPECT_TRUE(Search(Dir.Path + "/NOPE/*.*", MaskEveryFile).empty());
}

TEST_F(PortableSearchTest, TheSnapshotIsNotDisturbedByRenamesDuringThePass) {
  for (const char* name : {"A", "B", "C", "D"}) Put(name);
  MakeDirectory(D("sub"));
  SearchRec search;
  std::vector<std::string> seen;
  for (SearchFirst(Dir.Path + "/*.*", AttrArchive, search); search.SearchStatus == 0; SearchNext(search)) {
    seen.push_back(search.Found.Name);
    // Renaming into the same directory under a new name: met once only.
    ASSERT_EQ(RenameFile(Dir.Path + "/" + search.Found.Name, Dir.Path + "/" + search.Found.Name + ".1").Code, 0);
    // Another entry vanishing before it is reached is passed over.
    if (seen.size() == 1) std::filesystem::remove(D(seen[0] == "D" ? "C" : "D"));
  }
  EXPECT_EQ(seen.size(), 3u);
}

// A rename never replaces a file and gives the DOS codes; a name taken in
// any letter case is the same DOS name.
TEST_F(PortableSearchTest, RenameNeverReplacesAndGivesTheDosCodes) {
  Put("SRC", "source");
  Put("DST", "target");
  Put("dst2", "lower");
  struct Case {
    std::string From, To;
    int Code;
  };
  const Case cases[] = {
      {"SRC", "DST", DosAccessDenied},   // an existing target
      {"SRC", "dst", DosAccessDenied},   // the same DOS name in another case
      {"SRC", "DST2", DosAccessDenied},  // and the other way round
      {"NONE", "X", DosFileNotFound},   {"SRC", "NODIR/X", DosPathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(RenameFile(D(c.From), D(c.To)).Code, c.Code) << c.From << " to " << c.To;
  EXPECT_EQ(ReadWholeFile(D("DST")), "target");
  EXPECT_EQ(ReadWholeFile(D("dst2")), "lower");
  EXPECT_EQ(ReadWholeFile(D("SRC")), "source");
  EXPECT_EQ(RenameFile(D("SRC"), D("NEW")).Code, 0);
  EXPECT_EQ(ReadWholeFile(D("NEW")), "source");
  EXPECT_FALSE(FileExists(D("SRC")));
}

}  // namespace
