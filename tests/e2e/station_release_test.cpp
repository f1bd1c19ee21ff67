// vask-station release: a file the mover held back goes into the inbound
// directory under the mover's name for it, stored as old, so that the
// next session leaves it; anything else is refused with nothing changed,
// and a file that cannot be let through stays where it was.
#include <gtest/gtest.h>

#include <deque>

#include "inbound/mover.h"
#include "support/station.h"
#include "support/tree_snapshot.h"

namespace {

ProgramResult Release(const Station& s, const std::vector<std::string>& files, const std::string& faults = "") {
  std::vector<std::string> arguments = {"release"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  std::map<std::string, std::string> environment = s.Environment;
  if (!faults.empty()) environment["VASK_TEST_FAULT"] = faults;
  ProgramResult result = RunProgram(faults.empty() ? VASK_STATION_BINARY : VASK_STATION_TEST_BINARY, arguments,
                                    environment, s.WorkingDirectory);
  // A host tool's text: on Windows its lines end with CR LF.
  std::erase(result.Output, '\r');
  std::erase(result.Errors, '\r');
  return result;
}

// A snapshot without the entries a test expects to differ.
TreeSnapshot Without(TreeSnapshot snapshot, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) snapshot.erase(key);
  return snapshot;
}

// {root} in a path given to the release stands for the station's root.
std::string Given(const Station& s, std::string path) {
  if (path.rfind("{root}", 0) == 0) path = s.Root.Path + path.substr(6);
  return path;
}

// The operator lets a held file through, and the next session of the
// same kind moves only what arrived in it.
TEST(StationRelease, AReleasedFileIsLeftInTheInboundDirectoryByTheNextSession) {
  // Under wine no file can be stored as old: a release is refused there.
  SKIP_UNLESS_THE_ARCHIVE_BIT_STAYS_CLEARED();
  struct Case {
    const char* Outcome;
    const char* Held;
    int Level;
  };
  const std::vector<Case> cases = {{"unprotected", "unprot", 3}, {"twit", "twit", 1}};
  std::deque<Station> stations(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Station& s = stations[i];
    if (c.Level == 1) s.ConfigLines.push_back("2:345/67");
    s.WriteAll();
    s.AddInbound("HELD.PKT", "held mail");
    ASSERT_EQ(s.Run().ExitCode, c.Level) << c.Outcome;
    ASSERT_EQ(ListDirectory(s.Root / c.Held), std::vector<std::string>{"HELD.PKT"}) << c.Outcome;
    std::string log = s.Log();

    ProgramResult released = Release(s, {std::string(c.Held) + "/HELD.PKT"});
    EXPECT_EQ(released.ExitCode, 0) << c.Outcome << released.Errors;
    EXPECT_EQ(released.Output, "Released HELD.PKT\n") << c.Outcome;
    EXPECT_EQ(released.Errors, "") << c.Outcome;
    EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"HELD.PKT"}) << c.Outcome;
    EXPECT_EQ(ReadWholeFile(s.Inbound + "/HELD.PKT"), "held mail") << c.Outcome;
    EXPECT_EQ(s.Log(), log) << c.Outcome << ": the log is the run's";
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Station& s = stations[i];
    std::string log = s.Log();
    s.AddInbound("NEXT.PKT", "next mail");
    ProgramResult next = s.Run();
    EXPECT_EQ(next.ExitCode, c.Level) << c.Outcome;
    EXPECT_EQ(next.Output.find("Moving HELD.PKT"), std::string::npos) << c.Outcome << next.Output;
    EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"HELD.PKT"}) << c.Outcome;
    EXPECT_EQ(ListDirectory(s.Root / c.Held), std::vector<std::string>{"NEXT.PKT"}) << c.Outcome;
    EXPECT_EQ(s.Log().find("HELD.PKT", log.size()), std::string::npos) << c.Outcome;
  }
}

// However the file is named, it arrives under its own name or the one
// the mover would give it, with what it held and nothing else changed,
// and stored as old.
TEST(StationRelease, AReleasedFileTakesTheMoversNameAndIsStoredAsOld) {
  // Under wine no file can be stored as old: a release is refused there.
  SKIP_UNLESS_THE_ARCHIVE_BIT_STAYS_CLEARED();
  struct Case {
    const char* What;
    const char* Held;
    std::string Given;
    std::vector<std::string> Taken;
    std::string Said, Final;
  };
  const std::vector<Case> cases = {
      {"a relative host path", "unprot", "unprot/HELD.PKT", {}, "Released HELD.PKT", "HELD.PKT"},
      {"an absolute host path in other letters",
       "unprot",
       "{root}/unprot/held.pkt",
       {},
       "Released HELD.PKT",
       "HELD.PKT"},
      {"a DOS path", "unprot", "{root}/unprot\\HELD.PKT", {}, "Released HELD.PKT", "HELD.PKT"},
      {"its name taken", "unprot", "unprot/HELD.PKT", {"HELD.PKT"}, "Released HELD.PKT as HELD.PK1", "HELD.PK1"},
      {"two names taken",
       "unprot",
       "unprot/HELD.PKT",
       {"HELD.PKT", "HELD.PK1"},
       "Released HELD.PKT as HELD.PK2",
       "HELD.PK2"},
      {"from the twit directory, its name taken",
       "twit",
       "twit/HELD.PKT",
       {"HELD.PKT"},
       "Released HELD.PKT as HELD.PK1",
       "HELD.PK1"},
  };
  std::deque<Station> stations(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Station& s = stations[i];
    s.WriteAll();
    ASSERT_TRUE(WriteWholeFile(s.Root / c.Held + "/HELD.PKT", std::string("held mail")));
    for (const std::string& name : c.Taken) s.AddInbound(name, "earlier mail", 0x00);
    TreeSnapshot before = SnapshotTree(s.Root.Path);

    ProgramResult released = Release(s, {Given(s, c.Given)});
    EXPECT_EQ(released.ExitCode, 0) << c.What << released.Errors;
    EXPECT_EQ(released.Output, c.Said + "\n") << c.What;
    EXPECT_EQ(released.Errors, "") << c.What;
    EXPECT_EQ(ReadWholeFile(s.Inbound + "/" + c.Final), "held mail") << c.What;
    EXPECT_EQ(Without(SnapshotTree(s.Root.Path), {c.Held, "inbound", "inbound/" + c.Final}),
              Without(before, {c.Held, "inbound", std::string(c.Held) + "/HELD.PKT"}))
        << c.What;
  }
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(StoredAttributes(stations[i].Inbound + "/" + cases[i].Final), "0x0") << cases[i].What;
}

// A file that is not held, or not there, or not a plain file, is refused,
// and then no file is released: exit 2, the reason for each on standard
// error, and not one entry changed.
TEST(StationRelease, WhatIsNotAHeldFileIsRefusedAndNothingIsReleased) {
  // Under wine no file can be stored as old: a release is refused there.
  SKIP_UNLESS_THE_ARCHIVE_BIT_STAYS_CLEARED();
  Station s;
  s.WriteAll();
  ASSERT_TRUE(WriteWholeFile(s.Unprotected + "/GOOD.PKT", std::string("held mail")));
  ASSERT_TRUE(WriteWholeFile(s.Unprotected + "/HIDDEN.PKT", std::string("hidden")));
  ASSERT_TRUE(StoreAttributes(s.Unprotected + "/HIDDEN.PKT", 0x22));
  MakeDirectory(s.Unprotected + "/SUB");
  s.AddInbound("OLD.PKT", "old mail", 0x00);
  ASSERT_TRUE(WriteWholeFile(s.Netmail + "/1.MSG", std::string("a message")));
  struct Case {
    const char* What;
    std::vector<std::string> Files;
    std::string Says;
  };
  const std::vector<Case> cases = {
      {"a missing file", {"unprot/GOOD.PKT", "unprot/NONE.PKT"}, "unprot/NONE.PKT: no such file in "},
      {"a file in the inbound directory",
       {"unprot/GOOD.PKT", "inbound/OLD.PKT"},
       "inbound/OLD.PKT: is in the inbound directory already"},
      {"a file elsewhere",
       {"netmail/1.MSG", "unprot/GOOD.PKT"},
       "netmail/1.MSG: is in neither the unprotected directory (VASK.CFG line 1: "},
      {"a folder", {"unprot/SUB"}, "unprot/SUB: is a folder, not a file"},
      {"a path that ends in a separator", {"unprot/"}, "unprot/: names a folder, not a file"},
      {"a hidden file", {"unprot/HIDDEN.PKT"}, "unprot/HIDDEN.PKT: is a hidden or system file"},
      {"a wildcard", {"unprot/*.PKT"}, "unprot/*.PKT: holds a wildcard"},
      {"a name a DOS path cannot carry", {"unprot/A:B"}, "unprot/A:B: is a name a DOS path cannot carry"},
      {"a file named twice", {"unprot/GOOD.PKT", "{root}/unprot/good.pkt"}, "good.pkt: names a file already named"},
      {"a missing folder", {"nowhere/GOOD.PKT"}, "nowhere/GOOD.PKT: no such folder nowhere/"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> files;
    for (const std::string& file : c.Files) files.push_back(Given(s, file));
    TreeSnapshot before = SnapshotTree(s.Root.Path);
    ProgramResult result = Release(s, files);
    EXPECT_EQ(result.ExitCode, 2) << c.What;
    EXPECT_EQ(result.Output, "") << c.What;
    EXPECT_NE(result.Errors.find("vask-station: release: "), std::string::npos) << c.What;
    EXPECT_NE(result.Errors.find(c.Says), std::string::npos) << c.What << "\n" << result.Errors;
    EXPECT_NE(result.Errors.find("nothing was released"), std::string::npos) << c.What;
    EXPECT_EQ(SnapshotTree(s.Root.Path), before) << c.What;
  }
}

// Without a station to read, or a file to name, nothing is released.
TEST(StationRelease, WithoutAStationOrAFileNothingIsReleased) {
  struct Case {
    const char* What;
    std::vector<std::string> Files;
    const char* Unset;  // an environment variable or a station file taken away
    int Exit;
    std::string Says;
  };
  const std::vector<Case> cases = {
      {"no file", {}, nullptr, 2, "name the files to release"},
      {"an unknown option", {"--all"}, nullptr, 2, "unknown option --all"},
      {"FD unset", {"unprot/GOOD.PKT"}, "FD", 2, "FD is not set"},
      {"no VASK.CFG", {"unprot/GOOD.PKT"}, "fd/VASK.CFG", 1, "cannot read "},
      {"no SETUP.FD", {"unprot/GOOD.PKT"}, "fd/SETUP.FD", 1, "cannot read "},
  };
  for (const Case& c : cases) {
    Station s;
    s.WriteAll();
    ASSERT_TRUE(WriteWholeFile(s.Unprotected + "/GOOD.PKT", std::string("held mail")));
    if (c.Unset && std::string(c.Unset) == "FD") {
      s.Environment.erase("FD");
    } else if (c.Unset) {
      ASSERT_EQ(std::remove((s.Root / c.Unset).c_str()), 0) << c.What;
    }
    TreeSnapshot before = SnapshotTree(s.Root.Path);
    ProgramResult result = Release(s, c.Files);
    EXPECT_EQ(result.ExitCode, c.Exit) << c.What;
    EXPECT_EQ(result.Output, "") << c.What;
    EXPECT_NE(result.Errors.find(c.Says), std::string::npos) << c.What << "\n" << result.Errors;
    EXPECT_EQ(SnapshotTree(s.Root.Path), before) << c.What;
  }
}

// A file that no rename can move (every name the mover would try is taken
// in the inbound directory) stays where it was, and says so; the other
// files named with it are released, each with its line.
TEST(StationRelease, AFileThatCannotBeMovedStaysWhereItWas) {
  // Under wine no file can be stored as old: a release is refused there.
  SKIP_UNLESS_THE_ARCHIVE_BIT_STAYS_CLEARED();
  Station s;
  s.WriteAll();
  ASSERT_TRUE(WriteWholeFile(s.Unprotected + "/FREE.PKT", std::string("free")));
  ASSERT_TRUE(WriteWholeFile(s.Unprotected + "/HELD.PKT", std::string("held mail")));
  std::string name = "HELD.PKT";
  s.AddInbound(name, "earlier", 0x00);
  for (int i = 0; i < MostCollisionCandidates; ++i) s.AddInbound(name = NextCollisionName(name), "earlier", 0x00);
  TreeSnapshot before = SnapshotTree(s.Root.Path);

  ProgramResult result = Release(s, {"unprot/FREE.PKT", "unprot/HELD.PKT"});
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_EQ(result.Output, "Released FREE.PKT\n");
  EXPECT_NE(result.Errors.find("unprot/HELD.PKT: cannot be moved into the inbound directory"), std::string::npos)
      << result.Errors;
  EXPECT_NE(result.Errors.find("no free name: HELD.PKT and its 19 numbered names are taken"), std::string::npos)
      << result.Errors;
  EXPECT_NE(result.Errors.find("it stays where it was"), std::string::npos) << result.Errors;
  EXPECT_EQ(Without(SnapshotTree(s.Root.Path), {"unprot", "inbound", "inbound/FREE.PKT"}),
            Without(before, {"unprot", "inbound", "unprot/FREE.PKT"}));
}

// A file whose attributes cannot be stored once it is in the inbound
// directory would count as new there: it is put back, and where even that
// fails, standard error says where it is and what the next session does.
TEST(StationRelease, AFileThatCannotBeStoredAsOldIsPutBackOrNamedAsNew) {
  // Under wine no file can be stored as old: a release is refused there.
  SKIP_UNLESS_THE_ARCHIVE_BIT_STAYS_CLEARED();
  struct Case {
    const char* What;
    std::string Faults;
    int Exit;
    std::string Says;
    bool BackInPlace;
  };
  const std::vector<Case> cases = {
      {"the attributes cannot be stored", "setattr:0:5", 2, "HELD.PKT: its attributes cannot be stored", true},
      {"nor can it be put back", "setattr:0:5,rename@UNPROT\\HELD.PKT:0:5", 1, "NOW IN THE INBOUND DIRECTORY AS ",
       false},
  };
  for (const Case& c : cases) {
    Station s;
    s.WriteAll();
    ASSERT_TRUE(WriteWholeFile(s.Unprotected + "/HELD.PKT", std::string("held mail")));
    TreeSnapshot before = SnapshotTree(s.Root.Path);
    ProgramResult result = Release(s, {"unprot/HELD.PKT"}, c.Faults);
    EXPECT_EQ(result.ExitCode, c.Exit) << c.What;
    EXPECT_EQ(result.Output, "") << c.What;
    EXPECT_NE(result.Errors.find(c.Says), std::string::npos) << c.What << "\n" << result.Errors;
    if (c.BackInPlace) {
      EXPECT_NE(result.Errors.find("it is back where it was"), std::string::npos) << c.What;
      EXPECT_EQ(Without(SnapshotTree(s.Root.Path), {"unprot", "inbound"}), Without(before, {"unprot", "inbound"}))
          << c.What;
    } else {
      EXPECT_NE(result.Errors.find("the next twit or unprotected session moves it out again"), std::string::npos)
          << c.What;
      EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{"HELD.PKT"}) << c.What;
      EXPECT_EQ(StoredAttributes(s.Inbound + "/HELD.PKT"), std::nullopt) << c.What << ": it counts as new";
    }
  }
}

}  // namespace
