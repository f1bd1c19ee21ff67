// The twit list, the password list, the log and the clock as a whole run
// sees them.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/station.h"

namespace {

// Writes the station's files as the test has set them, runs once and returns the exit code as the
// session's level: here 1 is a twit, 2 too few bytes received, 3 unprotected and 4 protected.
// Changes to the station's fields have to come before the call, since WriteAll is what puts them
// on disk.
int LevelWith(Station& s) {
  s.WriteAll();
  return s.Run().ExitCode;
}

TEST(TwitList, AbbreviatedAddressesAndBlankLines) {
  struct Case {
    NodeAddress Own, Remote;
    std::vector<std::string> Lines;
    int Level;
  };
  // Parts left out in front are filled in from the station's own address: with 2:345/6.0, "67"
  // becomes 2:345/67.0, and with 2:345/67.1, ".0" becomes 2:345/67.0, the point's boss. A point
  // left out at the end counts as 0, so "2:345/67" does not match the remote 2:345/67.3.
  const Case cases[] = {
      {{2, 345, 6, 0}, {2, 345, 67, 0}, {"67"}, 1},
      {{2, 345, 6, 0}, {2, 345, 67, 0}, {"345/67"}, 1},
      {{2, 345, 6, 0}, {2, 345, 67, 3}, {"2:345/67"}, 3},
      {{2, 345, 6, 0}, {2, 345, 67, 3}, {"2:345/67.3"}, 1},
      {{2, 345, 6, 0}, {2, 345, 67, 0}, {"2:345/67 "}, 3},  // the blank makes the node part invalid
      {{2, 345, 6, 0}, {2, 345, 67, 0}, {"1:1/1", "2:345/67", "3:3/3"}, 1},
      // A blank line names no twit node: a point's boss is not made one.
      {{2, 345, 67, 1}, {2, 345, 67, 0}, {""}, 3},
      {{2, 345, 67, 1}, {2, 345, 67, 0}, {"   "}, 3},
      {{2, 345, 67, 1}, {2, 345, 67, 0}, {}, 3},
      {{2, 345, 67, 1}, {2, 345, 67, 0}, {".0"}, 1},
  };
  for (const Case& c : cases) {
    Station s;
    s.Setup.OwnAddress = c.Own;
    s.InboundSession.Remote = c.Remote;
    // Appended, not assigned: the first two lines of VASK.CFG are the unprotected and twit
    // directories, and twit entries follow them.
    s.ConfigLines.insert(s.ConfigLines.end(), c.Lines.begin(), c.Lines.end());
    EXPECT_EQ(LevelWith(s), c.Level) << testing::PrintToString(c.Lines);
  }
}

TEST(TwitList, TwoHundredEntriesAndAWarningForMore) {
  Station s;
  for (int i = 1; i <= 200; ++i) s.ConfigLines.push_back("1:1/" + std::to_string(i));
  s.InboundSession.Remote = NodeAddress{1, 1, 200, 0};
  EXPECT_EQ(LevelWith(s), 1);
  s.InboundSession.Remote = NodeAddress{1, 1, 201, 0};
  s.ConfigLines.push_back("1:1/201");
  s.ConfigLines.push_back("1:1/202");
  s.WriteAll();
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_EQ(result.Errors, "VASK: VASK.CFG lists more than 200 twit nodes; the lines after the 200th are ignored\r\n");
}

TEST(TwitList, ConfigFileEndingWithoutLineEndOrWithCtrlZ) {
  Station s;
  s.WriteAll();
  ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/VASK.CFG", s.Unprotected + "\r\n" + s.Twit + "\r\n2:345/67"));
  EXPECT_EQ(s.Run().ExitCode, 1);
  ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/VASK.CFG", s.Unprotected + "\r\n" + s.Twit +
                                                            "\r\n\x1A"
                                                            "2:345/67\r\n"));
  EXPECT_EQ(s.Run().ExitCode, 3);
}

// The directory lines are upper-cased; the case-blind lookup still finds
// the host directories, and the notice names them as VASK.CFG does after
// upper-casing. Drive V: is mapped, not the drive of the station's own
// host paths, which a Windows host reads as DOS paths on its drives.
TEST(TwitList, DirectoryLinesAreUpperCased) {
  Station s;
  MakeDirectory(s.Root / "c/files/unprot");
  s.Environment["VASK_DRIVE_V"] = s.Root / "c";
  // Replaces the whole list, the unprotected directory first, and leaves no twit entries.
  s.ConfigLines = {"v:\\files\\unprot", "v:\\files\\twit"};
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_EQ(ListDirectory(s.Root / "c/files/unprot"), std::vector<std::string>{"NEW.PKT"});
  std::string notice = ReadWholeFile(s.Netmail + "/1.MSG");
  EXPECT_NE(notice.find("check V:\\FILES\\UNPROT\r\n"), std::string::npos);
}

TEST(PasswordList, OnlyAUsablePasswordForTheExactAddressProtects) {
  const NodeAddress remote{2, 345, 67, 0};
  struct Case {
    const char* Name;
    std::vector<PasswordFields> Entries;
    int Level;
  };
  // Bit 0 of the flag byte decides: 0xFE has every other bit set and does not protect, 0x81 has it
  // set and does. An entry with an empty password is passed over without ending the scan, so a
  // usable one behind it still counts.
  const Case cases[] = {
      {"match", {{remote, "PW", 1}}, 4},
      {"empty password", {{remote, "", 1}}, 3},
      {"flag bit clear", {{remote, "PW", 0xFE}}, 3},
      {"other flag bits ignored", {{remote, "PW", 0x81}}, 4},
      {"entry for a point", {{{2, 345, 67, 7}, "PW", 1}}, 3},
      {"empty, then a usable one", {{remote, "", 1}, {remote, "PW", 1}}, 4},
      {"second of two", {{{1, 1, 1, 0}, "X", 1}, {remote, "PW", 1}}, 4},
  };
  for (const Case& c : cases) {
    Station s;
    s.Passwords = c.Entries;
    EXPECT_EQ(LevelWith(s), c.Level) << c.Name;
  }
  // The reverse of the point case above: an entry for the boss, point 0, does not protect a
  // session with its point 7.
  Station point;
  point.InboundSession.Remote = NodeAddress{2, 345, 67, 7};
  point.Passwords = {{remote, "PW", 1}};
  EXPECT_EQ(LevelWith(point), 3);
}

TEST(PasswordList, TheFirstProtectingEntryEndsTheScan) {
  Station s;
  s.Passwords = {{{2, 345, 67, 0}, "PW", 1}};
  s.WriteAll();
  Bytes damaged = PasswordEntryBytes({{2, 345, 67, 0}, "PW", 1});
  // One whole entry of 18 bytes and 7 bytes of a second, 25 in all, so reading the second comes up
  // short.
  damaged.resize(18 + 7, 0xEE);  // a damaged tail behind it
  ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/PASSWORD.FD", damaged));
  EXPECT_EQ(s.Run().ExitCode, 4);
  // Without a protecting entry before it, the partial entry is read: 100.
  s.InboundSession.Remote = NodeAddress{2, 345, 68, 0};
  // Rewrites just the history; WriteAll would replace the damaged PASSWORD.FD with the list in
  // s.Passwords.
  s.WriteHistory();
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 100);
  EXPECT_NE(result.Output.find(RuntimeErrorLine(100, Location::PasswordRead)), std::string::npos);
}

TEST(Log, HeaderStampsAndAppending) {
  Station s;
  s.WriteAll();
  s.Environment["VASK_TEST_CLOCK"] = "2026-12-22 14:30:00";
  ASSERT_EQ(s.Run().ExitCode, 3);
  s.InboundSession.Remote = NodeAddress{2, 345, 68, 0};
  s.InboundSession.BytesReceived = 57;
  s.WriteHistory();
  s.Environment["VASK_TEST_CLOCK"] = "2026-12-22 09:05:07";
  ASSERT_EQ(s.Run().ExitCode, 2);
  EXPECT_EQ(s.Log(), DosLines({"----------  VASK ", "- 14:30:00  2:345/67.0  unprotected session ", "----------  VASK ",
                               Stamped('-', "2:345/68.0 "), Stamped('-', "only 57 bytes received")}));
}

TEST(Log, ACtrlZAtTheEndIsReplacedByTheNewText) {
  Station s;
  s.InboundSession.BytesReceived = 5;
  s.WriteAll();
  // The text is cut at the first Ctrl-Z, so the second one and the junk behind it go too.
  ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/VASK.LOG", std::string("earlier\r\n\x1A\x1A junk")));
  ASSERT_EQ(s.Run().ExitCode, 2);
  EXPECT_EQ(s.Log(), "earlier\r\n" + DosLines({"----------  VASK ", Stamped('-', "2:345/67.0 "),
                                               Stamped('-', "only 5 bytes received")}));
}

// A log that exists but cannot be read is never emptied.
TEST(Log, AnUnreadableLogIsLeftAsItWas) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/VASK.LOG", std::string("precious\r\n")));
  // The first open of VASK.LOG fails with code 5. A missing log is simply created, so this failure
  // must not be taken for a missing file, or the old text would be lost.
  s.Environment["VASK_TEST_FAULT"] = "open@VASK.LOG:1:5";
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 5);
  EXPECT_EQ(result.Output, DosLines({"VASK 2.01", "", RuntimeErrorLine(5, Location::LogHeader)}));
  EXPECT_EQ(s.Log(), "precious\r\n");
  EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"NEW.PKT"});
  // No attribute was stored at all: the run ended before its clearing pass, and the file stays new
  // for the next run.
  EXPECT_EQ(StoredAttributes(s.Inbound + "/NEW.PKT"), std::nullopt);
}

TEST(Log, AFailingCloseEndsTheRunAfterTheAttributesWereCleared) {
  Station s;
  s.InboundSession.BytesReceived = 5;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  s.Environment["VASK_TEST_FAULT"] = "close@VASK.LOG:1:5";
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 5);
  EXPECT_NE(result.Output.find("could not be mail\r\n" + RuntimeErrorLine(5, Location::LogClose) + "\r\n"),
            std::string::npos);
  // Where the file system keeps a cleared archive bit (not wine's), it
  // shows that the closing pass came first.
  if (ArchiveBitStaysCleared()) {
    EXPECT_EQ(StoredAttributes(s.Inbound + "/NEW.PKT"), "0x0");
  }
}

TEST(Clock, ElapsedTimeInTicksOf18Point23) {
  struct Case {
    const char* Ticks;
    const char* Seconds;
  };
  // Each pair is the tick count at the start and at the end. 1823 ticks / 18.23 give 100.00
  // seconds, and one tick gives 0.0549, shown as 0.05. Across midnight, 30 + 1573040 - 1573000 =
  // 70 ticks, or 3.84 seconds.
  const Case cases[] = {
      {"1000,1000", "0.00"},
      {"1000,1001", "0.05"},
      {"0,1823", "100.00"},
      // At midnight the count starts again: one day of ticks is added.
      {"1573000,30", "3.84"},
  };
  for (const Case& c : cases) {
    Station s;
    s.OutboundSession.SessionTime.Hour = 10;
    s.WriteAll();
    s.Environment["VASK_TEST_TICKS"] = c.Ticks;
    ProgramResult result = s.Run();
    // The line ends on both sides pin the whole line, so extra digits or text around the figure
    // would fail the test.
    EXPECT_NE(result.Output.find(std::string("\r\ndone in ") + c.Seconds + " seconds\r\n"), std::string::npos)
        << c.Ticks << ": " << result.Output;
  }
}

}  // namespace
