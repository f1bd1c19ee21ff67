// What a run changes: the files it moves out of the inbound directory and
// the netmail notice it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

#include "support/station.h"
#include "support/worked_example.h"

namespace {

// Every file's content, by where it lies in the station's directories.
std::map<std::string, std::string> Contents(const Station& s) {
  std::map<std::string, std::string> all;
  // The full path is the key, so equal names in two directories stay two entries. Netmail is left
  // out because a run adds its notice there, which would upset a comparison of before and after.
  for (const std::string& dir : {s.Inbound, s.Unprotected, s.Twit})
    for (const std::string& name : ListDirectory(dir)) all[dir + "/" + name] = ReadWholeFile(dir + "/" + name);
  return all;
}

// Drops the paths, so a file that was moved or renamed still compares equal. A multiset keeps the
// count of equal contents, so a file lost or doubled shows even when another has the same text.
std::multiset<std::string> Values(const std::map<std::string, std::string>& contents) {
  std::multiset<std::string> values;
  for (const auto& [path, content] : contents) values.insert(content);
  return values;
}

// FOO.PKT is added with no attribute and counts as new. 0x21 is the archive bit 0x20 with
// read-only 0x01 added, and that one extra bit is enough to keep BAR.PKT where it is.
TEST(Mover, OnlyFilesWithExactlyTheArchiveBitMove) {
  SKIP_UNLESS_THE_ARCHIVE_BIT_STAYS_CLEARED();
  Station s;
  s.WriteAll();
  s.AddInbound("FOO.PKT", "foo");
  s.AddInbound("BAR.PKT", "bar", 0x21);
  s.AddInbound("OLD.PKT", "old", 0x00);
  s.AddInbound(".hidden", "dot");
  MakeDirectory(s.Inbound + "/SUBDIR");
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_EQ(result.Output, DosLines({"VASK 2.01", "", "2:345/67.0  unprotected session ", "Moving FOO.PKT", "",
                                     "done in 0.00 seconds", "", "Exit with Errorlevel 3"}));
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"FOO.PKT"});
  EXPECT_EQ(ListDirectory(s.Inbound), (std::vector<std::string>{".hidden", "BAR.PKT", "OLD.PKT", "SUBDIR"}));
  // The files passed over end with a stored 0x0: the run clears their attributes although it
  // leaves them in place, so the next run does not take them for new. The subdirectory gets no
  // stored attributes at all.
  for (const char* name : {"BAR.PKT", "OLD.PKT", ".hidden"})
    EXPECT_EQ(StoredAttributes(s.Inbound + "/" + name), "0x0") << name;
  EXPECT_EQ(StoredAttributes(s.Inbound + "/SUBDIR"), std::nullopt);
}

TEST(Mover, TakenNamesGetNumberedNamesAndALogLine) {
  struct Case {
    std::string Name;
    std::vector<std::string> Taken;
    std::string Arrives;
  };
  // The number replaces as many trailing characters of the extension as it needs: PKT becomes PK1,
  // then PK2 if that is taken too. A name with no extension gets .001. FOO.PK9 counts on from its
  // own digit, 9 + 1 = 10, and so becomes FOO.P10 although FOO.PK1 is free.
  const Case cases[] = {
      {"FOO.PKT", {"FOO.PKT"}, "FOO.PK1"},  {"FOO.PKT", {"FOO.PKT", "FOO.PK1"}, "FOO.PK2"},
      {"README", {"README"}, "README.001"}, {"FOO.PK9", {"FOO.PK9"}, "FOO.P10"},
      {"foo.pkt", {"FOO.PKT"}, "foo.pk1"},  // DOS names are case-blind
  };
  for (const Case& c : cases) {
    Station s;
    s.WriteAll();
    // Each taken file holds its own name as content, so an overwritten one is told from one that
    // was kept.
    for (const std::string& taken : c.Taken) ASSERT_TRUE(WriteWholeFile(s.Unprotected + "/" + taken, "kept " + taken));
    s.AddInbound(c.Name, "arrived");
    ProgramResult result = s.Run();
    EXPECT_EQ(result.ExitCode, 3);
    // The search text runs from the session line straight to "done", so it also proves that the
    // screen says nothing of the changed name; that goes to the log alone.
    EXPECT_NE(result.Output.find("session \r\nMoving " + c.Name + "\r\n\r\ndone"), std::string::npos) << c.Name;
    EXPECT_EQ(ReadWholeFile(s.Unprotected + "/" + c.Arrives), "arrived") << c.Name;
    for (const std::string& taken : c.Taken) EXPECT_EQ(ReadWholeFile(s.Unprotected + "/" + taken), "kept " + taken);
    EXPECT_EQ(s.Log(), DosLines({"----------  VASK ", Stamped('-', "2:345/67.0  unprotected session "),
                                 Stamped('!', "Moving ") + c.Name,
                                 Stamped('!', "Name problem: ") + c.Name + " changed to " + c.Arrives}));
  }
}

// A file that cannot be moved is reported, and stays where it was.
TEST(Mover, AFileThatCannotBeMovedStaysAndIsReported) {
  Station s;
  s.ConfigLines[0] = s.Root / "missing";
  s.WriteAll();
  s.AddInbound("FOO.PKT", "foo");
  ProgramResult result = s.Run();
  // The exit level tells the kind of session, not whether the moves worked, so it stays 3 here.
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_NE(result.Output.find("Moving FOO.PKT\r\nCould not move FOO.PKT\r\n\r\ndone"), std::string::npos);
  // The file stays new, to be held by the next run: said with the count,
  // and why on standard error.
  EXPECT_EQ(s.Log(), DosLines({"----------  VASK ", Stamped('-', "2:345/67.0  unprotected session "),
                               Stamped('!', "Moving FOO.PKT"), Stamped('!', "Could not move FOO.PKT"),
                               Stamped('!', "1 file left new for the next run: 1 could not be moved")}));
  std::string missing = "VASK: could not move FOO.PKT: ";
  // Only the start and the end of the error text are compared; the reason between them is left
  // open.
  std::string errors = WithoutWineNote(result.Errors);
  EXPECT_EQ(errors.substr(0, missing.size()), missing) << errors;
  EXPECT_TRUE(errors.ends_with("\r\nVASK: 1 file left new for the next run: 1 could not be moved\r\n")) << errors;
  EXPECT_EQ(ReadWholeFile(s.Inbound + "/FOO.PKT"), "foo");

  Station full;
  full.WriteAll();
  std::string candidate = "FOO.PKT";
  ASSERT_TRUE(WriteWholeFile(full.Unprotected + "/FOO.PKT", std::string("0")));
  // Takes each name the numbering would try: FOO.PKT itself, FOO.PK1 to FOO.PK9, then FOO.P10 to
  // FOO.P19, 20 names in all. The mover gives up there and does not go on to FOO.P20, so the
  // arriving file stays in the inbound directory and the count of 20 is unchanged.
  for (int i = 1; i <= 19; ++i) {
    candidate = i <= 9 ? "FOO.PK" + std::to_string(i) : "FOO.P" + std::to_string(i);
    ASSERT_TRUE(WriteWholeFile(full.Unprotected + "/" + candidate, std::to_string(i)));
  }
  full.AddInbound("FOO.PKT", "arrived");
  ASSERT_EQ(full.Run().ExitCode, 3);
  EXPECT_EQ(ReadWholeFile(full.Inbound + "/FOO.PKT"), "arrived");
  EXPECT_EQ(ListDirectory(full.Unprotected).size(), 20u);
}

TEST(Mover, TwitFilesGoToTheTwitDirectory) {
  Station s;
  // The twit entry has no point, yet it matches the session's address 2:345/67.0. The run then
  // ends with level 1, and the same numbering applies in the twit directory.
  s.ConfigLines.push_back("2:345/67");
  s.WriteAll();
  ASSERT_TRUE(WriteWholeFile(s.Twit + "/FOO.PKT", std::string("earlier")));
  s.AddInbound("FOO.PKT", "twit mail");
  ASSERT_EQ(s.Run().ExitCode, 1);
  EXPECT_EQ(ReadWholeFile(s.Twit + "/FOO.PK1"), "twit mail");
  EXPECT_EQ(ReadWholeFile(s.Twit + "/FOO.PKT"), "earlier");
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{});
}

// A target that is the inbound directory names no place to move to: no
// file is renamed within it, each is reported, and each stays new for the
// next run.
TEST(Mover, TargetEqualToTheInboundDirectoryEnds) {
  Station s;
  s.ConfigLines[0] = s.Inbound;
  s.WriteAll();
  s.AddInbound("FOO.PKT", "foo");
  s.AddInbound("BAR.PKT", "bar");
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 3);
  // If the mover looked only at whether the name was taken, each file would find itself there and
  // become FOO.PK1 or BAR.PK1. The unchanged names rule that out.
  EXPECT_EQ(ListDirectory(s.Inbound), (std::vector<std::string>{"BAR.PKT", "FOO.PKT"}));
  EXPECT_EQ(ReadWholeFile(s.Inbound + "/FOO.PKT"), "foo");
  for (const char* name : {"FOO.PKT", "BAR.PKT"})
    EXPECT_NE(result.Output.find(std::string("Moving ") + name + "\r\nCould not move " + name + "\r\n"),
              std::string::npos);
  // Nothing moved, so nothing was cleared: the next run finds them again.
  ProgramResult again = s.Run();
  EXPECT_NE(again.Output.find("Could not move FOO.PKT"), std::string::npos);
  // No stored attributes, as opposed to a stored 0x0, means the run left the file's state alone,
  // so it still counts as new after two failed runs.
  EXPECT_EQ(StoredAttributes(s.Inbound + "/FOO.PKT"), std::nullopt);
}

#ifndef _WIN32  // a symbolic link, which Windows makes only with a privilege
// The link's path differs from the inbound path as text, so comparing the two strings would not
// find them equal; the check has to see that both lead to one directory.
TEST(Mover, TheInboundDirectoryThroughALinkIsNoPlaceToMoveTo) {
  Station s;
  std::string link = s.Root / "elsewhere";
  ASSERT_EQ(symlink(s.Inbound.c_str(), link.c_str()), 0);
  s.ConfigLines[0] = link;
  s.WriteAll();
  s.AddInbound("FOO.PKT", "foo");
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_NE(result.Output.find("Moving FOO.PKT\r\nCould not move FOO.PKT\r\n"), std::string::npos);
  EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"FOO.PKT"});
  EXPECT_EQ(AttributeOf(s.Inbound + "/FOO.PKT"), 0x20);
}
#endif

TEST(Mover, AFileWrittenAgainCountsAsNewAndASecondRunFindsNothing) {
  SKIP_UNLESS_THE_ARCHIVE_BIT_STAYS_CLEARED();
  Station s;
  // A password entry for the calling node makes the session protected: level 4, and the file stays
  // in the inbound directory but loses its archive bit.
  s.Passwords = {{{2, 345, 67, 0}, "PW", 1}};
  s.WriteAll();
  s.AddInbound("FOO.PKT", "first");
  ASSERT_EQ(s.Run().ExitCode, 4);
  EXPECT_EQ(StoredAttributes(s.Inbound + "/FOO.PKT"), "0x0");
  // Moving the entry to node 99 leaves 2:345/67 without a password. The same session is now
  // unprotected, so the mover would take FOO.PKT if it still counted as new.
  s.Passwords = {{{2, 345, 99, 0}, "PW", 1}};
  s.WritePasswords();
  // Nothing new since the last run.
  ProgramResult quiet = s.Run();
  EXPECT_EQ(quiet.ExitCode, 3);
  EXPECT_EQ(quiet.Output.find("Moving"), std::string::npos);
  EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"FOO.PKT"});
  // The mailer writes the file again: it is new.
  ASSERT_TRUE(WriteWholeFile(s.Inbound + "/FOO.PKT", std::string("second, longer")));
  ProgramResult moved = s.Run();
  EXPECT_NE(moved.Output.find("Moving FOO.PKT"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(s.Unprotected + "/FOO.PKT"), "second, longer");
}

TEST(Mover, EveryFileEndsInExactlyOnePlaceWithItsContent) {
  Station s;
  s.WriteAll();
  // The remainders mix the cases. Every fourth file has attribute 0 and must stay, 8 of the 30;
  // every fifth finds its name taken in the target, 6 of them. Files 5, 10, 15 and 25 are both new
  // and blocked, while 0 and 20 are blocked but not new. Every content carries its number, so no
  // two files are alike.
  for (int i = 0; i < 30; ++i) {
    std::string name = i % 3 == 0 ? "SAME.PKT" + std::to_string(i) : "F" + std::to_string(i) + ".PKT";
    s.AddInbound(name, "content " + std::to_string(i), i % 4 == 0 ? std::optional<uint8_t>(0) : std::nullopt);
    if (i % 5 == 0) {
      ASSERT_TRUE(WriteWholeFile(s.Unprotected + "/" + name, "target " + std::to_string(i)));
    }
  }
  std::map<std::string, std::string> before = Contents(s);
  ASSERT_EQ(s.Run().ExitCode, 3);
  std::map<std::string, std::string> after = Contents(s);
  EXPECT_EQ(Values(before), Values(after));
  for (const auto& [path, content] : after)
    if (path.rfind(s.Unprotected, 0) == 0 && content.rfind("target", 0) == 0) {
      // The index operator adds an empty string for a path that was not there before, so a target
      // file that turned up under another name fails the comparison.
      EXPECT_EQ(before[path], content);
    }
}

// The worked example's netmail directory already holds 1.MSG, 2.MSG and 17.MSG, so a notice
// written by the first run is number 18. Tests that change S after SetUp must write the changed
// part out again before they run it.
struct NoticeRun : ::testing::Test {
  Station S;
  void SetUp() override { MakeWorkedExampleStation(S); }
  std::string Message(int n) const { return ReadWholeFile(S.Netmail + "/" + std::to_string(n) + ".MSG"); }
};

TEST_F(NoticeRun, TheWorkedExample) {
  ProgramResult result = S.Run();
  EXPECT_EQ(result.ExitCode, 3);
  std::string message = Message(18);
  // 190 bytes of header and 80 of text.
  EXPECT_EQ(message.size(), 270u);
  EXPECT_EQ(message, WorkedExampleHeader() + WorkedExampleText());
}

TEST_F(NoticeRun, OwnPointGivesTheToptLine) {
  S.Setup.OwnAddress.Point = 5;
  S.WriteSetup();
  ASSERT_EQ(S.Run().ExitCode, 3);
  // The added line is 9 bytes: the control byte 0x01, "TOPT 5" and CR LF, which makes 270 + 9 =
  // 279. The hex escape ends before the T, as T is no hex digit. The header is the same as without
  // a point.
  EXPECT_EQ(Message(18), WorkedExampleHeader() + "\x01TOPT 5\r\n" + WorkedExampleText());
  EXPECT_EQ(Message(18).size(), 279u);
}

TEST_F(NoticeRun, AHeaderByteOf0x1ADoesNotShortenTheMessage) {
  // Node 26 is 0x1A, the byte DOS text files use as their end mark. It lands in the header at
  // offset 166, where a reader or writer in text mode could stop short.
  S.Setup.OwnAddress.Node = 26;
  S.WriteSetup();
  ASSERT_EQ(S.Run().ExitCode, 3);
  std::string message = Message(18);
  ASSERT_EQ(message.size(), 270u);
  EXPECT_EQ(message[166], 0x1A);
  EXPECT_EQ(message.substr(190), WorkedExampleText());
}

TEST_F(NoticeRun, FirstMessageIsOne) {
  for (int n : {1, 2, 17}) unlink((S.Netmail + "/" + std::to_string(n) + ".MSG").c_str());
  ASSERT_EQ(S.Run().ExitCode, 3);
  EXPECT_EQ(ListDirectory(S.Netmail), std::vector<std::string>{"1.MSG"});
}

// A message the numbering did not see is never overwritten.
TEST_F(NoticeRun, AHiddenMessageSurvivesAndTheNextNumberIsTaken) {
  ASSERT_TRUE(WriteWholeFile(S.Netmail + "/18.MSG", std::string("hidden message")));
  // 0x02 is the hidden attribute. The numbering sees 17 as the highest and tries 18, finds that
  // file there after all and goes on to 19.
  ASSERT_TRUE(StoreAttributes(S.Netmail + "/18.MSG", 0x02));
  ASSERT_EQ(S.Run().ExitCode, 3);
  EXPECT_EQ(Message(18), "hidden message");
  EXPECT_EQ(Message(19), WorkedExampleHeader() + WorkedExampleText());
}

TEST_F(NoticeRun, NoFreeNumberLeavesNoNoticeAndSaysSo) {
  // 32767 is the largest signed 16-bit number, so there is no next one to take.
  ASSERT_TRUE(WriteWholeFile(S.Netmail + "/32767.MSG", std::string("last")));
  S.AddInbound("X", "x");
  ProgramResult result = S.Run();
  EXPECT_EQ(result.ExitCode, 3);
  // The files are moved all the same.
  EXPECT_NE(result.Output.find("1:100/222.0  unprotected session \r\nNo free message number, notice not written\r\n"
                               "Moving X\r\n\r\ndone"),
            std::string::npos)
      << result.Output;
  EXPECT_EQ(S.Log(), DosLines({"----------  VASK ", Stamped('-', "1:100/222.0  unprotected session "),
                               Stamped('!', "No free message number, notice not written"), Stamped('!', "Moving X")}));
  EXPECT_EQ(ReadWholeFile(S.Unprotected + "/X"), "x");
  // The three messages of the worked example and 32767.MSG; no notice was added.
  EXPECT_EQ(ListDirectory(S.Netmail).size(), 4u);
}

// The notice takes the letter case of the newest messages: n.msg when
// every message counted with the highest number (0 too, for a name that is
// no number) ends in exactly ".msg", else n.MSG; the check names the same
// file.
TEST(NoticeName, TakesTheCaseOfTheNewestMessages) {
  struct Case {
    std::vector<std::string> Messages;
    const char* Notice;
  };
  // With 1.MSG and 2.msg only number 2 decides, so the notice is 3.msg. "2.Msg" is not exactly
  // ".msg" and gives capitals. readme.msg counts as 0, so the next number is 1; with notes.MSG
  // beside it two names share the 0, and one in capitals is enough for 1.MSG.
  const Case cases[] = {
      {{}, "1.MSG"},
      {{"1.msg", "2.msg"}, "3.msg"},
      {{"1.MSG", "2.msg"}, "3.msg"},
      {{"5.msg", "3.MSG"}, "6.msg"},
      {{"7.MSG", "2.msg"}, "8.MSG"},
      {{"2.Msg"}, "3.MSG"},
      {{"readme.msg"}, "1.msg"},
      {{"readme.msg", "notes.MSG"}, "1.MSG"},
  };
  for (const Case& c : cases) {
    Station s;
    s.WriteAll();
    for (const std::string& name : c.Messages)
      ASSERT_TRUE(WriteWholeFile(s.Netmail + "/" + name, std::string("older")));
    // The check must come before the run: once the notice is written, the next free number is one
    // higher.
    ProgramResult check = RunProgram(VASK_STATION_BINARY, {"check"}, s.Environment, s.WorkingDirectory);
    EXPECT_NE(check.Output.find(std::string("Notice: ") + c.Notice + "  ->"), std::string::npos) << c.Notice << "\n"
                                                                                                 << check.Output;
    EXPECT_EQ(s.Run().ExitCode, 3);
    EXPECT_TRUE(FileExists(s.Netmail + "/" + c.Notice)) << c.Notice;
    // One file more than before: the run wrote one notice and the check wrote none.
    EXPECT_EQ(ListDirectory(s.Netmail).size(), c.Messages.size() + 1) << c.Notice;
  }
}

TEST_F(NoticeRun, QuietRunsMoveFilesAndWriteNoNotice) {
  S.AddInbound("NEW.PKT", "new");
  ProgramResult result = S.Run({"-q"});
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_FALSE(FileExists(S.Netmail + "/18.MSG"));
  EXPECT_EQ(ListDirectory(S.Unprotected), std::vector<std::string>{"NEW.PKT"});
}

TEST_F(NoticeRun, NamesAndDirectories) {
  // The name field is 36 bytes at offset 36. A name of 40 is cut to fill it with no closing zero,
  // and the U at offset 72 shows that the next field was not overrun.
  S.Setup.SysopName = std::string(40, 'S');
  S.ConfigLines[0] = "";
  // 65535 is the largest value of 16 bits; read as signed it would print as -1.
  S.InboundSession.Remote = NodeAddress{65535, 65535, 3, 0};
  S.WriteAll();
  ASSERT_EQ(S.Run().ExitCode, 3);
  std::string message = Message(18);
  EXPECT_EQ(message.substr(36, 36), std::string(36, 'S'));
  EXPECT_EQ(message[72], 'U');
  EXPECT_NE(message.find("from 65535:65535/3.0 \r\n\r\ncheck \r\n"), std::string::npos);
  Station empty;
  empty.Setup.SysopName = "";
  empty.WriteAll();
  ASSERT_EQ(empty.Run().ExitCode, 3);
  // An empty name leaves the whole field zero, with no stray bytes behind it.
  EXPECT_EQ(ReadWholeFile(empty.Netmail + "/1.MSG").substr(36, 36), std::string(36, '\0'));
}

// A failing write of the notice ends the run: the notice cut short is
// removed, so no reader shows a broken message, and the session's files
// are not moved.
TEST_F(NoticeRun, AFailingTextWriteEndsTheRunBeforeTheMover) {
  S.AddInbound("NEW.PKT", "new");
  // Makes writing 18.MSG fail with error 101, which comes back as the exit code and in the error
  // line.
  S.Environment["VASK_TEST_FAULT"] = "write@18.MSG:2:101";
  ProgramResult result = S.Run();
  EXPECT_EQ(result.ExitCode, 101);
  EXPECT_NE(result.Output.find(RuntimeErrorLine(101, Location::NoticeClose)), std::string::npos);
  // "<missing>" is what the reading helper returns for a file that is not there, so the partial
  // notice is gone.
  EXPECT_EQ(Message(18), "<missing>");
  EXPECT_EQ(ListDirectory(S.Inbound), std::vector<std::string>{"NEW.PKT"});
  // The log kept what was written before the failure.
  EXPECT_EQ(ReadWholeFile(S.MailerDir + "/VASK.LOG"),
            DosLines({"----------  VASK ", Stamped('-', "1:100/222.0  unprotected session ")}));
}

}  // namespace
