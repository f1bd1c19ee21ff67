// The message numbering on mapped drives: it searches the netmail
// directory's drive and puts the current drive and both drives'
// directories back.
#include <gtest/gtest.h>

#include "notice/numbering.h"
#include "platform/dos.h"
#include "support/mailer_files.h"
#include "support/mapped_drives.h"
#include "support/test_support.h"

namespace {

struct NumberingTest : MappedDrivesTest {
  void Message(const std::string& name) { ASSERT_TRUE(WriteWholeFile(Folder("d/MAIL/" + name), std::string("m"))); }
};

// The next message number the scan of a netmail directory finds.
int32_t NextNumberIn(const char* netmail) {
  NetmailScan scan;
  EXPECT_FALSE(ScanNetmailDirectory(MakeBounded(netmail), scan));
  return scan.NextMsgNumber;
}

TEST_F(NumberingTest, SearchesTheNetmailDriveAndPutsBothDrivesBack) {
  ASSERT_EQ(ChangeDirectory("D:\\OTHER").Code, 0);
  ASSERT_EQ(ChangeDirectory("C:\\FD").Code, 0);
  for (const char* name : {"1.MSG", "2.msg", "17.Msg", "README.MSG", "40000.MSG"}) Message(name);
  Message(".5000.MSG");
  ASSERT_TRUE(WriteWholeFile(Folder("d/MAIL/99.MSG"), std::string("hidden")));
  ASSERT_TRUE(StoreAttributes(Folder("d/MAIL/99.MSG"), 0x02));
  EXPECT_EQ(NextNumberIn("d:\\mail"), 18);
  EXPECT_EQ(CurrentDirectory(0), "C:\\FD");
  EXPECT_EQ(CurrentDirectory(4), "D:\\OTHER");
  EXPECT_EQ(WorkingFolder(), Folder("c/FD"));
  EXPECT_EQ(NextNumberIn("\\FD"), 1);
  EXPECT_EQ(WorkingFolder(), Folder("c/FD"));
}

TEST_F(NumberingTest, EmptyDirectoryGivesOneAndEmptyPathSearchesTheCurrentDirectory) {
  EXPECT_EQ(NextNumberIn("D:\\MAIL"), 1);
  ASSERT_TRUE(WriteWholeFile(Folder("c/FD/41.MSG"), std::string("m")));
  EXPECT_EQ(NextNumberIn(""), 42);
  EXPECT_EQ(NextNumberIn("\\FD"), 42);
  Message("32767.MSG");
  EXPECT_EQ(NextNumberIn("D:\\MAIL"), 32768);
}

}  // namespace
