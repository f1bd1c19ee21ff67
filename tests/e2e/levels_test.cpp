// Every exit level of a run, the early stops, and the runtime errors, on
// real stations, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "support/station.h"

namespace {

// The banner and blank line come before anything can stop the run, so the early stops and runtime
// errors are expected to show them too.
const std::vector<std::string> Banner = {"VASK 2.01", ""};

// For runs that reach their end: the closing lines depend on the level, so the text must agree
// with the exit code.
std::string RunOutput(const std::vector<std::string>& middle, int level) {
  std::vector<std::string> lines = Banner;
  lines.insert(lines.end(), middle.begin(), middle.end());
  for (const std::string& line : ClosingLines(level)) lines.push_back(line);
  return DosLines(lines);
}

// For runs that stop early: no closing lines are added, and as the comparison is exact, a run that
// went on to print them would fail.
std::string StoppedOutput(const std::vector<std::string>& middle) {
  std::vector<std::string> lines = Banner;
  lines.insert(lines.end(), middle.begin(), middle.end());
  return DosLines(lines);
}

// Gives each test a fresh station with one new and one old file in the inbound. Tests that loop
// over cases build a station of their own for each, since a run changes the folders, the log and
// the attributes.
struct LevelsTest : ::testing::Test {
  Station S;
  void SetUp() override {
    // The station's files go to disk here. A test that changes a field of S afterwards must write
    // the file concerned again, or the run sees the old values.
    S.WriteAll();
    S.AddInbound("NEW.PKT", "new mail");
    // Attribute 0x00 has the archive bit cleared, which marks the file as left from an earlier
    // session. NEW.PKT has no attribute stored and so counts as new.
    S.AddInbound("OLD.PKT", "old mail", 0x00);
  }
  // Nothing moved and no attribute stored; where the file system keeps no
  // cleared archive bit (wine's), the old file's stored byte cannot show.
  void ExpectInboundUntouched() {
    // The extra parentheses keep the comma between the two names from splitting the macro's
    // arguments.
    EXPECT_EQ(ListDirectory(S.Inbound), (std::vector<std::string>{"NEW.PKT", "OLD.PKT"}));
    EXPECT_EQ(ListDirectory(S.Unprotected), std::vector<std::string>{});
    // No stored attribute means the closing steps did not run, for they would have left "0x0"
    // here.
    EXPECT_EQ(StoredAttributes(S.Inbound + "/NEW.PKT"), std::nullopt);
    if (ArchiveBitStaysCleared()) {
      EXPECT_EQ(StoredAttributes(S.Inbound + "/OLD.PKT"), "0x0");
    }
  }
};

TEST_F(LevelsTest, UnprotectedSessionGetsLevel3TheNoticeAndItsFilesMoved) {
  // Where the bit does not stay cleared, OLD.PKT cannot be told from a new file, and the lists
  // below would not hold.
  SKIP_UNLESS_THE_ARCHIVE_BIT_STAYS_CLEARED();
  ProgramResult result = S.Run();
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_EQ(result.Output, RunOutput({"2:345/67.0  unprotected session ", "Moving NEW.PKT"}, 3));
  EXPECT_EQ(result.Errors, "");
  EXPECT_EQ(S.Log(), DosLines({"----------  VASK ", Stamped('-', "2:345/67.0  unprotected session "),
                               Stamped('!', "Moving NEW.PKT")}));
  EXPECT_EQ(ListDirectory(S.Unprotected), std::vector<std::string>{"NEW.PKT"});
  EXPECT_EQ(ReadWholeFile(S.Unprotected + "/NEW.PKT"), "new mail");
  EXPECT_EQ(ListDirectory(S.Inbound), std::vector<std::string>{"OLD.PKT"});
  EXPECT_EQ(ListDirectory(S.Netmail), std::vector<std::string>{"1.MSG"});
}

TEST_F(LevelsTest, ProtectedSessionGetsLevel4AndNothingMoves) {
  // The entry carries the address of the caller, 2:345/67.0, and that match is what makes the
  // session protected.
  S.Passwords.push_back(PasswordFields{NodeAddress{2, 345, 67, 0}, "PW", 1});
  S.WritePasswords();
  ProgramResult result = S.Run();
  EXPECT_EQ(result.ExitCode, 4);
  EXPECT_EQ(result.Output, RunOutput({"2:345/67.0  password protected session "}, 4));
  EXPECT_EQ(S.Log(), DosLines({"----------  VASK ", Stamped('-', "2:345/67.0  password protected session ")}));
  EXPECT_EQ(ListDirectory(S.Netmail), std::vector<std::string>{});
  EXPECT_EQ(ListDirectory(S.Inbound), (std::vector<std::string>{"NEW.PKT", "OLD.PKT"}));
  // The closing steps clear every attribute, so the new file is old now,
  // where the file system keeps a cleared archive bit (not wine's).
  if (ArchiveBitStaysCleared()) {
    EXPECT_EQ(StoredAttributes(S.Inbound + "/NEW.PKT"), "0x0");
  }
}

TEST_F(LevelsTest, TwitNodeGetsLevel1EvenWhenItSentLittle) {
  SKIP_UNLESS_THE_ARCHIVE_BIT_STAYS_CLEARED();
  // Written without a point, the line still matches 2:345/67.0. SetUp has already written
  // VASK.CFG, so it is written again.
  S.ConfigLines.push_back("2:345/67");
  S.WriteConfig();
  // Ten bytes would alone give level 2. Level 1 shows that the twit list is asked before the byte
  // count.
  S.InboundSession.BytesReceived = 10;
  S.WriteHistory();
  ProgramResult result = S.Run();
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Output, RunOutput({"2:345/67.0 TwitNode", "Moving NEW.PKT"}, 1));
  EXPECT_EQ(S.Log(),
            DosLines({"----------  VASK ", Stamped('-', "2:345/67.0 TwitNode"), Stamped('!', "Moving NEW.PKT")}));
  EXPECT_EQ(ListDirectory(S.Twit), std::vector<std::string>{"NEW.PKT"});
  EXPECT_EQ(ListDirectory(S.Netmail), std::vector<std::string>{});
}

TEST_F(LevelsTest, ByteThresholdDecidesBeforeThePasswordList) {
  struct Case {
    int32_t Bytes;
    int Level;
  };
  // The limit lies between 100, still too little, and 101, enough. A count of -1 must stay
  // negative, as read unsigned it would be huge, and 65536 would turn into 0 if only its lower 16
  // bits were kept.
  for (Case c : {Case{100, 2}, Case{0, 2}, Case{-1, 2}, Case{101, 3}, Case{65536, 3}}) {
    Station s;
    s.InboundSession.BytesReceived = c.Bytes;
    // An empty password list would stop the run: it is not read here.
    s.Passwords.clear();
    s.WriteAll();
    // These runs get past the byte count and do read the list, so it needs a record. The record is
    // for node 99, which leaves the caller, node 67, unprotected.
    if (c.Level == 3) {
      s.Passwords = {PasswordFields{NodeAddress{2, 345, 99, 0}, "X", 1}};
      s.WritePasswords();
    }
    ProgramResult result = s.Run();
    EXPECT_EQ(result.ExitCode, c.Level) << c.Bytes;
    if (c.Level != 2) continue;
    std::string count = std::to_string(c.Bytes);
    EXPECT_EQ(result.Output, RunOutput({"2:345/67.0 only " + count + " bytes received, could not be mail"}, 2));
    // The log has the address and the count on two stamped lines and, unlike the console, no
    // "could not be mail".
    EXPECT_EQ(s.Log(), DosLines({"----------  VASK ", Stamped('-', "2:345/67.0 "),
                                 Stamped('-', "only ") + count + " bytes received"}));
  }
}

TEST_F(LevelsTest, OutboundSessionLeavesTheLogAloneAndClearsAttributes) {
  // Moves the outbound session to a time after the inbound one, which makes it the last session.
  S.OutboundSession.SessionTime.Hour = 10;
  S.WriteHistory();
  // Opening the log for writing cuts off a closing Ctrl-Z, so finding that byte again shows the
  // log was not opened for writing.
  ASSERT_TRUE(WriteWholeFile(S.MailerDir + "/VASK.LOG", std::string("old log\r\n\x1A")));
  ProgramResult result = S.Run();
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Output, RunOutput({"Last session was a outbound session"}, 0));
  EXPECT_EQ(S.Log(), "old log\r\n\x1A");
  EXPECT_EQ(ListDirectory(S.Inbound), (std::vector<std::string>{"NEW.PKT", "OLD.PKT"}));
  if (ArchiveBitStaysCleared()) {
    // The attributes are cleared after an outbound session too, so a file that came in before it
    // counts as old in the next run.
    EXPECT_EQ(StoredAttributes(S.Inbound + "/NEW.PKT"), "0x0");
  }
}

TEST_F(LevelsTest, QuietOnlyAsTheExactFirstArgument) {
  struct Case {
    std::vector<std::string> Arguments;
    bool Notice;
  };
  // Either letter case works, but only as the whole first argument: -Q in second place, without
  // its dash or with a letter more still sends the notice. The files move in each case.
  const Case cases[] = {{{"-Q"}, false}, {{"-q"}, false}, {{"-x", "-Q"}, true},
                        {{"Q"}, true},   {{"-QQ"}, true}, {{}, true}};
  for (const Case& c : cases) {
    Station s;
    s.WriteAll();
    s.AddInbound("NEW.PKT", "new");
    ProgramResult result = s.Run(c.Arguments);
    EXPECT_EQ(result.ExitCode, 3);
    EXPECT_EQ(FileExists(s.Netmail + "/1.MSG"), c.Notice) << testing::PrintToString(c.Arguments);
    EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
  }
}

TEST_F(LevelsTest, MissingFdStopsWithLevel0AndWritesNothingMore) {
  // Three ways to have no folder: empty, a lone backslash that leaves nothing once it is taken
  // off, and not set at all. The list's type is written out because a nullptr beside string
  // literals cannot be deduced.
  for (const char* value : std::initializer_list<const char*>{"", "\\", nullptr}) {
    Station s;
    s.WriteAll();
    s.AddInbound("NEW.PKT", "new");
    if (value)
      s.Environment["FD"] = value;
    else
      s.Environment.erase("FD");
    ProgramResult result = s.Run();
    EXPECT_EQ(result.ExitCode, 0);
    // The level is 0, as after an outbound session, so only the console text tells the two apart.
    EXPECT_EQ(result.Output, StoppedOutput({"Can't find variable FD"}));
    EXPECT_EQ(StoredAttributes(s.Inbound + "/NEW.PKT"), std::nullopt);
    EXPECT_FALSE(FileExists(s.MailerDir + "/VASK.LOG"));
  }
}

TEST_F(LevelsTest, FdWithClosingBackslashesBehavesAsWithout) {
  S.Environment["FD"] = S.MailerDir + "\\";
  EXPECT_EQ(S.Run().ExitCode, 3);
  // A second station for two backslashes, because the first run has already changed the files of
  // S.
  Station s;
  s.WriteAll();
  s.Environment["FD"] = s.MailerDir + "\\\\";
  EXPECT_EQ(s.Run().ExitCode, 3);
}

// Levels 98 and 99 on every host: the station is left as it was.
TEST_F(LevelsTest, MissingConfigStopsWith98) {
  unlink((S.MailerDir + "/VASK.CFG").c_str());
  ProgramResult result = S.Run();
  EXPECT_EQ(result.ExitCode, 98);
  EXPECT_EQ(result.Output, StoppedOutput({"Can't find VASK.CFG, read the fucking manual ;-)", ""}));
  std::string said = "VASK: cannot open VASK.CFG (" + S.MailerDir + "/VASK.CFG): ";
#ifdef _WIN32
  // The path is shown in the host's form, so its slashes are turned. The reason is in the system's
  // own words, so only the start and the end are compared.
  std::replace(said.begin(), said.end(), '/', '\\');
  EXPECT_TRUE(result.Errors.starts_with(said) && result.Errors.ends_with(" (vask-station check tells more)\r\n"))
      << result.Errors;
#else
  EXPECT_EQ(result.Errors, said + "No such file or directory (vask-station check tells more)\r\n");
#endif
  ExpectInboundUntouched();
  EXPECT_FALSE(FileExists(S.MailerDir + "/VASK.LOG"));
}

TEST_F(LevelsTest, NetmailDirectoryThatCannotBeEnteredStopsEveryRunWith99) {
  // The folder is set with a closing slash, and the messages below name it without one.
  S.Setup.NetmailDir = S.Root / "nope/";
  S.WriteSetup();
  // With -Q no notice would be written, yet the folder must still be entered: the check comes
  // before the question whether there is a notice.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, std::vector<std::string>{"-Q"}}) {
    ProgramResult result = S.Run(arguments);
    EXPECT_EQ(result.ExitCode, 99);
    EXPECT_EQ(result.Output, StoppedOutput({"Can't change to " + S.Root / "nope" + " check name !"}));
    // On Windows the host's own form of the path follows in brackets.
    std::string said = "VASK: cannot enter the netmail directory " + S.Root / "nope";
    EXPECT_TRUE(result.Errors.starts_with(said) && result.Errors.ends_with(" (vask-station check tells more)\r\n"))
        << result.Errors;
#ifndef _WIN32
    EXPECT_EQ(result.Errors,
              said + ": there is no folder nope in " + S.Root.Path + " (vask-station check tells more)\r\n");
#endif
  }
  // The same holds for an outbound session, which needs no netmail folder either: the stop comes
  // before the two sessions are compared.
  S.OutboundSession.SessionTime.Hour = 10;
  S.WriteHistory();
  EXPECT_EQ(S.Run().ExitCode, 99);
  ExpectInboundUntouched();
  EXPECT_FALSE(FileExists(S.MailerDir + "/VASK.LOG"));
}

// A file or console operation without handling of its own ends the run
// with its DOS code: nothing after the report, no attributes cleared.
TEST(RuntimeErrors, EndTheRunWithTheDosCode) {
  // Each also says on standard error what it was doing, to which file
  // (with its host path) and why: the POSIX host's words here, the
  // system's own on Windows.
  struct Case {
    const char* Name;
    // A plain function pointer, so the lambdas in the table can capture nothing and must take
    // paths from the station they are given.
    void (*Break)(Station&);
    int Code;
    Location Where;
    const char* Doing;
    const char* File;
    // Null where the reason names the station's root, which is known only in the loop and put
    // together there.
    const char* Why;
  };
  const char* tooShort = "the file is too short: it ends before what VASK reads of it";
  const char* readOnly =
      "the file is read-only (its owner may not write it), and VASK opens it for writing as DOS programs do";
  const char* missing = "No such file or directory";
  // Code 2 stands for a missing file, 3 for a missing folder, 5 for a refused open and 100 for a
  // file that ends too soon. A history record is 102 bytes, so the file of 101 holds no whole one.
  const Case cases[] = {
      {"no INBOUND.HIS", [](Station& s) { unlink((s.MailerDir + "/INBOUND.HIS").c_str()); }, 2, Location::HistoryOpen,
       "cannot open", "INBOUND.HIS", missing},
      {"no OUTBOUND.HIS", [](Station& s) { unlink((s.MailerDir + "/OUTBOUND.HIS").c_str()); }, 2, Location::HistoryOpen,
       "cannot open", "OUTBOUND.HIS", missing},
      {"INBOUND.HIS of 101 bytes",
       [](Station& s) { WriteWholeFile(s.MailerDir + "/INBOUND.HIS", std::string(101, 'x')); }, 100,
       Location::HistoryRead, "cannot read", "INBOUND.HIS", tooShort},
      {"empty OUTBOUND.HIS", [](Station& s) { WriteWholeFile(s.MailerDir + "/OUTBOUND.HIS", std::string()); }, 100,
       Location::HistoryRead, "cannot read", "OUTBOUND.HIS", tooShort},
      {"empty PASSWORD.FD", [](Station& s) { WriteWholeFile(s.MailerDir + "/PASSWORD.FD", std::string()); }, 100,
       Location::PasswordRead, "cannot read", "PASSWORD.FD", tooShort},
      {"no PASSWORD.FD", [](Station& s) { unlink((s.MailerDir + "/PASSWORD.FD").c_str()); }, 2, Location::PasswordOpen,
       "cannot open", "PASSWORD.FD", missing},
      {"short SETUP.FD",
       [](Station& s) {
         Bytes bytes = SetupFileBytes(s.Setup);
         // 10000 bytes still hold the netmail folder, which is read first, but end before the
         // sysop's name, so the error falls at SetupSysopName.
         bytes.resize(10000);
         WriteWholeFile(s.MailerDir + "/SETUP.FD", bytes);
       },
       100, Location::SetupSysopName, "cannot read", "SETUP.FD", tooShort},
      {"read-only SETUP.FD", [](Station& s) { SetFileMode(s.MailerDir + "/SETUP.FD", 0444); }, 5, Location::SetupOpen,
       "cannot open", "SETUP.FD", readOnly},
      {"read-only INBOUND.HIS", [](Station& s) { SetFileMode(s.MailerDir + "/INBOUND.HIS", 0444); }, 5,
       Location::HistoryOpen, "cannot open", "INBOUND.HIS", readOnly},
      {"read-only VASK.LOG",
       [](Station& s) {
         // The text must be written before the mode is set, as the file cannot be opened for
         // writing afterwards.
         WriteWholeFile(s.MailerDir + "/VASK.LOG", std::string("kept\r\n"));
         SetFileMode(s.MailerDir + "/VASK.LOG", 0444);
       },
       5, Location::LogHeader, "cannot open or write to", "VASK.LOG", readOnly},
      {"FD names a missing directory", [](Station& s) { s.Environment["FD"] = s.Root / "missing"; }, 3,
       Location::SetupOpen, "cannot open", "SETUP.FD", nullptr},
      {"no SETUP.FD", [](Station& s) { unlink((s.MailerDir + "/SETUP.FD").c_str()); }, 2, Location::SetupOpen,
       "cannot open", "SETUP.FD", missing},
  };
  for (const Case& c : cases) {
    Station s;
    s.WriteAll();
    s.AddInbound("NEW.PKT", "new");
    c.Break(s);
    std::string logBefore = s.Log();
    ProgramResult result = s.Run();
    EXPECT_EQ(result.ExitCode, c.Code) << c.Name;
    std::string report = RuntimeErrorLine(c.Code, c.Where) + "\r\n";
    std::string expectedStart = DosLines(Banner);
    // The start and the end are compared apart, as a run that fails late has printed other lines
    // between the banner and the report.
    EXPECT_EQ(result.Output.substr(0, expectedStart.size()), expectedStart) << c.Name;
    EXPECT_TRUE(result.Output.size() >= report.size() &&
                result.Output.substr(result.Output.size() - report.size()) == report)
        << c.Name << ": " << result.Output;
    // In the case with code 3, FD itself names the missing folder, so the path in the message lies
    // there and not in the mailer's folder.
    std::string directory = c.Code == 3 ? s.Root / "missing" : s.MailerDir;
    std::string said = std::string("VASK: ") + c.Doing + " " + c.File + " (" + directory + "/" + c.File + "): ";
#ifdef _WIN32
    std::replace(said.begin(), said.end(), '/', '\\');
#endif
    std::string why = c.Why ? c.Why : "there is no folder missing in " + s.Root.Path;
    EXPECT_EQ(result.Errors.substr(0, said.size()), said) << c.Name << ": " << result.Errors;
    // Exactly one line end: the whole message must fit on one line.
    EXPECT_EQ(std::count(result.Errors.begin(), result.Errors.end(), '\n'), 1) << c.Name << ": " << result.Errors;
    EXPECT_TRUE(result.Errors.ends_with(" (vask-station check tells more)\r\n")) << c.Name << ": " << result.Errors;
#ifndef _WIN32
    EXPECT_EQ(result.Errors, said + why + " (vask-station check tells more)\r\n") << c.Name;
#endif
    EXPECT_EQ(StoredAttributes(s.Inbound + "/NEW.PKT"), std::nullopt) << c.Name;
    EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"NEW.PKT"}) << c.Name;
    if (std::string(c.Name) == "read-only VASK.LOG") {
      EXPECT_EQ(s.Log(), logBefore);
    }
  }
}

// Every step of the readers and writers that can fail ends the run at its
// own location, with the line on standard error that names it, and
// nothing moved before the mover's turn: each made to fail by the fault
// switch with code 29.
TEST(RuntimeErrors, EachStepOfTheReadersAndWritersEndsTheRunAtItsPlace) {
  struct Case {
    const char* Fault;
    Location Where;
    const char* Doing;
    const char* File;
  };
  const Case cases[] = {
      {"open@SETUP.FD:1:29", Location::SetupOpen, "cannot open", "SETUP.FD"},
      {"read@SETUP.FD:1:29", Location::SetupNetmailDir, "cannot read", "SETUP.FD"},
      {"close@SETUP.FD:1:29", Location::SetupClose, "cannot close", "SETUP.FD"},
      {"read@VASK.CFG:1:29", Location::ConfigUnprotectedDir, "cannot read", "VASK.CFG"},
      {"close@VASK.CFG:1:29", Location::ConfigClose, "cannot close", "VASK.CFG"},
      {"size@INBOUND.HIS:1:29", Location::HistoryLength, "cannot find the length of", "INBOUND.HIS"},
      {"read@OUTBOUND.HIS:1:29", Location::HistoryRead, "cannot read", "OUTBOUND.HIS"},
      {"close@INBOUND.HIS:1:29", Location::HistoryClose, "cannot close", "INBOUND.HIS"},
      {"size@PASSWORD.FD:1:29", Location::PasswordLength, "cannot find the length of", "PASSWORD.FD"},
      {"read@PASSWORD.FD:1:29", Location::PasswordRead, "cannot read", "PASSWORD.FD"},
      {"close@PASSWORD.FD:1:29", Location::PasswordClose, "cannot close", "PASSWORD.FD"},
      {"truncate@VASK.LOG:1:29", Location::LogHeader, "cannot open or write to", "VASK.LOG"},
      // The first close of the log is that of the look whether it can be read.
      {"close@VASK.LOG:2:29", Location::LogClose, "cannot close", "VASK.LOG"},
      {"create@1.MSG:1:29", Location::NoticeCreate, "cannot create", "1.MSG"},
  };
  for (const Case& c : cases) {
    Station s;
    s.WriteAll();
    // A log to append to, ended by a Ctrl-Z the open cuts off.
    ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/VASK.LOG", std::string("----------  VASK \r\n\x1A")));
    s.AddInbound("NEW.PKT", "new");
    s.Environment["VASK_TEST_FAULT"] = c.Fault;
    ProgramResult result = s.Run();
    EXPECT_EQ(result.ExitCode, 29) << c.Fault;
    EXPECT_TRUE(result.Output.ends_with(RuntimeErrorLine(29, c.Where) + "\r\n")) << c.Fault << "\n" << result.Output;
    std::string said = std::string("VASK: ") + c.Doing + " " + c.File + " (";
    EXPECT_EQ(result.Errors.substr(0, said.size()), said) << c.Fault << ": " << result.Errors;
    EXPECT_TRUE(result.Errors.ends_with("): write fault (vask-station check tells more)\r\n")) << result.Errors;
    // The log is closed after the files have moved, so this fault finds the inbound empty. The
    // others, creating the notice among them, come earlier and leave NEW.PKT in place.
    bool afterTheMover = c.Where == Location::LogClose;
    EXPECT_EQ(ListDirectory(s.Inbound),
              afterTheMover ? std::vector<std::string>{} : std::vector<std::string>{"NEW.PKT"})
        << c.Fault;
  }
}

// A notice whose write fails is removed; one that cannot be removed either
// stays, and the line on standard error says so.
TEST(RuntimeErrors, ANoticeThatCannotBeRemovedIsSaid) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  // Two faults at once: the second write of the message fails with 101, then its removal with 5.
  // The run must end with 101, the first error, and tell of the other only on standard error.
  s.Environment["VASK_TEST_FAULT"] = "write@1.MSG:2:101,remove@1.MSG:1:5";
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 101);
  EXPECT_NE(result.Errors.find("the message cut short could not be removed (access denied): delete it"),
            std::string::npos)
      << result.Errors;
  EXPECT_EQ(ListDirectory(s.Netmail), std::vector<std::string>{"1.MSG"});
  // The notice is written before the files move, so its failure leaves the mail in the inbound.
  EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"NEW.PKT"});
}

// A target whose identity cannot be found is still tried: the renames
// tell whether files can move there.
TEST(RuntimeErrors, ATargetThatCannotBeIdentifiedIsStillTried) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  // Only the look at the folder's identity fails. The move itself works, so the run ends with
  // level 3 as if nothing had happened.
  s.Environment["VASK_TEST_FAULT"] = "identify@UNPROT:0:5";
  EXPECT_EQ(s.Run().ExitCode, 3);
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
}

TEST(RuntimeErrors, TheLastWholeRecordOfAHistoryFileIsUsed) {
  Station s;
  s.WriteAll();
  Bytes first = HistoryRecordBytes(HistoryFields{DateTimeRec{2026, 12, 22, 9, 0, 0}, NodeAddress{1, 1, 1, 0}, 5000});
  Bytes second = HistoryRecordBytes(HistoryFields{DateTimeRec{2026, 12, 22, 9, 0, 0}, NodeAddress{7, 8, 9, 0}, 50});
  Bytes file = first;
  file.insert(file.end(), second.begin(), second.end());
  // Adds 46 bytes of a third record: 102 + 102 + 46 = 250. Two whole records fit, so the second is
  // the last one used, and the rest is passed over.
  file.insert(file.end(), first.begin(), first.begin() + 46);
  ASSERT_EQ(file.size(), 250u);
  ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/INBOUND.HIS", file));
  ProgramResult result = s.Run();
  // The second record's 50 bytes are too little for mail, hence level 2. The 5000 of the first
  // would have passed the limit.
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_NE(result.Output.find("7:8/9.0 only 50 bytes received"), std::string::npos);
}

TEST(SessionDecision, OnlyAStrictlyLaterOutboundSessionIsOutbound) {
  struct Case {
    DateTimeRec Inbound, Outbound;
    int Level;
  };
  // Times are compared in DOS's packed form, which counts seconds in steps of two: 10:00:01 packs
  // like 10:00:00 and is not later, 10:00:02 is. The year is kept as years since 1980 from bit 25
  // up, so 2044 gives 64, sets bit 31 and makes the signed value negative.
  const Case cases[] = {
      {{2026, 12, 22, 10, 0, 0}, {2026, 12, 22, 10, 0, 0}, 3},
      {{2026, 12, 22, 10, 0, 0}, {2026, 12, 22, 10, 0, 1}, 3},
      {{2026, 12, 22, 10, 0, 0}, {2026, 12, 22, 10, 0, 2}, 0},
      {{2026, 12, 22, 10, 0, 0}, {2026, 12, 22, 9, 59, 59}, 3},
      // A session dated 2044 packs negative: earlier than any from 1980 on.
      {{2026, 12, 22, 10, 0, 0}, {2044, 1, 1, 0, 0, 0}, 3},
      {{2044, 1, 1, 0, 0, 0}, {2026, 12, 22, 10, 0, 0}, 0},
      {{0, 0, 0, 0, 0, 0}, {1980, 1, 1, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    Station s;
    // Both times are set before WriteAll, so the history files need no second writing.
    s.InboundSession.SessionTime = c.Inbound;
    s.OutboundSession.SessionTime = c.Outbound;
    s.WriteAll();
    EXPECT_EQ(s.Run().ExitCode, c.Level) << c.Inbound.Year << " " << c.Outbound.Year << " " << c.Outbound.Sec;
  }
}

TEST(ShippedProgram, RunsTheSameSequence) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  ProgramResult result = s.RunShipped();
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_EQ(result.Output.substr(0, 60),
            DosLines({"VASK 2.01", "", "2:345/67.0  unprotected session ", "Moving NEW.PKT"}).substr(0, 60));
  EXPECT_NE(result.Output.find("\r\nExit with Errorlevel 3\r\n"), std::string::npos);
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
  EXPECT_TRUE(FileExists(s.Netmail + "/1.MSG"));
}

}  // namespace
