// vask --binkd: a binkd session as VASK's hook hands it over on standard
// input, judged with the outcomes, console lines, log and notice of a DOS
// mailer's session, and exactly the session's own files moved, wherever
// binkd filed them. (tests/binkd_test.sh runs the same with real binkd.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/binkd_station.h"
#include "support/station.h"

namespace {

// Builds the complete console text a run should give: the banner, a blank line, the lines of the
// case, then the closing lines for the level. The comparison is exact, so a line too many fails as
// well as one missing.
std::string RunLines(const std::vector<std::string>& lines, int level) {
  std::vector<std::string> all{"VASK 2.01", ""};
  all.insert(all.end(), lines.begin(), lines.end());
  for (const std::string& line : ClosingLines(level)) all.push_back(line);
  return DosLines(all);
}

// The notice of an unprotected session: a private message from the
// station to itself, naming the remote's first address and the folder.
std::string NoticeText(const std::string& remote, const std::string& unprotected) {
  // The zero byte is added as a char of its own, since a literal holding it would be read only up
  // to that byte when joined to the string.
  return std::string("\x01PID VASK 2.01\r\n\r\nnew unprotected mail from ") + remote + " \r\n\r\ncheck " + unprotected +
         "\r\n" + '\0' + "\r\n";
}

TEST(BinkdRun, EachOutcomeAsForADosMailerWithTheSessionsOwnFiles) {
  struct Case {
    const char* What;
    // Changes a fresh station before its run. An ASSERT that fails in such a lambda leaves only
    // the lambda, so the loop still runs the case.
    std::function<void(BinkdStation&)> Prepare;
    int Level;
    std::vector<std::string> Console;  // between the banner and the closing lines
    std::vector<std::string> Logged;   // after the header; none: no log at all
    std::string Notice;                // the remote named, "" for none
    // Compared whole and in order with what ListDirectory gives after the run, so these names must
    // stand in its order, capitals before small letters.
    std::vector<std::string> ToUnprotected, ToTwit;
  };
  const Case cases[] = {
      {"unprotected: the notice, and its files moved, also one another session left beside them",
       [](BinkdStation& s) {
         s.Receive(s.Nonsecure, "4B7F2D31.PKT", "mail");
         s.Receive(s.Nonsecure, "my file.txt", "a file");
         // Written straight into the folder and not through Receive, so it is no file of this
         // session: it has no Moving line and must still lie there afterwards.
         ASSERT_TRUE(WriteWholeFile(s.Nonsecure + "/A1000001.PKT", std::string("another session's")));
       },
       3,
       {"2:345/68.0  unprotected session ", "Moving 4B7F2D31.PKT", "Moving my file.txt"},
       {Stamped('-', "2:345/68.0  unprotected session "), Stamped('!', "Moving 4B7F2D31.PKT"),
        Stamped('!', "Moving my file.txt")},
       "2:345/68.0",
       {"4B7F2D31.PKT", "my file.txt"},
       {}},
      {"protected by binkd's verdict: nothing moves",
       [](BinkdStation& s) {
         // This verdict alone turns the session into level 4; the file's folder and the remote's
         // address stay as they would for such a caller.
         s.Facts["secure"] = "2";
         s.Receive(s.Inbound, "3A6F1C20.PKT", "mail");
       },
       4,
       {"2:345/68.0  password protected session "},
       {Stamped('-', "2:345/68.0  password protected session ")},
       "",
       {},
       {}},
      {"a twit behind a second address, which the run names",
       [](BinkdStation& s) {
         // The first address is no twit, the second is. The expected lines name 2:345/666.0, the
         // one that matched, with the domain dropped and point 0 written out.
         s.He = {"2:345/72@fidonet", "2:345/666@fidonet"};
         s.Receive(s.Nonsecure, "4D5E6F70.PKT", "twit mail");
       },
       1,
       {"2:345/666.0 TwitNode", "Moving 4D5E6F70.PKT"},
       {Stamped('-', "2:345/666.0 TwitNode"), Stamped('!', "Moving 4D5E6F70.PKT")},
       "",
       {},
       {"4D5E6F70.PKT"}},
      {"a twit with a password, from binkd's protected inbound",
       [](BinkdStation& s) {
         // The same verdict that gives level 4 above gives level 1 here: the twit list is asked
         // first, and mail is also taken out of the protected inbound.
         s.Facts["secure"] = "2";
         s.He = {"2:345/666@fidonet"};
         s.Receive(s.Inbound, "9B8C7D6E.PKT", "twit mail");
       },
       1,
       {"2:345/666.0 TwitNode", "Moving 9B8C7D6E.PKT"},
       {Stamped('-', "2:345/666.0 TwitNode"), Stamped('!', "Moving 9B8C7D6E.PKT")},
       "",
       {},
       {"9B8C7D6E.PKT"}},
      {"57 bytes, too little to be mail",
       [](BinkdStation& s) {
         // Too few bytes end in level 2, and the file stays where it is. The console has one line
         // for this, the log two, and the log leaves out "could not be mail".
         s.Facts["bytes"] = "57";
         s.Receive(s.Nonsecure, "SMALL.TXT", std::string(57, 's'));
       },
       2,
       {"2:345/68.0 only 57 bytes received, could not be mail"},
       {Stamped('-', "2:345/68.0 "), Stamped('-', "only 57 bytes received")},
       "",
       {},
       {}},
      {"a refused password: nothing received",
       [](BinkdStation& s) {
         // No file is received at all, and the zero byte count decides: the outcome is level 2,
         // with no separate one for a refused password.
         s.Facts["secure"] = "0";
         s.Facts["rc"] = "0";
         s.Facts["bytes"] = "0";
       },
       2,
       {"2:345/68.0 only 0 bytes received, could not be mail"},
       {Stamped('-', "2:345/68.0 "), Stamped('-', "only 0 bytes received")},
       "",
       {},
       {}},
      {"a point, unprotected",
       [](BinkdStation& s) {
         s.He = {"2:345/67.8@fidonet"};
         s.Receive(s.Nonsecure, "2B3C4D5E.PKT", "point's mail");
       },
       3,
       {"2:345/67.8  unprotected session ", "Moving 2B3C4D5E.PKT"},
       {Stamped('-', "2:345/67.8  unprotected session "), Stamped('!', "Moving 2B3C4D5E.PKT")},
       "2:345/67.8",
       {"2B3C4D5E.PKT"},
       {}},
      {"quiet: no notice",
       [](BinkdStation& s) {
         // Quiet takes away only the notice. The level, the log and the move stay those of an
         // unprotected session.
         s.Facts["quiet"] = "1";
         s.Receive(s.Nonsecure, "5E5F6061.PKT", "mail");
       },
       3,
       {"2:345/68.0  unprotected session ", "Moving 5E5F6061.PKT"},
       {Stamped('-', "2:345/68.0  unprotected session "), Stamped('!', "Moving 5E5F6061.PKT")},
       "",
       {"5E5F6061.PKT"},
       {}},
      {"names as binkd wrote them, and collision names that keep them whole",
       [](BinkdStation& s) {
         // The target folder already holds this name, so the number at its end is counted up and
         // the file arrives as README.TXT.2. The change is told in the log, not on the console.
         s.Receive(s.Nonsecure, "README.TXT.1", "second readme");
         s.Receive(s.Nonsecure, "it's $HOME \"x\" caf\xe9.txt", "odd");
         ASSERT_TRUE(WriteWholeFile(s.Unprotected + "/README.TXT.1", std::string("taken")));
       },
       3,
       {"2:345/68.0  unprotected session ", "Moving README.TXT.1", "Moving it's $HOME \"x\" caf\xe9.txt"},
       {Stamped('-', "2:345/68.0  unprotected session "), Stamped('!', "Moving README.TXT.1"),
        Stamped('!', "Name problem: README.TXT.1 changed to README.TXT.2"),
        Stamped('!', "Moving it's $HOME \"x\" caf\xe9.txt")},
       "2:345/68.0",
       {"README.TXT.1", "README.TXT.2", "it's $HOME \"x\" caf\xe9.txt"},
       {}},
      {"a file request binkd took itself is gone: nothing to move",
       [](BinkdStation& s) {
         s.Receive(s.Nonsecure, "C3000003.PKT", "mail");
         // Listed as a file of the session but not on disk. The run must pass over it without a
         // Moving line or an error.
         s.Files.push_back(s.Nonsecure + "/FILES.REQ");
       },
       3,
       {"2:345/68.0  unprotected session ", "Moving C3000003.PKT"},
       {Stamped('-', "2:345/68.0  unprotected session "), Stamped('!', "Moving C3000003.PKT")},
       "2:345/68.0",
       {"C3000003.PKT"},
       {}},
  };
  for (const Case& c : cases) {
    BinkdStation s;
    c.Prepare(s);
    // Listed after Prepare has filed the mail and before Run moves it, so it also holds files of
    // other sessions.
    std::vector<std::string> before = ListDirectory(s.Nonsecure), protectedBefore = ListDirectory(s.Inbound);
    ProgramResult result = s.Run();
    EXPECT_EQ(result.ExitCode, c.Level) << c.What << "\n" << result.Errors;
    EXPECT_EQ(result.Output, RunLines(c.Console, c.Level)) << c.What;
    std::vector<std::string> logged{"----------  VASK "};
    logged.insert(logged.end(), c.Logged.begin(), c.Logged.end());
    EXPECT_EQ(s.Log(), DosLines(logged)) << c.What;
    EXPECT_EQ(ListDirectory(s.Unprotected), c.ToUnprotected) << c.What;
    EXPECT_EQ(ListDirectory(s.Twit), c.ToTwit) << c.What;
    // What did not move lies where binkd put it, another session's too.
    for (const std::string& name : before) {
      // Judged by the name before the move. README.TXT.1 counts as moved only because the file
      // that was there first keeps that name in the expected list.
      bool moved = std::find(c.ToUnprotected.begin(), c.ToUnprotected.end(), name) != c.ToUnprotected.end() ||
                   std::find(c.ToTwit.begin(), c.ToTwit.end(), name) != c.ToTwit.end();
      EXPECT_EQ(FileExists(s.Nonsecure + "/" + name), !moved) << c.What << ": " << name;
    }
    if (c.Notice.empty()) {
      EXPECT_EQ(ListDirectory(s.Netmail), std::vector<std::string>{}) << c.What;
    } else {
      // ASSERT, as the lines below read this file. A failure here ends the whole test, so the
      // cases after it do not run.
      ASSERT_EQ(ListDirectory(s.Netmail), std::vector<std::string>{"1.MSG"}) << c.What;
      std::string notice = ReadWholeFile(s.Netmail + "/1.MSG");
      // substr throws when its start lies beyond the end, so the length is checked first. The text
      // of the message begins at byte 190.
      ASSERT_GE(notice.size(), 190u);
      EXPECT_EQ(notice.substr(36, 9), std::string("Joe Sysop")) << c.What;
      EXPECT_EQ(notice.substr(190), NoticeText(c.Notice, s.Unprotected)) << c.What;
    }
  }
}

// Where binkd's session ends in no outcome of its own: an outbound call
// (level 0, the log untouched), VASK.CFG or the netmail folder missing (98,
// 99, every file where binkd put it), facts that are not the hook's.
TEST(BinkdRun, OutboundCallsAndStopsTouchNoFile) {
  struct Case {
    const char* What;
    std::function<void(BinkdStation&)> Prepare;
    int Level;
    std::string Output;
    std::string ErrorsStart;
  };
  const Case cases[] = {
      {"an outbound call", [](BinkdStation& s) { s.Facts["call"] = "1"; }, 0,
       RunLines({"Last session was a outbound session"}, 0), ""},
      {"an outbound call to a node that checked no password (binkd's 258)",
       [](BinkdStation& s) {
         // The direction of the call is looked at before the password verdict, so this value
         // changes nothing.
         s.Facts["call"] = "1";
         s.Facts["secure"] = "258";
       },
       0, RunLines({"Last session was a outbound session"}, 0), ""},
      {"VASK.CFG missing", [](BinkdStation& s) { s.ConfigLines.clear(); }, 98,
       DosLines({"VASK 2.01", "", "Can't find VASK.CFG, read the fucking manual ;-)", ""}),
       "VASK: cannot open VASK.CFG ("},
      {"the netmail folder missing", [](BinkdStation& s) { s.Facts["netmail"] = s.Root / "nope"; }, 99, "",
       "VASK: cannot enter the netmail directory "},
      {"facts that are not the hook's", [](BinkdStation& s) { s.Facts.erase("secure"); }, 13,
       DosLines({"VASK 2.01", "", "Runtime error 013 at 000A:0002."}),
       "VASK: cannot read the session's facts on standard input: the session's facts have no record secure "
       "(doc/binkd.md "
       "tells more)"},
  };
  for (const Case& c : cases) {
    BinkdStation s;
    // Filed before Prepare, so that each case has mail which a wrong step could move.
    s.Receive(s.Nonsecure, "4B7F2D31.PKT", "mail");
    c.Prepare(s);
    ProgramResult result = s.Run();
    EXPECT_EQ(result.ExitCode, c.Level) << c.What << "\n" << result.Errors;
    if (!c.Output.empty()) {
      EXPECT_EQ(result.Output, c.Output) << c.What;
    }
    // This text holds the station's own root, unknown when the table is built, so the case leaves
    // Output empty and is compared here.
    if (c.Level == 99) {
      EXPECT_EQ(result.Output, DosLines({"VASK 2.01", "", "Can't change to " + s.Root / "nope" + " check name !"}));
    }
    // Only the start is compared, because a reason from the system may follow. An empty start, as
    // for the outbound calls, asks nothing of standard error.
    EXPECT_EQ(result.Errors.substr(0, c.ErrorsStart.size()), c.ErrorsStart) << c.What << "\n" << result.Errors;
    EXPECT_EQ(ListDirectory(s.Nonsecure), std::vector<std::string>{"4B7F2D31.PKT"}) << c.What;
    EXPECT_FALSE(FileExists(s.Vask + "/VASK.LOG")) << c.What;
    EXPECT_EQ(ListDirectory(s.Netmail), std::vector<std::string>{}) << c.What;
  }
}

// Host paths of any length the host takes: a folder far deeper than DOS
// allows, and VASK.CFG's folder lines as written, in their letter case.
TEST(BinkdRun, LongPathsAndFoldersAsWritten) {
  BinkdStation s;
  std::string deep = s.Root.Path;
  // Each round adds 28 characters, so the six folders make the path 168 longer than the root.
  for (int i = 0; i < 6; ++i) deep += "/A Folder With A Long Name " + std::to_string(i);
  std::filesystem::create_directories(deep + "/Unprot");
  // The first line names the folder for unprotected mail, the second that for twits. They replace
  // the station's own lines, so both must be given.
  s.ConfigLines = {deep + "/Unprot", s.Twit};
  s.Receive(s.Nonsecure, std::string(120, 'n') + ".pkt", "mail");
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 3) << result.Errors;
  EXPECT_EQ(ListDirectory(deep + "/Unprot"), std::vector<std::string>{std::string(120, 'n') + ".pkt"});
  std::string notice = ReadWholeFile(s.Netmail + "/1.MSG");
  // The line end is part of the search, so a path cut short in the notice would not be found.
  EXPECT_NE(notice.find("check " + deep + "/Unprot\r\n"), std::string::npos);
}

}  // namespace
