// A whole mailer directory in a temporary folder, for running VASK on it:
// the mailer's directory (fd), netmail, inbound and the two target
// directories, with a setup, a configuration and session records that
// make an unprotected inbound session unless a test says otherwise.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "report/locations.h"
#include "support/mailer_files.h"
#include "support/test_support.h"

// The text without the lines that say VASK runs under wine, which keeps
// no attributes: every run there says so. Nothing on other hosts.
std::string WithoutWineNote(std::string text);

struct Station {
  Station();

  TempDir Root;
  std::string MailerDir, Netmail, Inbound, Unprotected, Twit;
  SetupFields Setup;
  std::vector<std::string> ConfigLines;
  HistoryFields InboundSession;
  HistoryFields OutboundSession;
  std::vector<PasswordFields> Passwords;
  std::map<std::string, std::string> Environment;
  // Where the mailer's batch file runs VASK; the station's root by default.
  std::string WorkingDirectory;

  // Writes SETUP.FD, VASK.CFG, both history files and PASSWORD.FD.
  void WriteAll();
  void WriteSetup();
  void WriteConfig();
  void WriteHistory();
  void WritePasswords();
  // A file in the inbound directory; with no attribute given, it has none
  // stored, as a file the mailer has just received.
  void AddInbound(const std::string& name, const std::string& content, std::optional<uint8_t> attr = std::nullopt);

  // Runs the test build (fixed clock) in the station's root directory.
  ProgramResult Run(const std::vector<std::string>& arguments = {}) const;
  // The same, as on a disk that takes no file larger than fileSizeLimit.
  ProgramResult RunOnSmallDisk(long fileSizeLimit) const;
  // Starts the test build without waiting for it.
  StartedProgram Start() const;
  // Runs the shipped program.
  ProgramResult RunShipped(const std::vector<std::string>& arguments = {}) const;

  // VASK.LOG without the note every inbound run under wine logs, that
  // attributes are not kept there; the tests of the note read it whole.
  std::string Log() const { return WithoutWineNote(ReadWholeFile(MailerDir + "/VASK.LOG")); }
};

// The content of every file in the station's inbound and target
// directories, and in the extra ones: whatever a run does, each file is
// in exactly one of them, whole.
std::multiset<std::string> StationContents(const Station& s, const std::vector<std::string>& extra = {});

// A log line as the test build writes it at its fixed time, 9:05:07: the
// marker, the stamp, the text.
std::string Stamped(char marker, std::string_view text);

// Lines joined, each ended with CR LF.
std::string DosLines(const std::vector<std::string>& lines);
// The closing lines of a run that got to its end, with level.
std::vector<std::string> ClosingLines(int level);
// "Runtime error NNN at SSSS:OOOO." for the code and the named location.
std::string RuntimeErrorLine(int code, Location where);
