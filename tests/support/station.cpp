/*
 * Builds a station in a temporary directory, runs the program on it and gives tests the means to
 * compare results. The constructor makes the folders and fills the fields with defaults, but
 * writes no mailer file; a test changes fields first, then calls WriteAll or a single writer, and
 * then a run. Runs take the environment and working directory from the fields as they stand at the
 * call.
 */
#include "support/station.h"

#include <gtest/gtest.h>

#include <cstdio>

Station::Station()
    : MailerDir(Root / "fd"),
      Netmail(Root / "netmail"),
      Inbound(Root / "inbound"),
      Unprotected(Root / "unprot"),
      Twit(Root / "twit") {
  for (const std::string& directory : {MailerDir, Netmail, Inbound, Unprotected, Twit}) MakeDirectory(directory);
  // The stored directories need their closing separator, which the Netmail and Inbound fields
  // leave out.
  Setup.NetmailDir = Netmail + "/";
  Setup.InboundDir = Inbound + "/";
  Setup.OwnAddress = NodeAddress{2, 345, 6, 0};
  Setup.SysopName = "Joe Sysop";
  ConfigLines = {Unprotected, Twit};
  // The inbound session begins an hour after the outbound one, at 9:00 against 8:00, so it is the
  // later of the two.
  InboundSession = HistoryFields{DateTimeRec{2026, 12, 22, 9, 0, 0}, NodeAddress{2, 345, 67, 0}, 5000};
  OutboundSession = HistoryFields{DateTimeRec{2026, 12, 22, 8, 0, 0}, NodeAddress{2, 345, 1, 0}, 9000};
  // The one password belongs to node 99, not to node 67 of the inbound session; a test that needs
  // that node protected must replace the list.
  Passwords = {PasswordFields{NodeAddress{2, 345, 99, 0}, "SECRET", 1}};
  Environment = {{"FD", MailerDir}, {"PATH", "/usr/bin:/bin"}};
  WorkingDirectory = Root.Path;
}

void Station::WriteAll() {
  WriteSetup();
  WriteConfig();
  WriteHistory();
  WritePasswords();
}

// A failed ASSERT_TRUE leaves only the function it stands in, so WriteAll still goes on to the
// other files.
void Station::WriteSetup() { ASSERT_TRUE(WriteWholeFile(MailerDir + "/SETUP.FD", SetupFileBytes(Setup))); }

void Station::WriteConfig() { ASSERT_TRUE(WriteWholeFile(MailerDir + "/VASK.CFG", DosTextLines(ConfigLines))); }

void Station::WriteHistory() {
  ASSERT_TRUE(WriteWholeFile(MailerDir + "/INBOUND.HIS", HistoryRecordBytes(InboundSession)));
  ASSERT_TRUE(WriteWholeFile(MailerDir + "/OUTBOUND.HIS", HistoryRecordBytes(OutboundSession)));
}

// Entries are laid end to end in list order; an empty list writes a file of 0 bytes.
void Station::WritePasswords() {
  Bytes all;
  for (const PasswordFields& entry : Passwords) {
    Bytes bytes = PasswordEntryBytes(entry);
    all.insert(all.end(), bytes.begin(), bytes.end());
  }
  ASSERT_TRUE(WriteWholeFile(MailerDir + "/PASSWORD.FD", all));
}

void Station::AddInbound(const std::string& name, const std::string& content, std::optional<uint8_t> attr) {
  ASSERT_TRUE(WriteWholeFile(Inbound + "/" + name, content));
  // Without a value nothing is stored, which differs from storing 0.
  if (attr) {
    ASSERT_TRUE(StoreAttributes(Inbound + "/" + name, *attr));
  }
}

std::string WithoutWineNote(std::string text) {
  // Each round cuts the whole line around the match with its line feed, so "a\n", the note's line
  // and "b" leave "a\nb". A last line without a line feed is cut to the end of the text.
  for (std::size_t at; (at = text.find("VASK runs under wine")) != std::string::npos;) {
    std::size_t begin = text.rfind('\n', at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    std::size_t end = text.find('\n', at);
    text.erase(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
  }
  return text;
}

namespace {

ProgramResult WithoutWineNote(ProgramResult result) {
  // The leading :: is needed: inside this namespace the plain name finds the overload for results,
  // which hides the one for texts.
  result.Errors = ::WithoutWineNote(result.Errors);
  return result;
}

}  // namespace

ProgramResult Station::Run(const std::vector<std::string>& arguments) const {
  return WithoutWineNote(RunProgram(VASK_TEST_BINARY, arguments, Environment, WorkingDirectory));
}

ProgramResult Station::RunOnSmallDisk(long fileSizeLimit) const {
  return WithoutWineNote(RunProgram(VASK_TEST_BINARY, {}, Environment, WorkingDirectory, fileSizeLimit));
}

StartedProgram Station::Start() const { return StartProgram(VASK_TEST_BINARY, {}, Environment, WorkingDirectory); }

ProgramResult Station::RunShipped(const std::vector<std::string>& arguments) const {
  return WithoutWineNote(RunProgram(VASK_BINARY, arguments, Environment, WorkingDirectory));
}

// Files count by content, not by name or folder, so a move between these folders changes nothing,
// while a lost or doubled file shows.
std::multiset<std::string> StationContents(const Station& s, const std::vector<std::string>& extra) {
  std::multiset<std::string> contents;
  std::vector<std::string> dirs = {s.Inbound, s.Unprotected, s.Twit};
  dirs.insert(dirs.end(), extra.begin(), extra.end());
  for (const std::string& dir : dirs)
    for (const std::string& name : ListDirectory(dir)) {
      std::string path = dir + "/" + name;
      if (IsPlainFile(path)) contents.insert(ReadWholeFile(path));
    }
  return contents;
}

int AttributeOf(const std::string& path) {
  // The platform layer's state is reset before the search; -1 stands for a path not found, as no
  // attribute byte is negative.
  ResetPlatform();
  SearchRec search;
  if (SearchFirst(path, 0x3F, search) != 0) return -1;
  return search.Found.Attr;
}

std::string Stamped(char marker, std::string_view text) {
  std::string line(1, marker);
  line += "  9:05:07  ";
  line += text;
  return line;
}

std::string DosLines(const std::vector<std::string>& lines) { return DosTextLines(lines); }

std::string RuntimeErrorLine(int code, Location where) {
  char line[64];
  // The code is padded to three digits, so 5 prints as 005.
  std::snprintf(line, sizeof line, "Runtime error %03d at %s.", code, LocationText(where).c_str());
  return line;
}

std::vector<std::string> ClosingLines(int level) {
  return {"", "done in 0.00 seconds", "", "Exit with Errorlevel " + std::to_string(level)};
}
