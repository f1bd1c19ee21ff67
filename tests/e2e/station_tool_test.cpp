// vask-station as an operator uses it: its usage, its errors, mailer
// files written with it that VASK then reads, small stations made in new
// folders, and stations on a drive mapped to a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/station.h"
#include "support/tree_snapshot.h"

namespace {

ProgramResult RunStationTool(const std::vector<std::string>& arguments, const std::string& directory) {
  ProgramResult result = RunProgram(VASK_STATION_BINARY, arguments, {{"PATH", "/usr/bin:/bin"}}, directory);
  // A host tool's text: on Windows its lines end with CR LF.
  std::erase(result.Output, '\r');
  std::erase(result.Errors, '\r');
  return result;
}

ProgramResult RunStationTool(const std::vector<std::string>& arguments) {
  TempDir where;
  return RunStationTool(arguments, where.Path);
}

// What a station holds at its top, just made.
const std::vector<std::string> MadeStation = {"fd", "inbound", "netmail", "twit", "unprot"};

// The folder of the station a "Made the station FOLDER: RECIPE" line names.
std::string MadeFolder(const std::string& output) { return output.substr(17, output.find(": ", 17) - 17); }

TEST(StationTool, HelpGoesToStandardOutput) {
  for (const char* argument : {"--help", "-h", "help"}) {
    ProgramResult result = RunStationTool({argument});
    EXPECT_EQ(result.ExitCode, 0) << argument;
    EXPECT_EQ(result.Errors, "") << argument;
    EXPECT_EQ(result.Output.rfind("usage: vask-station COMMAND", 0), 0u) << argument;
    EXPECT_NE(result.Output.find("vask-station check"), std::string::npos) << argument;
  }
}

// Every command's --help or -h, alone or after its DIR or FILE, prints
// that command's usage on standard output and does nothing else: no
// folder named --help, no file written. An option's value that reads
// --help is that value.
TEST(StationTool, EveryCommandsHelpShowsItsUsageAndChangesNothing) {
  const std::vector<std::vector<std::string>> commands = {
      {"station", "st", "--outcome", "twit"},
      {"setup", "SETUP.FD", "--address", "2:345/6"},
      {"history", "INBOUND.HIS", "2026-12-01 00:00:00", "2:345/67", "5000"},
      {"password", "PASSWORD.FD", "2:345/67", "PW", "1"},
      {"config", "VASK.CFG", "C:\\UNPROT"},
      {"file", "A.PKT", "--attr", "0x20"},
      {"show-notice", "1.MSG"},
      {"show-attributes", "A.PKT"},
  };
  for (const std::vector<std::string>& command : commands)
    for (const char* help : {"--help", "-h"})
      for (bool alone : {true, false}) {
        TempDir dir;
        std::vector<std::string> arguments = {command[0], help};
        if (!alone) {
          arguments = command;
          arguments.push_back(help);
        }
        ProgramResult result = RunStationTool(arguments, dir.Path);
        std::string shown = testing::PrintToString(arguments);
        EXPECT_EQ(result.ExitCode, 0) << shown << result.Errors;
        EXPECT_EQ(result.Errors, "") << shown;
        EXPECT_EQ(result.Output.rfind("usage: vask-station " + command[0] + " ", 0), 0u) << shown << result.Output;
        EXPECT_NE(result.Output.find("Exit status:"), std::string::npos) << shown;
        EXPECT_EQ(ListDirectory(dir.Path), std::vector<std::string>{}) << shown;
      }
  for (const char* command : {"check", "release", "mark-old"}) {
    ProgramResult result = RunStationTool({command, "--help"});
    EXPECT_EQ(result.ExitCode, 0) << command;
    EXPECT_EQ(result.Output.rfind(std::string("usage: vask-station ") + command + " ", 0), 0u) << result.Output;
  }
  TempDir dir;
  ProgramResult text = RunStationTool({"file", "A.PKT", "--text", "--help"}, dir.Path);
  EXPECT_EQ(text.ExitCode, 0) << text.Errors;
  EXPECT_EQ(ReadWholeFile(dir / "A.PKT"), "--help");
}

// Bad usage says what was wrong on standard error, points to the usage,
// writes nothing, and ends with 2.
TEST(StationTool, BadUsageEndsWithTwo) {
  TempDir dir;
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"setup"},
      {"setup", dir / "SETUP.FD", "--netmail"},
      {"setup", dir / "SETUP.FD", "--netmail", "/n/", "--inbound", "/i/"},
      {"setup", dir / "SETUP.FD", "--address", "2:345"},
      {"history", dir / "INBOUND.HIS", "2026-13-01 00:00:00", "2:345/67", "5000"},
      {"history", dir / "INBOUND.HIS", "2026-12-01 00:00:00", "2:345/67", "many"},
      {"password", dir / "PASSWORD.FD", "2:345/67", "PW", "256"},
      {"station", dir / "st", "--outcome", "lost"},
      {"station", dir / "st", "--drive", "cd"},
      // The counts are the developers' station maker's.
      {"station", dir / "st", "--new", "2"},
      {"file", dir / "A.PKT", "--attr", "0x100"},
      {"show-notice"},
      {"station", "st", "other"},
      {"station", "--outcome", "twit"},
      {"file", "A.PKT", "B.PKT"},
      // SETUP.FD keeps the netmail directory in 284 bytes and VASK reads
      // 255 of them; the inbound directory has 215 before the address.
      {"setup", "SETUP.FD", "--netmail", "/" + std::string(254, 'n') + "/", "--inbound", "/i/", "--address", "2:345/6"},
      {"setup", "SETUP.FD", "--netmail", "/n/", "--inbound", "/" + std::string(213, 'i') + "/", "--address", "2:345/6"},
  };
  for (const auto& arguments : cases) {
    ProgramResult result = RunStationTool(arguments, dir.Path);
    std::string shown = testing::PrintToString(arguments);
    EXPECT_EQ(result.ExitCode, 2) << shown;
    EXPECT_EQ(result.Output, "") << shown;
    EXPECT_EQ(result.Errors.rfind("vask-station: ", 0), 0u) << shown << result.Errors;
    EXPECT_NE(result.Errors.find("vask-station --help"), std::string::npos) << shown;
  }
  EXPECT_EQ(ListDirectory(dir.Path), std::vector<std::string>{});
  // The longest directories that fit are written.
  ProgramResult longest = RunStationTool({"setup", "SETUP.FD", "--netmail", "/" + std::string(252, 'n') + "/",
                                          "--inbound", "/" + std::string(212, 'i') + "/", "--address", "2:345/6"},
                                         dir.Path);
  EXPECT_EQ(longest.ExitCode, 0) << longest.Errors;
}

// A DIR or FILE whose name begins with "-" would be taken for an option,
// or made under a mistyped one: refused, with how to write it, and nothing
// made; written ./-name it is made.
TEST(StationTool, ANameThatBeginsWithADashIsWrittenDotSlash) {
  struct Case {
    std::vector<std::string> Arguments;  // NAME stands for the name
    const char* What;
  };
  const std::vector<Case> cases = {
      {{"station", "NAME", "--outcome", "twit"}, "DIR"},
      {{"setup", "NAME", "--netmail", "/n/", "--inbound", "/i/", "--address", "2:345/6"}, "FILE"},
      {{"history", "NAME", "2026-12-01 00:00:00", "2:345/67", "5000"}, "FILE"},
      {{"password", "NAME", "2:345/67", "PW", "1"}, "FILE"},
      {{"config", "NAME", "C:\\UNPROT"}, "FILE"},
      {{"file", "NAME"}, "PATH"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const char* name : {"-x", "--x", "-"}) {
      std::vector<std::string> arguments = c.Arguments;
      arguments[1] = name;
      ProgramResult refused = RunStationTool(arguments, dir.Path);
      EXPECT_EQ(refused.ExitCode, 2) << c.Arguments[0] << " " << name;
      EXPECT_NE(refused.Errors.find("vask-station: " + c.Arguments[0] + ": unknown option " + name + " (a " + c.What +
                                    " whose name begins with - is written ./" + name + ")"),
                std::string::npos)
          << refused.Errors;
      EXPECT_EQ(ListDirectory(dir.Path), std::vector<std::string>{}) << c.Arguments[0] << " " << name;
    }
    std::vector<std::string> arguments = c.Arguments;
    arguments[1] = "./-x";
    ProgramResult made = RunStationTool(arguments, dir.Path);
    EXPECT_EQ(made.ExitCode, 0) << c.Arguments[0] << made.Errors;
    EXPECT_EQ(ListDirectory(dir.Path), std::vector<std::string>{"-x"}) << c.Arguments[0];
  }
  for (const char* command : {"show-notice", "show-attributes"}) {
    ProgramResult refused = RunStationTool({command, "-x"});
    EXPECT_EQ(refused.ExitCode, 2) << command;
    EXPECT_NE(refused.Errors.find("./-x"), std::string::npos) << refused.Errors;
  }
}

// show-attributes shows every file it is given; one that is not there or
// is a folder has no attributes to show: named on standard error with the
// reason, exit 2, and the others are still shown.
TEST(StationTool, ShowAttributesNamesWhatIsNoFileAndShowsTheRest) {
  TempDir dir;
  ASSERT_EQ(RunStationTool({"file", "OLD.PKT", "--attr", "0x21"}, dir.Path).ExitCode, 0);
  ASSERT_EQ(RunStationTool({"file", "NEW.PKT"}, dir.Path).ExitCode, 0);
  MakeDirectory(dir / "inbound");
  // Read-only and archive: bits every host keeps.
  const std::string old = "OLD.PKT                                  0x21\n";
  const std::string fresh = "NEW.PKT                                  (none stored: archive, a new file)\n";
  ProgramResult shown = RunStationTool({"show-attributes", "OLD.PKT", "NEW.PKT"}, dir.Path);
  EXPECT_EQ(shown.ExitCode, 0) << shown.Errors;
  EXPECT_EQ(shown.Output, old + fresh);
  EXPECT_EQ(shown.Errors, "");
  ProgramResult result = RunStationTool({"show-attributes", "MISSING.PKT", "OLD.PKT", "inbound", "NEW.PKT"}, dir.Path);
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_EQ(result.Output, old + fresh);
  EXPECT_EQ(result.Errors,
            "vask-station: show-attributes: MISSING.PKT: no such file\n"
            "vask-station: show-attributes: inbound: a folder: VASK stores attributes for files only\n");
}

// The directories are stored as the mailer stores them, with their closing
// separator, also when it was left off: VASK then finds its files.
TEST(StationTool, SetupDirectoriesGetTheirClosingSeparator) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new mail");
  ProgramResult written = RunStationTool({"setup", s.MailerDir + "/SETUP.FD", "--netmail", s.Netmail, "--inbound",
                                          s.Inbound, "--address", "2:345/6.0", "--sysop", "Joe Sysop"});
  ASSERT_EQ(written.ExitCode, 0) << written.Errors;
  ProgramResult result = s.Run();
  EXPECT_EQ(result.ExitCode, 3) << result.Output;
  EXPECT_EQ(ListDirectory(s.Netmail), std::vector<std::string>{"1.MSG"});
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
}

// A station made by the tool runs as its outcome says.
TEST(StationTool, AStationOfEachOutcomeRunsToItsLevel) {
  struct Case {
    const char* Outcome;
    int Level;
  };
  for (const Case& c : {Case{"unprotected", 3}, Case{"protected", 4}, Case{"twit", 1}, Case{"outbound", 0}}) {
    TempDir dir;
    ProgramResult made = RunStationTool({"station", dir / "st", "--outcome", c.Outcome});
    ASSERT_EQ(made.ExitCode, 0) << made.Errors;
    ProgramResult result = RunProgram(VASK_TEST_BINARY, {}, {{"FD", dir / "st/fd"}}, dir / "st");
    EXPECT_EQ(result.ExitCode, c.Level) << c.Outcome << "\n" << result.Output;
  }
}

// A station is made only in a folder that does not exist yet, with the
// folders above it, and says so in one line on standard output. Whatever
// exists is refused, however it is spelt, a station made before among
// them: exit 2, what to name instead on standard error, and not one entry
// changed.
TEST(StationTool, AStationIsMadeOnlyInAFolderThatDoesNotExistYet) {
  TempDir root;
  MakeDirectory(root / "fido");
  MakeDirectory(root / "fido/inbound");
  MakeDirectory(root / "empty");
  ASSERT_TRUE(WriteWholeFile(root / "fido/SETUP.FD", std::string("the operator's setup")));
  ASSERT_TRUE(WriteWholeFile(root / "fido/inbound/MAIL.PKT", std::string("real mail")));
  ASSERT_TRUE(WriteWholeFile(root / "notes.txt", std::string("notes")));
  for (const char* dir : {"new", "deeper/new"}) {
    ProgramResult result = RunStationTool({"station", root / dir}, root.Path);
    ASSERT_EQ(result.ExitCode, 0) << dir << result.Errors;
    EXPECT_EQ(result.Errors, "") << dir;
    EXPECT_EQ(result.Output.rfind("Made the station ", 0), 0u) << dir << result.Output;
    EXPECT_EQ(std::count(result.Output.begin(), result.Output.end(), '\n'), 1) << dir << result.Output;
    EXPECT_EQ(ListDirectory(root / dir), MadeStation) << dir;
    EXPECT_EQ(ListDirectory(root / (std::string(dir) + "/inbound")),
              (std::vector<std::string>{"NEW00000.ZIP", "NEW00001.ZIP", "NEW00002.ZIP"}))
        << dir;
    EXPECT_EQ(ListDirectory(root / (std::string(dir) + "/unprot")), std::vector<std::string>{}) << dir;
  }
  ASSERT_EQ(RunProgram(VASK_TEST_BINARY, {}, {{"FD", root / "new/fd"}}, root / "new").ExitCode, 3);
  struct Case {
    const char* What;
    std::string Dir, WorkingDirectory;
  };
  const std::vector<Case> cases = {
      {"a mailer directory by its path", root / "fido", root.Path},
      {"an empty folder", root / "empty", root.Path},
      {"the working directory as .", ".", root / "fido"},
      {"the working directory as sub/..", "inbound/..", root / "fido"},
      {"a file", root / "notes.txt", root.Path},
      {"a station made before, after a run", root / "new", root.Path},
  };
  for (const Case& c : cases) {
    TreeSnapshot before = SnapshotTree(root.Path);
    ProgramResult result = RunStationTool({"station", c.Dir}, c.WorkingDirectory);
    EXPECT_EQ(result.ExitCode, 2) << c.What;
    EXPECT_EQ(result.Output, "") << c.What;
    EXPECT_EQ(result.Errors, "vask-station: station: " + c.Dir +
                                 " exists already; nothing was made\n"
                                 "vask-station: name a folder that does not exist yet (it is made); to make this one "
                                 "again, remove it first\n")
        << c.What;
    EXPECT_EQ(SnapshotTree(root.Path), before) << c.What;
  }
}

// The recipe the tool prints and its usage gives, cd DIR && FD=fd vask,
// runs VASK on a station named by a relative path; and since SETUP.FD and
// VASK.CFG name absolute paths, so does FD=DIR/fd vask from anywhere.
TEST(StationTool, TheRecipeRunsVaskOnAStationNamedRelatively) {
  TempDir root, elsewhere;
  MakeDirectory(root / "sub");
  ProgramResult usage = RunStationTool({"--help"});
  EXPECT_NE(usage.Output.find("cd DIR && FD=fd vask"), std::string::npos);
  struct Case {
    const char* Dir;
    std::string WorkingDirectory, Fd;
  };
  for (const Case& c : {Case{"st", root / "st", "fd"}, Case{"sub/../st2", elsewhere.Path, root / "st2/fd"}}) {
    ProgramResult made = RunStationTool({"station", c.Dir}, root.Path);
    ASSERT_EQ(made.ExitCode, 0) << c.Dir << made.Errors;
    EXPECT_NE(made.Output.find("FD=fd"), std::string::npos) << made.Output;
    EXPECT_EQ(made.Output.substr(made.Output.size() - 6), " vask\n") << made.Output;
    // The line names the station's absolute folder.
    std::string folder = made.Output.substr(17, made.Output.find(':', 19) - 17);
    EXPECT_TRUE(FileExists(folder + "/fd/SETUP.FD")) << made.Output;
    ProgramResult run = RunProgram(VASK_TEST_BINARY, {}, {{"FD", c.Fd}}, c.WorkingDirectory);
    EXPECT_EQ(run.ExitCode, 3) << c.Dir << "\n" << run.Output;
    std::string station = root / (c.Dir == std::string("st") ? "st" : "st2");
    EXPECT_EQ(ListDirectory(station + "/unprot"),
              (std::vector<std::string>{"NEW00000.ZIP", "NEW00001.ZIP", "NEW00002.ZIP"}))
        << c.Dir;
    EXPECT_TRUE(FileExists(station + "/netmail/11.MSG")) << c.Dir;
  }
}

// A run names paths of at most 79 characters: a station too deep for
// that is made, and a warning names the limit, the longest path, and
// --drive X, under which the same folder runs. One past the limit, the
// run cannot move the session's files; deeper, it cannot write the
// notice and stops with runtime error 003.
TEST(StationTool, AStationTooDeepForDosPathsIsMadeWithAWarning) {
  TempDir root;
  const std::string base = std::filesystem::canonical(root.Path).string();
  // A run names DIR/inbound\NEW00000.ZIP, 21 characters past DIR, and
  // the notice DIR/netmail\11.MSG, 15 past it.
  const std::size_t deepest = FilePathLimit - 21, noticeTooDeep = FilePathLimit - 15 + 1;
  ASSERT_LT(base.size() + 2, deepest) << base;
  for (std::size_t length : {deepest, deepest + 1, noticeTooDeep}) {
    const std::string dir = base + "/" + std::string(length - base.size() - 1, 'd');
    ProgramResult made = RunStationTool({"station", dir});
    ASSERT_EQ(made.ExitCode, 0) << made.Errors;
    ASSERT_EQ(made.Output.rfind("Made the station ", 0), 0u) << made.Output;
    const std::string station = MadeFolder(made.Output);
    ASSERT_EQ(station.size(), length) << station;
    ProgramResult run = RunProgram(VASK_TEST_BINARY, {}, {{"FD", "fd"}}, station);
    EXPECT_EQ(run.ExitCode, 3) << run.Output;
    if (length == deepest) {
      EXPECT_EQ(made.Errors, "");
      EXPECT_EQ(run.Output.find("Runtime error"), std::string::npos) << run.Output;
      EXPECT_EQ(run.Output.find("Could not move"), std::string::npos) << run.Output;
      continue;
    }
    const std::string longest =
        station + (station.find('\\') != std::string::npos ? "\\" : "/") + "inbound\\NEW00000.ZIP";
    EXPECT_EQ(made.Errors,
              "vask-station: station: warning: " + station + " is too deep for DOS paths: a run on it names " +
                  longest + ", " + std::to_string(longest.size()) +
                  " characters long, and a DOS path holds at most 79; VASK cannot reach it, and the run "
                  "stops with runtime error 003 (exit level 3, the level of an unprotected session) or "
                  "leaves files as they are\n"
                  "vask-station: make the station with --drive X instead, which names its folders as DOS "
                  "paths on drive X: (X:\\INBOUND\\ ...) and keeps them short, or in a folder of at most " +
                  std::to_string(deepest) + " characters\n");
    EXPECT_NE(run.Output.find(length == noticeTooDeep ? "Runtime error 003" : "Could not move NEW00000.ZIP"),
              std::string::npos)
        << run.Output;
    // The same folder, made again on a drive.
    std::filesystem::remove_all(dir);
    ProgramResult onDrive = RunStationTool({"station", dir, "--drive", "x"});
    EXPECT_EQ(onDrive.ExitCode, 0) << onDrive.Errors;
    EXPECT_EQ(onDrive.Errors, "");
    ProgramResult driven = RunProgram(VASK_TEST_BINARY, {}, {{"FD", "X:\\FD"}, {"VASK_DRIVE_X", station}}, station);
    EXPECT_EQ(driven.ExitCode, 3) << driven.Output << driven.Errors;
    EXPECT_EQ(driven.Output.find("Runtime error"), std::string::npos) << driven.Output;
    EXPECT_EQ(driven.Output.find("Could not move"), std::string::npos) << driven.Output;
    EXPECT_TRUE(FileExists(station + "/NETMAIL/11.MSG"));
    EXPECT_EQ(ListDirectory(station + "/UNPROT"),
              (std::vector<std::string>{"NEW00000.ZIP", "NEW00001.ZIP", "NEW00002.ZIP"}));
  }
}

// SETUP.FD holds the inbound directory in at most 214 characters: a
// station whose folder is deeper than that is refused, and nothing made;
// on a drive its paths are short, and it is made.
TEST(StationTool, AStationTooDeepForSetupFdIsRefusedButNotOnADrive) {
  TempDir root;
  const std::string base = std::filesystem::canonical(root.Path).string();
  // DIR/inbound/ is 9 characters past DIR.
  const std::string dir = base + "/" + std::string(214 - 9 + 1 - base.size() - 1, 'd');
  ProgramResult refused = RunStationTool({"station", dir});
  EXPECT_EQ(refused.ExitCode, 2);
  EXPECT_EQ(refused.Output, "");
  EXPECT_NE(
      refused.Errors.find("vask-station: station: " + dir + " lies too deep for SETUP.FD (the inbound directory "),
      std::string::npos)
      << refused.Errors;
  EXPECT_NE(refused.Errors.find(" is 215 characters long, and SETUP.FD holds at most 214); nothing was made\n"),
            std::string::npos)
      << refused.Errors;
  EXPECT_NE(refused.Errors.find("--drive X"), std::string::npos) << refused.Errors;
  EXPECT_FALSE(FileExists(dir));
  ProgramResult made = RunStationTool({"station", dir, "--drive", "c"});
  EXPECT_EQ(made.ExitCode, 0) << made.Errors;
  EXPECT_EQ(made.Errors, "");
  EXPECT_TRUE(FileExists(dir + "/FD/SETUP.FD"));
}

// A station on a drive names its folders as DOS paths on that drive, and
// its recipe maps the drive to the station: VASK runs on it so.
TEST(StationTool, TheRecipeOfAStationOnADriveMapsTheDrive) {
  TempDir root;
  ProgramResult made = RunStationTool({"station", root / "st", "--drive", "d", "--outcome", "twit"});
  ASSERT_EQ(made.ExitCode, 0) << made.Errors;
  const std::string station = MadeFolder(made.Output);
#ifdef _WIN32
  EXPECT_NE(made.Output.find("set \"VASK_DRIVE_D=" + station + "\" && set \"FD=D:\\FD\" && vask"), std::string::npos)
      << made.Output;
#else
  EXPECT_NE(made.Output.find("VASK_DRIVE_D=" + station + " FD='D:\\FD' vask"), std::string::npos) << made.Output;
#endif
  EXPECT_EQ(ListDirectory(station), (std::vector<std::string>{"FD", "INBOUND", "NETMAIL", "TWIT", "UNPROT"}));
  EXPECT_EQ(ReadWholeFile(station + "/FD/VASK.CFG"), "D:\\UNPROT\r\nD:\\TWIT\r\n2:345/67\r\n");
  ProgramResult run = RunProgram(VASK_TEST_BINARY, {}, {{"FD", "D:\\FD"}, {"VASK_DRIVE_D", station}}, station);
  EXPECT_EQ(run.ExitCode, 1) << run.Output << run.Errors;
  EXPECT_EQ(ListDirectory(station + "/TWIT"),
            (std::vector<std::string>{"NEW00000.ZIP", "NEW00001.ZIP", "NEW00002.ZIP"}));
}

// With the station's directories on a mapped drive, a file is named by
// its DOS path as VASK.CFG names the folder, or by its host path, which
// the DOS layer would read on drive C: and the release reads as the
// host's.
TEST(StationTool, AHeldFileIsReleasedByItsDosPathOrItsHostPath) {
  SKIP_UNLESS_THE_ARCHIVE_BIT_STAYS_CLEARED();
  Station s;
  s.Setup.NetmailDir = "C:\\NETMAIL\\";
  s.Setup.InboundDir = "C:\\INBOUND\\";
  s.ConfigLines = {"C:\\UNPROT", "C:\\TWIT"};
  s.Environment = {{"FD", "C:\\FD"}, {"VASK_DRIVE_C", s.Root.Path}};
  s.WorkingDirectory = s.MailerDir;
  s.WriteAll();
  s.AddInbound("HELD.PKT", "held mail");
  s.AddInbound("OTHER.PKT", "other mail");
  ASSERT_EQ(s.Run().ExitCode, 3);
  ASSERT_EQ(ListDirectory(s.Unprotected), (std::vector<std::string>{"HELD.PKT", "OTHER.PKT"}));

  ProgramResult result =
      RunProgram(VASK_STATION_BINARY, {"release", "C:\\UNPROT\\held.pkt", s.Unprotected + "/OTHER.PKT"}, s.Environment,
                 s.WorkingDirectory);
  std::erase(result.Output, '\r');
  EXPECT_EQ(result.ExitCode, 0) << result.Errors;
  EXPECT_EQ(result.Output, "Released HELD.PKT\nReleased OTHER.PKT\n");
  EXPECT_EQ(ListDirectory(s.Inbound), (std::vector<std::string>{"HELD.PKT", "OTHER.PKT"}));
  EXPECT_EQ(StoredAttributes(s.Inbound + "/HELD.PKT"), "0x0");
  EXPECT_EQ(StoredAttributes(s.Inbound + "/OTHER.PKT"), "0x0");
}

// The first day's step: the files that lay in the inbound directory
// before VASK's first run are stored as old, a file just written once its
// time vouches, so that the first unprotected session leaves them; a file
// that arrives after it is that session's.
TEST(StationTool, MarkOldStoresTheFilesOfTheFirstDayAsOld) {
  SKIP_UNLESS_THE_ARCHIVE_BIT_STAYS_CLEARED();
  Station s;
  s.WriteAll();
  s.AddInbound("BEFORE.PKT", "from before VASK");
  s.AddInbound("STORED.PKT", "stored already", 0x00);
  s.AddInbound(".hidden", "a hidden one");
  ProgramResult marked = RunProgram(VASK_STATION_BINARY, {"mark-old"}, s.Environment, s.WorkingDirectory);
  EXPECT_EQ(marked.ExitCode, 0) << marked.Errors;
  EXPECT_EQ(marked.Errors, "");
  EXPECT_NE(marked.Output.find("Marked 2 file(s) in "), std::string::npos) << marked.Output;
  for (const char* name : {"BEFORE.PKT", "STORED.PKT"}) EXPECT_EQ(AttributeOf(s.Inbound + "/" + name), 0x00) << name;
  // A name beginning with a dot reads as hidden, nothing more.
  EXPECT_EQ(AttributeOf(s.Inbound + "/.hidden"), 0x02);
  s.AddInbound("SESSION.PKT", "the first session's");
  EXPECT_EQ(s.Run().ExitCode, 3);
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"SESSION.PKT"});
  ProgramResult unset = RunProgram(VASK_STATION_BINARY, {"mark-old"}, {}, s.WorkingDirectory);
  EXPECT_EQ(unset.ExitCode, 1);
  EXPECT_NE(unset.Errors.find("FD is not set"), std::string::npos) << unset.Errors;
}

}  // namespace
