// vask-station check: what it says the next run would do is what the run
// then does, and the check itself changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "inbound/mover.h"
#include "support/station.h"
#include "support/tree_snapshot.h"

namespace {

ProgramResult RunCheck(const Station& s, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> arguments = {"check"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  ProgramResult result = RunProgram(VASK_STATION_BINARY, arguments, s.Environment, s.WorkingDirectory);
  // The report is a host tool's text: on Windows its lines end with CR LF.
  std::erase(result.Output, '\r');
  return result;
}

// What a check predicts, read back from its report.
struct Prediction {
  int Level = -1;
  // file name → the name it gets in the target; "" when it cannot move or
  // is passed over.
  std::map<std::string, std::string> Moves;
  std::string Notice;  // n.MSG, or "" for none
  // The lines it quotes of the run: on standard error, and in the log.
  std::string Errors;
  std::vector<std::string> Logged;
};

Prediction ReadPrediction(const std::string& report) {
  Prediction prediction;
  std::istringstream lines(report);
  bool inMover = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Next run: level ", 0) == 0) prediction.Level = std::stoi(line.substr(16));
    const std::string error = "  it says on standard error: \"", logged = "  it says in the log: \"";
    if (line.rfind(error, 0) == 0 && line.ends_with("\""))
      prediction.Errors += line.substr(error.size(), line.size() - error.size() - 1) + "\r\n";
    if (line.rfind(logged, 0) == 0 && line.ends_with("\""))
      prediction.Logged.push_back(line.substr(logged.size(), line.size() - logged.size() - 1));
    if (line.rfind("Notice: ", 0) == 0 && line.find(".MSG") != std::string::npos)
      prediction.Notice = line.substr(8, line.find(".MSG") + 4 - 8);
    if (line.rfind("Mover: ", 0) == 0) {
      inMover = true;
      continue;
    }
    if (!inMover) continue;
    if (line.rfind("  ", 0) != 0 || line.rfind("  (", 0) == 0) {
      inMover = false;
      continue;
    }
    std::string name = line.substr(2, line.find(' ', 2) - 2);
    std::size_t as = line.find("  as ");
    if (line.find("COULD NOT MOVE") != std::string::npos || line.find("PASSED OVER") != std::string::npos)
      prediction.Moves[name] = "";
    else if (as != std::string::npos)
      prediction.Moves[name] = line.substr(as + 5, line.find(' ', as + 5) - as - 5);
    else
      prediction.Moves[name] = name;
  }
  return prediction;
}

// A station with new and old files, a name already taken in both targets,
// a hidden file and an earlier message.
void FillStation(Station& s) {
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new mail");
  s.AddInbound("TAKEN.PKT", "new, name taken");
  s.AddInbound("OLD.PKT", "old mail", 0x00);
  s.AddInbound("HIDDEN.PKT", "hidden", 0x22);
  for (const std::string& target : {s.Unprotected, s.Twit}) {
    ASSERT_TRUE(WriteWholeFile(target + "/TAKEN.PKT", std::string("earlier")));
    ASSERT_TRUE(WriteWholeFile(target + "/TAKEN.PK1", std::string("earlier")));
  }
  ASSERT_TRUE(WriteWholeFile(s.Netmail + "/7.MSG", std::string("seven")));
  ASSERT_TRUE(WriteWholeFile(s.Netmail + "/8.MSG", std::string("a hidden eight")));
  ASSERT_TRUE(StoreAttributes(s.Netmail + "/8.MSG", 0x22));
}

TEST(Check, PredictsWhatTheNextRunDoesAndChangesNothing) {
  SKIP_UNLESS_THE_ARCHIVE_BIT_STAYS_CLEARED();
  struct Case {
    const char* What;
    int Level;
    void (*Prepare)(Station&);
  };
  const Case cases[] = {
      {"unprotected", 3, [](Station&) {}},
      {"protected", 4,
       [](Station& s) {
         s.Passwords.push_back({{2, 345, 67, 0}, "PW", 1});
       }},
      {"twit", 1, [](Station& s) { s.ConfigLines.push_back("345/67"); }},
      {"too small", 2, [](Station& s) { s.InboundSession.BytesReceived = 100; }},
      {"outbound", 0, [](Station& s) { s.OutboundSession.SessionTime.Hour = 10; }},
  };
  for (const Case& c : cases) {
    Station s;
    c.Prepare(s);
    FillStation(s);
    // A file just written is one the run may leave new, or not, by the
    // moment it reads it: the station settles first.
    LetTheFileClockTick();
    TreeSnapshot before = SnapshotTree(s.Root.Path);
    ProgramResult check = RunCheck(s);
    EXPECT_EQ(check.ExitCode, 0) << c.What << "\n" << check.Output << check.Errors;
    EXPECT_EQ(SnapshotTree(s.Root.Path), before) << c.What;
    Prediction predicted = ReadPrediction(check.Output);
    EXPECT_EQ(predicted.Level, c.Level) << c.What << "\n" << check.Output;

    ProgramResult run = s.Run();
    EXPECT_EQ(run.ExitCode, predicted.Level) << c.What;
    // What the check quotes of the run's lines is what the run writes.
    EXPECT_EQ(WithoutWineNote(run.Errors), predicted.Errors) << c.What << "\n" << check.Output;
    for (const std::string& line : predicted.Logged)
      EXPECT_NE(s.Log().find(line + "\r\n"), std::string::npos) << c.What << ": " << line << "\n" << s.Log();
    const std::string& target = c.Level == 1 ? s.Twit : s.Unprotected;
    std::map<std::string, std::string> moved;
    for (const std::string name : {"NEW.PKT", "TAKEN.PKT"}) {
      if (FileExists(s.Inbound + "/" + name)) continue;
      moved[name] = FileExists(target + "/" + name) && ReadWholeFile(target + "/" + name) != "earlier" ? name : "";
      if (moved[name].empty())
        for (const std::string& other : ListDirectory(target))
          if (ReadWholeFile(target + "/" + other) == "new, name taken") moved[name] = other;
    }
    EXPECT_EQ(moved, predicted.Moves) << c.What << "\n" << check.Output;
    // What the closing pass leaves new is what a check then counts as new.
    if (c.Level == 0 || c.Level == 2 || c.Level == 4) {
      EXPECT_NE(check.Output.find("the closing pass leaves the 2 new file(s) old"), std::string::npos) << c.What;
    }
    ProgramResult after = RunCheck(s);
    EXPECT_NE(after.Output.find("  files: 0 new, "), std::string::npos) << c.What << "\n" << after.Output;
    if (c.Level == 3) {
      EXPECT_EQ(predicted.Notice, "9.MSG") << c.What;
      EXPECT_TRUE(FileExists(s.Netmail + "/" + predicted.Notice)) << c.What;
    } else {
      EXPECT_EQ(predicted.Notice, "") << c.What;
    }
  }
}

#ifndef _WIN32
// A target on another file system than the inbound directory: renames
// fail with 17, and the run leaves the files where they are.
TEST(Check, PointsOutATargetOnAnotherFileSystem) {
  Station s;
  struct stat station {
  }, shm{};
  if (stat(s.Root.Path.c_str(), &station) != 0 || stat("/dev/shm", &shm) != 0 || station.st_dev == shm.st_dev)
    GTEST_SKIP() << "/dev/shm is not another file system here";
  std::string elsewhere = "/dev/shm/vask-check-" + std::to_string(getpid());
  MakeDirectory(elsewhere);
  s.ConfigLines[0] = elsewhere;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new mail");
  ProgramResult check = RunCheck(s);
  EXPECT_NE(check.Output.find("ANOTHER FILE SYSTEM than the inbound directory: renames fail with 17"),
            std::string::npos)
      << check.Output;
  EXPECT_EQ(ReadPrediction(check.Output).Moves, (std::map<std::string, std::string>{{"NEW.PKT", ""}}));
  ProgramResult run = s.Run();
  EXPECT_NE(run.Output.find("Could not move NEW.PKT"), std::string::npos);
  EXPECT_TRUE(FileExists(s.Inbound + "/NEW.PKT"));
  std::filesystem::remove(elsewhere);
}
#endif

TEST(Check, ShowsTheTwitListAsParsed) {
  Station s;
  s.ConfigLines = {s.Unprotected, s.Twit, "2:345/666", "", "junk", "1:2/3.4"};
  for (int i = 0; i < 200; ++i) s.ConfigLines.push_back("3:" + std::to_string(i) + "/1");
  s.WriteAll();
  ProgramResult check = RunCheck(s);
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  for (const char* said : {"line 1, unprotected sessions  ", "twit list: 200 nodes", "    line 3    2:345/666.0\n",
                           "    line 4    (blank: names no twit node)\n", "    line 5    2:345/6.0  IS THE OWN ADDRESS",
                           "    line 6    1:2/3.4\n", "    line 203  3:196/1.0\n",
                           "    line 204  IGNORED: past the 200th twit line  \"3:197/1\"\n", "    line 206  IGNORED",
                           "3 twit line(s) past the 200th are ignored", "(line ends: CR LF)"})
    EXPECT_NE(check.Output.find(said), std::string::npos) << said << "\n" << check.Output;
  EXPECT_EQ(check.Output.find("line 207"), std::string::npos);

  // The line ends the file uses are named.
  ASSERT_TRUE(WriteWholeFile(s.MailerDir + "/VASK.CFG", s.Unprotected + "\n" + s.Twit + "\r\n2:345/67\n"));
  check = RunCheck(s);
  EXPECT_NE(check.Output.find("(line ends: mixed: CR LF, LF)"), std::string::npos) << check.Output;
  EXPECT_NE(check.Output.find("Next run: level 1 twit: 2:345/67.0 is on the twit list (line 3)"), std::string::npos)
      << check.Output;
}

// A run that would end early: the check ends with 1 and names the level or
// the runtime error, which is what the run then ends with.
TEST(Check, EarlyStopsAreNamedWithTheirLevelOrCode) {
  struct Case {
    const char* What;
    void (*Prepare)(Station&);
    const char* Said;
    int RunLevel;
  };
  const Case cases[] = {
      {"no FD", [](Station& s) { s.Environment.erase("FD"); }, "ends early, with level 0 (\"Can't find variable FD\")",
       0},
      {"no SETUP.FD", [](Station& s) { std::remove((s.MailerDir + "/SETUP.FD").c_str()); }, "Runtime error 002 at", 2},
      {"no VASK.CFG", [](Station& s) { std::remove((s.MailerDir + "/VASK.CFG").c_str()); }, "with level 98", 98},
      {"no netmail", [](Station& s) { std::filesystem::remove(s.Netmail); }, "with level 99 (\"Can't change to", 99},
      {"short INBOUND.HIS", [](Station& s) { WriteWholeFile(s.MailerDir + "/INBOUND.HIS", std::string("x")); },
       "Runtime error 100 at", 100},
      {"no OUTBOUND.HIS", [](Station& s) { std::remove((s.MailerDir + "/OUTBOUND.HIS").c_str()); },
       "Runtime error 002 at", 2},
      {"no PASSWORD.FD", [](Station& s) { std::remove((s.MailerDir + "/PASSWORD.FD").c_str()); },
       "Runtime error 002 at", 2},
  };
  for (const Case& c : cases) {
    Station s;
    s.WriteAll();
    s.AddInbound("NEW.PKT", "new mail");
    c.Prepare(s);
    TreeSnapshot before = SnapshotTree(s.Root.Path);
    ProgramResult check = RunCheck(s);
    EXPECT_EQ(check.ExitCode, 1) << c.What << "\n" << check.Output;
    EXPECT_EQ(SnapshotTree(s.Root.Path), before) << c.What;
    std::size_t said = check.Output.find(c.Said);
    ASSERT_NE(said, std::string::npos) << c.What << "\n" << check.Output;
    EXPECT_EQ(check.Output.find("A run would complete"), std::string::npos) << c.What;
    ProgramResult run = s.Run();
    EXPECT_EQ(run.ExitCode, c.RunLevel) << c.What;
    std::size_t error = check.Output.find("Runtime error");
    if (error != std::string::npos) {
      std::string line = check.Output.substr(error, check.Output.find('.', error + 20) + 1 - error);
      EXPECT_NE(run.Output.find(line), std::string::npos) << c.What << ": " << line << "\n" << run.Output;
    }
  }
}

// An inbound directory the run cannot open to read (to lock it) stops the
// run before it reads VASK.CFG: the check says so, as the run then ends.
TEST(Check, ForeseesAnInboundDirectoryThatCannotBeLocked) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new mail");
  s.Environment["VASK_TEST_FAULT"] = "lock@INBOUND:0:5";
  ProgramResult check = RunProgram(VASK_STATION_TEST_BINARY, {"check"}, s.Environment, s.WorkingDirectory);
  std::erase(check.Output, '\r');
  EXPECT_EQ(check.ExitCode, 1) << check.Output;
  EXPECT_NE(check.Output.find("Next run: ends early, with \"" + RuntimeErrorLine(5, Location::InboundLock) +
                              "\", exit level 5 ("),
            std::string::npos)
      << check.Output;
  ProgramResult run = s.Run();
  EXPECT_EQ(run.ExitCode, 5);
  EXPECT_NE(run.Output.find(RuntimeErrorLine(5, Location::InboundLock)), std::string::npos) << run.Output;
}

// A missing file is named in the list of the mailer's files, with how a
// run ends because of it.
TEST(Check, NamesEachMissingFileAndHowARunEnds) {
  Station s;
  s.WriteAll();
  std::remove((s.MailerDir + "/PASSWORD.FD").c_str());
  s.Passwords.clear();
  ProgramResult check = RunCheck(s);
  EXPECT_NE(check.Output.find("; a run ends with \"" + RuntimeErrorLine(2, Location::PasswordOpen) + "\"\n"),
            std::string::npos)
      << check.Output;
  EXPECT_NE(check.Output.find("VASK.LOG: missing; the run creates it"), std::string::npos) << check.Output;
}

// What the check says a run does, and why, for faults an operator meets
// on the first days: the cause named, the exit status, the run's level,
// what it moves. Where the check says a file could not move, the run
// reports it as "Could not move", with the same reason on standard error.
TEST(Check, NamesTheCauseAndTheRunAgrees) {
  struct Case {
    const char* What;
    void (*Prepare)(Station&);
    std::string Said;
    int CheckStatus;
    int RunLevel;
    // The check's last line, and what the run then moves.
    const char* Ending;
    std::vector<std::string> Moved;
  };
  const char* complete = "A run would complete.";
  const char* notComplete = "WARNING: a run would not complete (see \"Next run\" above).";
  const char* leaves =
      "WARNING: a run would leave 1 file(s) it takes in the inbound directory, each with \"Could not move\" (see the "
      "mover above).";
  const Case cases[] = {
      {"an entry that is not active",
       [](Station& s) {
         s.Passwords = {{{2, 345, 67, 0}, "PW", 0}};
       },
       "has a password entry that is not active (its flag bit 0 is clear)",
       0,
       3,
       complete,
       {"NEW.PKT"}},
      {"an entry with an empty password",
       [](Station& s) {
         s.Passwords = {{{2, 345, 67, 0}, "", 1}};
       },
       "has a password entry whose password is empty",
       0,
       3,
       complete,
       {"NEW.PKT"}},
      {"no entry",
       [](Station&) {},
       "is not on the twit list, sent 5,000 bytes, and has no password entry",
       0,
       3,
       complete,
       {"NEW.PKT"}},
      // The run's mover takes its own notice away: the check lists it among
      // the moves and warns.
      {"the netmail directory is the inbound directory",
       [](Station& s) { s.Setup.NetmailDir = s.Inbound + "/"; },
       "SET-UP FAULT: the netmail directory is the inbound directory",
       1,
       3,
       "WARNING: a run would move its own notice out of the netmail directory with the session's files (see the "
       "SET-UP FAULT above).",
       {"1.MSG", "NEW.PKT"}},
      {"a notice path longer than DOS allows",
       [](Station& s) {
         s.Netmail = s.Root / std::string(75 - s.Root.Path.size() - 1, 'n');
         MakeDirectory(s.Netmail);
         s.Setup.NetmailDir = s.Netmail + "/";
       },
       "the notice cannot be created (the path is 81 characters long, longer than DOS allows (79)): the run ends with "
       "\"Runtime error 003 at 0009:0001.\", exit level 3, before its mover moves anything",
       1,
       3,
       notComplete,
       {}},
      // What keeps files from moving, with the reason on the file's own line.
      {"an empty target line",
       [](Station& s) { s.ConfigLines[0] = ""; },
       "NEW.PKT  COULD NOT MOVE: no place to move to: an empty line names no directory",
       1,
       3,
       leaves,
       {}},
      {"the inbound directory as the target",
       [](Station& s) { s.ConfigLines[0] = s.Inbound; },
       "NEW.PKT  COULD NOT MOVE: no place to move to: this is the inbound directory",
       1,
       3,
       leaves,
       {}},
#ifdef _WIN32
      {"a missing target folder",
       [](Station& s) { s.ConfigLines[0] = s.Root / "nowhere"; },
       "NEW.PKT  COULD NOT MOVE: Path not found",
       1,
       3,
       leaves,
       {}},
#else
      {"a missing target folder",
       [](Station& s) { s.ConfigLines[0] = s.Root / "nowhere"; },
       "NEW.PKT  COULD NOT MOVE: there is no folder NOWHERE in ",
       1,
       3,
       leaves,
       {}},
#endif
      {"no free name",
       [](Station& s) {
         std::string name = "NEW.PKT";
         for (int i = 0; i < 20; ++i, name = NextCollisionName(name))
           ASSERT_TRUE(WriteWholeFile(s.Unprotected + "/" + name, std::string("taken")));
       },
       "NEW.PKT  COULD NOT MOVE: no free name: NEW.PKT and its 19 numbered names are taken",
       1,
       3,
       leaves,
       {}},
      {"a target path longer than DOS allows",
       [](Station& s) {
         s.ConfigLines[0] = s.Unprotected + "/" + std::string(79 - s.Unprotected.size() - 8, 'x');
         MakeDirectory(s.ConfigLines[0]);
       },
       "characters long, longer than DOS allows (79)",
       1,
       3,
       leaves,
       {}},
  };
  for (const Case& c : cases) {
    Station s;
    c.Prepare(s);
    s.WriteAll();
    s.AddInbound("NEW.PKT", "new mail");
    ProgramResult check = RunCheck(s);
    EXPECT_EQ(check.ExitCode, c.CheckStatus) << c.What << "\n" << check.Output;
    EXPECT_NE(check.Output.find(c.Said), std::string::npos) << c.What << "\n" << check.Output;
    EXPECT_TRUE(check.Output.ends_with("\n" + std::string(c.Ending) + "\n")) << c.What << "\n" << check.Output;
    std::vector<std::string> predicted;
    for (const auto& [name, as] : ReadPrediction(check.Output).Moves)
      if (as != "") predicted.push_back(name);
    std::vector<std::string> held = ListDirectory(s.Unprotected);
    ProgramResult run = s.Run();
    EXPECT_EQ(run.ExitCode, c.RunLevel) << c.What;
    EXPECT_EQ(predicted, c.Moved) << c.What << "\n" << check.Output;
    // What the run moved: the names the target did not hold before.
    std::vector<std::string> moved;
    for (const std::string& name : ListDirectory(s.Unprotected))
      if (std::find(held.begin(), held.end(), name) == held.end()) moved.push_back(name);
    EXPECT_EQ(moved, c.Moved) << c.What;
    if (c.Ending == notComplete) {
      EXPECT_NE(run.Output.find("Runtime error 003 at 0009:0001."), std::string::npos) << c.What;
    }
    const std::string said = "  NEW.PKT  COULD NOT MOVE: ", stays = "; stays in the inbound directory";
    if (std::size_t at = check.Output.find(said); at != std::string::npos) {
      EXPECT_NE(run.Output.find("Could not move NEW.PKT"), std::string::npos) << c.What;
      EXPECT_TRUE(FileExists(s.Inbound + "/NEW.PKT")) << c.What;
      std::size_t from = at + said.size();
      std::string reason = check.Output.substr(from, check.Output.find(stays, from) - from);
      EXPECT_NE(run.Errors.find("VASK: could not move NEW.PKT: " + reason + "\r\n"), std::string::npos)
          << c.What << ": " << reason << "\n"
          << run.Errors;
    }
  }
}

// The stops of a station whose mailer has not called out yet, or keeps no
// session passwords: the check prints the command that makes the file,
// and after it a run completes.
TEST(Check, GivesTheCommandThatMakesAMissingFileOfTheFirstDays) {
  struct Case {
    const char* What;
    void (*Prepare)(Station&);
    const char* File;
    int RunLevel;
    std::vector<std::string> Command;
  };
  const Case cases[] = {
      {"no OUTBOUND.HIS",
       [](Station& s) { std::remove((s.MailerDir + "/OUTBOUND.HIS").c_str()); },
       "OUTBOUND.HIS",
       2,
       {"history", "OUTBOUND.HIS", "1980-01-01 00:00:00", "2:345/6.0", "0"}},
      {"an empty PASSWORD.FD",
       [](Station& s) { WriteWholeFile(s.MailerDir + "/PASSWORD.FD", std::string()); },
       "PASSWORD.FD",
       100,
       {"password", "PASSWORD.FD", "2:345/6.0", "", "0"}},
  };
  for (const Case& c : cases) {
    Station s;
    s.WriteAll();
    c.Prepare(s);
    ProgramResult check = RunCheck(s);
    EXPECT_EQ(check.ExitCode, 1) << c.What;
    std::string path = s.MailerDir + "/" + c.File;
    // The host path as the host writes it, quoted where a shell needs it.
    std::size_t printed = check.Output.find("\n    vask-station " + c.Command[0] + " ");
    ASSERT_NE(printed, std::string::npos) << c.What << "\n" << check.Output;
    std::string line = check.Output.substr(printed + 1, check.Output.find('\n', printed + 1) - printed - 1);
    EXPECT_NE(line.find(c.File), std::string::npos) << line;
    EXPECT_TRUE(
        line.ends_with(c.Command[0] == "history" ? " \"1980-01-01 00:00:00\" 2:345/6.0 0" : " 2:345/6.0 \"\" 0"))
        << line;
    EXPECT_EQ(s.Run().ExitCode, c.RunLevel) << c.What;
    // What the printed command makes, a run reads.
    std::vector<std::string> arguments = c.Command;
    arguments[1] = path;
    ASSERT_EQ(RunProgram(VASK_STATION_BINARY, arguments, s.Environment, s.WorkingDirectory).ExitCode, 0) << c.What;
    EXPECT_EQ(RunCheck(s).ExitCode, 0) << c.What;
    EXPECT_EQ(s.Run().ExitCode, 3) << c.What;
  }
}

TEST(Check, UsageAndBadUsage) {
  Station s;
  ProgramResult help = RunCheck(s, {"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_EQ(help.Output.rfind("usage: vask-station check [-Q]", 0), 0u);
  ProgramResult bad = RunCheck(s, {"--frob"});
  EXPECT_EQ(bad.ExitCode, 2);
  EXPECT_EQ(bad.Output, "");
  EXPECT_NE(bad.Errors.find("unknown argument --frob"), std::string::npos);

  // -Q predicts a run without a notice.
  s.WriteAll();
  ProgramResult quiet = RunCheck(s, {"-Q"});
  EXPECT_NE(quiet.Output.find("Notice: none (-Q)"), std::string::npos) << quiet.Output;
}

}  // namespace
