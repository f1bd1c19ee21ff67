// Runs on Windows stations of what only the Windows host has: attributes
// the file system does not keep (wine's cleared archive bit), names the
// Win32 path rules would not reach, drives mapped to folders by
// VASK_DRIVE_X, and the command line's rule for a backslash before a
// quote.
#include <gtest/gtest.h>
#include <windows.h>

#include <sstream>

#include "support/oem_text.h"
#include "support/station.h"
#include "support/worked_example.h"

namespace {

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find(part) != std::string::npos) found.push_back(line);
  return found;
}

// A cleared archive bit that does not stay cleared is a store that failed:
// under wine, which never keeps one, the run says so once, on standard
// error and in the log, naming wine and the Linux build, and the check
// never calls the attributes kept.
TEST(WindowsStation, AttributesTheFileSystemDidNotKeepAreReportedOnce) {
  Station s;
  s.Passwords = {{{2, 345, 67, 0}, "PW", 1}};
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  s.AddInbound("OTHER.PKT", "other");
  ProgramResult run = RunProgram(VASK_TEST_BINARY, {}, s.Environment, s.WorkingDirectory);
  EXPECT_EQ(run.ExitCode, 4);
  std::string log = ReadWholeFile(s.MailerDir + "/VASK.LOG");
  ProgramResult check = RunProgram(VASK_STATION_BINARY, {"check"}, s.Environment, s.WorkingDirectory);
  EXPECT_EQ(check.ExitCode, 0) << check.Errors;
  if (ArchiveBitStaysCleared()) {
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(LinesWith(log, "!  "), std::vector<std::string>{});
    EXPECT_NE(check.Output.find("attributes: kept"), std::string::npos) << check.Output;
    return;
  }
  std::string layer = CompatibilityLayer();
  ASSERT_EQ(layer.rfind("wine ", 0), 0u) << layer;
  EXPECT_EQ(run.Errors,
            "VASK: VASK runs under " + layer +
                ", which keeps no cleared archive bit; every file in the "
                "inbound directory counts as new in every run: run the Linux build of VASK on this station, "
                "which reads wine's own attributes\r\n");
  EXPECT_EQ(LinesWith(log, "!  "), std::vector<std::string>{Stamped('!', "VASK runs under ") + layer +
                                                            ", which keeps no cleared archive bit; every file in the "
                                                            "inbound directory counts as new in every run\r"});
  EXPECT_EQ(check.Output.find("attributes: kept"), std::string::npos) << check.Output;
  EXPECT_NE(check.Output.find("VASK runs under " + layer), std::string::npos) << check.Output;
}

// Under wine no file can be stored as old: a release is refused, and says
// why and what to use instead.
TEST(WindowsStation, UnderWineAReleaseIsRefusedWithTheReason) {
  if (ArchiveBitStaysCleared()) GTEST_SKIP() << "the archive bit stays cleared here: a release works";
  Station s;
  s.WriteAll();
  ASSERT_TRUE(WriteWholeFile(s.Unprotected + "/HELD.PKT", std::string("held")));
  ProgramResult release =
      RunProgram(VASK_STATION_BINARY, {"release", s.Unprotected + "/HELD.PKT"}, s.Environment, s.WorkingDirectory);
  EXPECT_EQ(release.ExitCode, 2);
  EXPECT_NE(release.Errors.find("runs under wine"), std::string::npos) << release.Errors;
  EXPECT_NE(release.Errors.find("release it with the Linux build of vask-station"), std::string::npos);
  EXPECT_TRUE(FileExists(s.Unprotected + "/HELD.PKT"));
}

// Inbound files named as devices (in any case) or with a closing dot or
// blank, written there by a program that is no Win32 one, are moved like
// any other; where they cannot be, the run says so. Never silence.
TEST(WindowsStation, NamesTheWin32RulesWouldNotReachAreMovedOrReported) {
  const std::vector<std::string> names = {"CON", "AUX", "NUL.MSG", "COM1.PKT", "LPT1", "con.pkt", "FOO.", "BAR "};
  struct Case {
    const char* What;
    bool TargetThere;
  };
  for (const Case c : {Case{"moved", true}, Case{"could not move", false}}) {
    Station s;
    s.ConfigLines = {c.TargetThere ? s.Unprotected : s.Root / "missing", s.Twit};
    s.WriteAll();
    for (const std::string& name : names) ASSERT_TRUE(MakeFileAsNamed(s.Inbound + "/" + name, "the file " + name));
    ProgramResult result = s.Run();
    EXPECT_EQ(result.ExitCode, 3) << c.What;
    std::string log = s.Log();
    for (const std::string& name : names) {
      EXPECT_NE(result.Output.find("Moving " + name + "\r\n"), std::string::npos) << c.What << ": " << name;
      EXPECT_NE(log.find(Stamped('!', "Moving ") + name + "\r\n"), std::string::npos) << c.What << ": " << name;
      std::string notMoved = "Could not move " + name + "\r\n";
      EXPECT_EQ(result.Output.find(notMoved) != std::string::npos, !c.TargetThere) << c.What << ": " << name;
      EXPECT_EQ(log.find(notMoved) != std::string::npos, !c.TargetThere) << c.What << ": " << name;
      const std::string& holder = c.TargetThere ? s.Unprotected : s.Inbound;
      EXPECT_EQ(ReadFileAsNamed(holder + "/" + name), "the file " + name) << c.What << ": " << name;
    }
    EXPECT_EQ(ListDirectory(c.TargetThere ? s.Inbound : s.Unprotected), std::vector<std::string>{}) << c.What;
  }
}

// SETUP.FD names DOSBox's drive C: (C:\FD\MAIL\), and VASK_DRIVE_C maps
// that drive to the folder DOSBox mounts, given as a Windows path or as a
// path relative to where VASK starts: the notice is the worked example's,
// the session's file is moved, all through the mapped drive and not the
// system's C:.
TEST(WindowsStation, AMappedDriveCarriesTheWholeRun) {
  struct Case {
    const char* What;
    std::string Folder;  // "" for the station's root as a Windows path
    std::string StartIn;
  };
  const Case cases[] = {{"a Windows path", "", ""}, {"relative", ".", ""}, {"relative, from FD", "..", "FD"}};
  for (const Case& c : cases) {
    Station s;
    MakeWorkedExampleStation(s);
    if (!c.Folder.empty()) s.Environment["VASK_DRIVE_C"] = c.Folder;
    if (!c.StartIn.empty()) s.WorkingDirectory = s.Root / c.StartIn;
    s.AddInbound("NEW.PKT", "new mail");

    ProgramResult result = s.Run();
    EXPECT_EQ(result.ExitCode, 3) << c.What << "\n" << result.Output << result.Errors;
    EXPECT_EQ(result.Output, DosLines({"VASK 2.01", "", "1:100/222.0  unprotected session ", "Moving NEW.PKT", "",
                                       "done in 0.00 seconds", "", "Exit with Errorlevel 3"}))
        << c.What;
    EXPECT_EQ(ReadWholeFile(s.Netmail + "/18.MSG"), WorkedExampleHeader() + WorkedExampleText()) << c.What;
    EXPECT_EQ(ReadWholeFile(s.Unprotected + "/NEW.PKT"), "new mail") << c.What;
    EXPECT_EQ(ListDirectory(s.Inbound), std::vector<std::string>{}) << c.What;
    EXPECT_EQ(s.Log(), DosLines({"----------  VASK ", Stamped('-', "1:100/222.0  unprotected session "),
                                 Stamped('!', "Moving NEW.PKT")}))
        << c.What;
  }
}

// A command line started as the mailer's batch file starts it, split by
// the program's own C runtime.
ProgramResult RunCommandLine(const std::string& program, const std::string& arguments) {
  TempDir streams;
  std::wstring out = WidePathOf(streams / "out"), err = WidePathOf(streams / "err");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE errors = CreateFileW(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  std::wstring line = L"\"" + WidePathOf(program) + L"\" " + WideOf(arguments);
  PROCESS_INFORMATION process{};
  ProgramResult result;
  if (CreateProcessW(WidePathOf(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.ExitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(output);
  CloseHandle(errors);
  result.Output = ReadWholeFile(streams / "out");
  result.Errors = ReadWholeFile(streams / "err");
  return result;
}

// "C:\FD\MAIL\" reaches the program as C:\FD\MAIL" with the rest of the
// line: vask-station says so, and how to write it, and writes nothing.
TEST(WindowsStation, AQuotedDirectoryWithItsClosingBackslashIsExplained) {
  TempDir dir;
  std::string setup = dir.Path + "\\SETUP.FD";
  const std::string rest = " --address 2:345/6 --sysop Joe";
  for (const std::string& arguments :
       {"setup \"" + setup + "\" --netmail \"C:\\FD\\MAIL\\\" --inbound \"C:\\FD\\IN\\\"" + rest,
        "setup \"" + setup + "\" --netmail C:\\FD\\MAIL\\ --inbound \"C:\\FD\\IN\\\"" + rest}) {
    ProgramResult result = RunCommandLine(VASK_STATION_BINARY, arguments);
    EXPECT_EQ(result.ExitCode, 2) << arguments;
    std::string directory = arguments.find("MAIL\\\"") != std::string::npos ? "C:\\FD\\MAIL" : "C:\\FD\\IN";
    EXPECT_NE(result.Errors.find("Leave the closing backslash off (\"" + directory + "\")"), std::string::npos)
        << arguments << "\n"
        << result.Errors;
    EXPECT_EQ(result.Errors.find("unknown option"), std::string::npos) << result.Errors;
    EXPECT_FALSE(FileExists(setup)) << arguments;
  }
  ProgramResult written = RunCommandLine(
      VASK_STATION_BINARY, "setup \"" + setup + "\" --netmail \"C:\\FD\\MAIL\" --inbound C:\\FD\\IN" + rest);
  EXPECT_EQ(written.ExitCode, 0) << written.Errors;
  Bytes expected = SetupFileBytes({"C:\\FD\\MAIL\\", "C:\\FD\\IN\\", NodeAddress{2, 345, 6, 0}, "Joe"});
  EXPECT_TRUE(ReadWholeFile(setup) == std::string(expected.begin(), expected.end()));
}

}  // namespace
