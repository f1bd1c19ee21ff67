// The date text, the numbering rule, collision names and the notice bytes.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "inbound/mover.h"
#include "notice/date_text.h"
#include "notice/notice.h"
#include "notice/numbering.h"
#include "support/worked_example.h"

namespace {

// The expected numbers can be worked out by hand: 1 March 1600 is 31 + 29 = 60, as 1600 is a leap
// year. For 1980, 380 years of 365 days give 138700, and 92 leap days (95 multiples of four less
// 1700, 1800 and 1900) make 138792. A date that does not exist or lies outside 1600 to 3999 gives
// -1.
TEST(DayNumbers, CountFromTheFirstOfJanuary1600) {
  EXPECT_EQ(DateToDayNumber(1, 1, 1600), 0);
  EXPECT_EQ(DateToDayNumber(1, 3, 1600), 60);
  EXPECT_EQ(DateToDayNumber(1, 1, 1980), 138792);
  EXPECT_NE(DateToDayNumber(29, 2, 2000), -1);
  EXPECT_EQ(DateToDayNumber(29, 2, 1900), -1);
  EXPECT_EQ(DateToDayNumber(0, 1, 2000), -1);
  EXPECT_EQ(DateToDayNumber(32, 1, 2000), -1);
  EXPECT_EQ(DateToDayNumber(1, 13, 2000), -1);
  EXPECT_EQ(DateToDayNumber(31, 12, 1599), -1);
  EXPECT_EQ(DateToDayNumber(1, 1, 4000), -1);
  uint16_t d = 0, m = 0, y = 0;
  DayNumberToDate(60, d, m, y);
  EXPECT_EQ((std::array<int, 3>{d, m, y}), (std::array<int, 3>{1, 3, 1600}));
  // The failure value -1 turns into the date 0/0/0, so a failed conversion does not come back as a
  // real day.
  DayNumberToDate(-1, d, m, y);
  EXPECT_EQ((std::array<int, 3>{d, m, y}), (std::array<int, 3>{0, 0, 0}));
  // Every day from 1600 to 3999 goes to its date and back.
  for (int32_t n = 0; n <= DateToDayNumber(31, 12, 3999); ++n) {
    DayNumberToDate(n, d, m, y);
    ASSERT_EQ(DateToDayNumber(d, m, y), n);
  }
}

// The first run of the letter is the field, and its length is the width: 1991 in two places keeps
// its last digits, 91. A small letter pads with zeros, put even before a minus sign, and a capital
// pads with blanks. A picture without the letter stays as it was.
TEST(PictureFields, FollowTheFieldRule) {
  EXPECT_EQ(FillPictureField("dd/dd", 'd', 7), "07/dd");
  EXPECT_EQ(FillPictureField("dd  yy", 'y', 1991), "dd  91");
  EXPECT_EQ(FillPictureField("DD", 'd', 7), " 7");
  EXPECT_EQ(FillPictureField("dddd", 'd', -5), "00-5");
  EXPECT_EQ(FillPictureField("xx", 'd', 7), "xx");
  EXPECT_EQ(TimeText("  hh:mm:ss", 9 * 3600 + 5 * 60 + 7), "  09:05:07");
  EXPECT_EQ(DateText("dd/mm/yy", DateToDayNumber(7, 3, 1991)), "07/03/91");
}

TEST(MsgDateText, IsTwentyCharactersEndingInNul) {
  struct Case {
    uint16_t Day, Month, Year;
    int32_t Seconds;
    const char* Text;
  };
  const Case cases[] = {
      {7, 3, 1991, 9 * 3600 + 5 * 60 + 7, "07 Mar 91  09:05:07"},
      {31, 12, 1999, 86399, "31 Dec 99  23:59:59"},
      {1, 1, 2000, 0, "01 Jan 00  00:00:00"},
      {29, 2, 2004, 13 * 3600 + 45 * 60, "29 Feb 04  13:45:00"},
      {22, 12, 2026, 9 * 3600 + 5 * 60 + 7, "22 Dec 26  09:05:07"},
  };
  for (const Case& c : cases) {
    BoundedString text = MsgDateTextFor(DateToDayNumber(c.Day, c.Month, c.Year), c.Seconds);
    // The table's texts have 19 characters and a const char* ends at its NUL, so the twentieth
    // character, which belongs to the stored text, is added by hand.
    EXPECT_EQ(text.Text, std::string(c.Text) + std::string(1, '\0'));
    EXPECT_EQ(text.Text.size(), MsgDateTextLength);
  }
}

// The name before the dot is cut to five characters and read as a number, so 123456 becomes 12345.
// The result is then kept in 16 signed bits: 40000 - 65536 = -25536, and 70000 - 65536 = 4464.
// What is no number counts as 0.
TEST(MessageNumbers, FollowTheNumberRule) {
  const std::pair<const char*, int16_t> cases[] = {
      {"1.MSG", 1},      {"17.MSG", 17}, {"00042.MSG", 42},     {"123456.MSG", 12345},
      {"README.MSG", 0}, {"12A.MSG", 0}, {"40000.MSG", -25536}, {"70000.MSG", 4464},
      {"$10.MSG", 16},   {".MSG", 0},    {" 5.MSG", 5},
  };
  for (auto [name, number] : cases) EXPECT_EQ(MessageNumberOf(name), number) << name;
}

// The last character of the extension counts up, and one that is no digit becomes 1. After 9 it
// becomes 0 and a 1 is written over the character before it, whatever that was: PK9 gives P10, but
// P19 gives P10 again and 999 gives 910. The name is cut to 8 characters and the extension, taken
// from the first dot, to 3.
TEST(NextCollisionName, GivesTheNextCandidate) {
  const std::pair<const char*, const char*> cases[] = {
      {"FOO.PKT", "FOO.PK1"},
      {"FOO.PK1", "FOO.PK2"},
      {"FOO.PK9", "FOO.P10"},
      {"FOO.P10", "FOO.P11"},
      {"FOO.P19", "FOO.P10"},
      {"FOO", "FOO.001"},
      {"FOO.009", "FOO.010"},
      {"FOO.019", "FOO.010"},
      {"FOO.999", "FOO.910"},
      {"FOO.AB", "FOO.A1"},
      {"FOO.A9", "FOO.10"},
      {"FOO.A", "FOO.1"},
      {"FOO.9", "FOO.10"},
      {"FOO.19", "FOO.10"},
      {"FOO.PK$", "FOO.PK1"},
      {"0000FFFF.MO0", "0000FFFF.MO1"},
      {"ABCDEFGHIJ.TXT", "ABCDEFGH.TX1"},
      {"archive.tar.gz", "archive.ta1"},
      {"FOO.", "FOO.1"},
  };
  for (auto [name, next] : cases) EXPECT_EQ(NextCollisionName(name), next) << name;
  // The candidates of one file run through 19 names and then repeat.
  std::string candidate = "FOO.PKT";
  // PK1 to PK9 and P10 to P19 make the 19. The starting name is not put in the set, and the circle
  // does not lead back to it.
  std::set<std::string> seen;
  for (int i = 0; i < 40; ++i) seen.insert(candidate = NextCollisionName(candidate));
  EXPECT_EQ(seen.size(), 19u);
}

// Facts() gathers the fields anew at each call, so a test changes a field and calls it again to
// see the effect.
struct NoticeTest : ::testing::Test {
  MailerSetup Setup{MakeBounded("C:\\FD\\MAIL"), MakeBounded("C:\\FD\\IN"), NodeAddress{1, 100, 17, 0},
                    MakeBounded("Sysop")};
  BoundedString Unprotected = MakeBounded("C:\\UNPROT");
  NodeAddress Remote{1, 100, 222, 0};
  BoundedString Date = MsgDateTextFor(DateToDayNumber(7, 3, 1991), 9 * 3600 + 5 * 60 + 7);
  NoticeFacts Facts() const { return NoticeFacts{Setup, Unprotected, Remote, Date}; }
};

TEST_F(NoticeTest, TheWorkedExampleByteForByte) {
  MsgHeader header = BuildMsgHeader(Facts());
  EXPECT_EQ(std::string(header.begin(), header.end()), WorkedExampleHeader());
  std::string text = NoticeText(Facts());
  EXPECT_EQ(text, WorkedExampleText());
  EXPECT_EQ(text.size(), 80u);
}

// A point other than 0 puts a line before the text: its 9 bytes for point 5 turn the 80 of the
// worked example into 89. Numbers are written unsigned, so 65535 does not come out as -1.
TEST_F(NoticeTest, PointsNamesAndDirectories) {
  Setup.OwnAddress.Point = 5;
  EXPECT_EQ(NoticeText(Facts()).substr(0, 9), "\x01TOPT 5\r\n");
  EXPECT_EQ(NoticeText(Facts()).size(), 89u);
  Setup.OwnAddress.Point = 65535;
  EXPECT_EQ(NoticeText(Facts()).substr(0, 13), "\x01TOPT 65535\r\n");
  Remote = NodeAddress{1, 65535, 3, 0};
  EXPECT_NE(NoticeText(Facts()).find("from 1:65535/3.0 \r\n"), std::string::npos);
  Unprotected = MakeBounded("");
  EXPECT_NE(NoticeText(Facts()).find("\r\ncheck \r\n"), std::string::npos);
  Setup.SysopName = MakeBounded("");
  MsgHeader header = BuildMsgHeader(Facts());
  EXPECT_EQ(std::string(header.begin() + 36, header.begin() + 72), std::string(36, '\0'));
  Setup.SysopName = MakeBounded(std::string(40, 'N'));
  header = BuildMsgHeader(Facts());
  // The name's field is bytes 36 to 71. A longer name fills it with no NUL at the end and must not
  // run into byte 72, where the next field starts.
  EXPECT_EQ(std::string(header.begin() + 36, header.begin() + 72), std::string(36, 'N'));
  EXPECT_EQ(header[72], 'U');
}

// No backslash is put before the name when the directory is empty, since \8.MSG would lie in the
// root directory.
TEST(MessagePath, EmptyNetmailDirectoryMeansTheCurrentDirectory) {
  EXPECT_EQ(MessagePath(MakeBounded("C:\\FD\\MAIL"), 18), "C:\\FD\\MAIL\\18.MSG");
  EXPECT_EQ(MessagePath(MakeBounded(""), 8), "8.MSG");
}

}  // namespace
