// vask-station: writes the files of a mailer directory for trying VASK out.
//
//   vask-station setup FILE --netmail DIR --inbound DIR --address Z:N/F.P --sysop NAME
//   vask-station history FILE [--append] "YYYY-MM-DD hh:mm:ss" Z:N/F.P BYTES
//   vask-station password FILE [--append] Z:N/F.P PASSWORD FLAGS
//   vask-station config FILE LINE...
//   vask-station file PATH [--attr HEX|none] [--text TEXT]
//   vask-station station DIR [--messages N] [--new N] [--old N] [--passwords N]
//                [--twits N] [--history N] [--outcome unprotected|protected|twit|outbound]
//                                      (a whole station, made anew)
//   vask-station show-notice FILE      (a stored message in readable form)
//   vask-station show-attributes PATH...
//
// Directories are given as the mailer stores them, with their closing
// backslash (or slash): C:\FD\MAIL\ or /home/sysop/fido/netmail/.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "station_writer.h"

namespace {

// Returns 2 so that a command can end with its result directly. Exit code 2 marks a bad command
// line or input, and 1 a file that couldn't be written.
int Usage() {
  std::fputs(
      "usage: vask-station setup FILE --netmail DIR --inbound DIR --address Z:N/F.P --sysop NAME\n"
      "       vask-station history FILE [--append] \"YYYY-MM-DD hh:mm:ss\" Z:N/F.P BYTES\n"
      "       vask-station password FILE [--append] Z:N/F.P PASSWORD FLAGS\n"
      "       vask-station config FILE LINE...\n"
      "       vask-station file PATH [--attr HEX|none] [--text TEXT]\n"
      "       vask-station station DIR [--messages N] [--new N] [--old N] [--passwords N]\n"
      "                    [--twits N] [--history N] [--outcome unprotected|protected|twit|outbound]\n"
      "       vask-station show-notice FILE\n"
      "       vask-station show-attributes PATH...\n",
      stderr);
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "vask-station: %s\n", message.c_str());
  return 2;
}

// Base 0 lets strtol pick the base from the prefix: "32" and "0x20" both give 32, while "040" is
// octal and gives 32 too. On failure value may already have been changed, so callers must look at
// the result first.
bool ReadLong(const std::string& text, long& value) {
  char* end = nullptr;
  // strtol signals overflow through errno and doesn't clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  value = std::strtol(text.c_str(), &end, 0);
  // The empty string needs its own test: strtol stops at its terminator at once, which would look
  // like a fully read number.
  return !text.empty() && *end == '\0' && errno == 0;
}

int WriteSetup(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  SetupFields fields;
  // Options come in pairs after the file name. If one is repeated the last wins, and one left out
  // keeps the default from SetupFields.
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    const std::string& option = args[i];
    const std::string& value = args[i + 1];
    if (option == "--netmail") fields.NetmailDir = value;
    else if (option == "--inbound") fields.InboundDir = value;
    else if (option == "--sysop") fields.SysopName = value;
    else if (option == "--address") {
      if (!ParseAddress(value, fields.OwnAddress)) return Fail("not an address: " + value);
    } else {
      return Usage();
    }
  }
  // A file name plus whole pairs makes an odd count. The loop silently stops before an option
  // without a value, so this catches "FILE --sysop" (two arguments) before anything is written.
  if (args.size() % 2 == 0) return Usage();
  return WriteWholeFile(args[0], SetupFileBytes(fields)) ? 0 : 1;
}

// Takes its arguments by value because it removes --append from them. After that the positions are
// the same with or without it: file, time, address, byte count. The option is recognised only
// directly after the file name.
int WriteHistory(std::vector<std::string> args) {
  bool append = args.size() > 1 && args[1] == "--append";
  if (append) args.erase(args.begin() + 1);
  if (args.size() != 4) return Usage();
  HistoryFields fields;
  long bytes = 0;
  if (!ParseDateTime(args[1], fields.SessionTime)) return Fail("not a date and time: " + args[1]);
  if (!ParseAddress(args[2], fields.Remote)) return Fail("not an address: " + args[2]);
  if (!ReadLong(args[3], bytes)) return Fail("not a byte count: " + args[3]);
  fields.BytesReceived = static_cast<int32_t>(bytes);
  Bytes record = HistoryRecordBytes(fields);
  // Appending adds one record after those already there; without it the file is replaced and holds
  // just this record.
  return (append ? AppendToFile(args[0], record) : WriteWholeFile(args[0], record)) ? 0 : 1;
}

int WritePassword(std::vector<std::string> args) {
  bool append = args.size() > 1 && args[1] == "--append";
  if (append) args.erase(args.begin() + 1);
  if (args.size() != 4) return Usage();
  PasswordFields fields;
  long flags = 0;
  if (!ParseAddress(args[1], fields.Address)) return Fail("not an address: " + args[1]);
  fields.Password = args[2];
  // The range is checked on the long, before narrowing: 256 would otherwise become flag byte 0.
  if (!ReadLong(args[3], flags) || flags < 0 || flags > 255) return Fail("not a flag byte: " + args[3]);
  fields.Flags = static_cast<uint8_t>(flags);
  Bytes entry = PasswordEntryBytes(fields);
  return (append ? AppendToFile(args[0], entry) : WriteWholeFile(args[0], entry)) ? 0 : 1;
}

int WriteConfig(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  // Each argument becomes one line, so a line with spaces must be quoted in the shell. With no
  // lines given, the result is an empty file.
  return WriteWholeFile(args[0], DosTextLines(std::vector<std::string>(args.begin() + 1, args.end()))) ? 0 : 1;
}

int WriteInboundFile(const std::vector<std::string>& args) {
  if (args.empty() || args.size() % 2 == 0) return Usage();
  std::string text = "received file\r\n";
  std::string attr = "none";
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--attr") attr = args[i + 1];
    else if (args[i] == "--text") text = args[i + 1];
    else return Usage();
  }
  // The file has to be written first, since an extended attribute can only be set on a path that
  // exists.
  if (!WriteWholeFile(args[0], text)) return 1;
  // "none" differs from 0: it stores no attribute, whereas 0 stores the text "0x0".
  if (attr == "none") return 0;
  long value = 0;
  if (!ReadLong(attr, value) || value < 0 || value > 255) return Fail("not an attribute byte: " + attr);
  return StoreAttributes(args[0], static_cast<uint8_t>(value)) ? 0 : 1;
}

// Cuts a fixed-width field at its first zero byte. A field filled to its full width has none; find
// then returns npos and the whole width is kept. The offset must lie within bytes, which
// ShowNotice ensures by its size check.
std::string HeaderText(const std::string& bytes, std::size_t offset, std::size_t width) {
  std::string field = bytes.substr(offset, width);
  return field.substr(0, field.find('\0'));
}

unsigned HeaderWord(const std::string& bytes, std::size_t offset) {
  // Low byte first: 0x59 0x01 gives 0x159, which is 345. The casts to unsigned char keep bytes
  // from 0x80 up from being sign-extended and spoiling the high half.
  return static_cast<unsigned char>(bytes[offset]) | (static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// Control bytes of the text shown as <01>, lines as they stand.
std::string ReadableText(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Only a CR directly followed by LF counts as a line end. Either one alone falls through and
    // is shown as <0D> or <0A>, so odd line ends stay visible.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      shown += "\n";
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "<%02X>", c);
      shown += code;
    } else {
      // Bytes above 0x7F pass unchanged, so how they look depends on the terminal's character set.
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

int ShowNotice(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  std::FILE* file = std::fopen(args[0].c_str(), "rb");
  if (!file) return Fail("cannot read " + args[0]);
  std::string bytes;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  // HeaderText and HeaderWord index without checks of their own, so this must come before them. A
  // file of exactly 190 bytes passes and shows an empty text.
  if (bytes.size() < 190) return Fail(args[0] + " is shorter than a message header");
  std::printf("From:      %s\n", HeaderText(bytes, 0, 36).c_str());
  std::printf("To:        %s\n", HeaderText(bytes, 36, 36).c_str());
  std::printf("Subject:   %s\n", HeaderText(bytes, 72, 72).c_str());
  std::printf("Date:      %s\n", HeaderText(bytes, 144, 20).c_str());
  std::printf("Origin:    net %u node %u\n", HeaderWord(bytes, 172), HeaderWord(bytes, 168));
  std::printf("Dest:      net %u node %u\n", HeaderWord(bytes, 174), HeaderWord(bytes, 166));
  std::printf("Attribute: 0x%04X%s\n", HeaderWord(bytes, 186), (HeaderWord(bytes, 186) & 1) ? " (private)" : "");
  // The text may hold zero bytes, at which %s would stop; ReadableText has turned them into <00>
  // by now, so the whole text is printed.
  std::printf("Text:\n%s", ReadableText(std::string_view(bytes).substr(190)).c_str());
  return 0;
}

// A whole station in DIR: fd, netmail, inbound, unprot and twit, its files
// named for the counts given. The remote system is 2:345/67; the outcome
// decides the session records, the password list and the twit list.
int WriteStation(const std::vector<std::string>& args) {
  if (args.empty() || args.size() % 2 == 0) return Usage();
  StationCounts counts;
  std::string outcome = "unprotected";
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    long value = 0;
    // Handled before the number check because its value is a word, which ReadLong would reject as
    // a count.
    if (args[i] == "--outcome") {
      outcome = args[i + 1];
      continue;
    }
    // Runs before the option name is looked at, so an unknown option with a value that isn't a
    // number is reported as a bad count, not with the usage text.
    if (!ReadLong(args[i + 1], value) || value < 0 || value > 10000000) return Fail("not a count: " + args[i + 1]);
    if (args[i] == "--messages") counts.Messages = value;
    else if (args[i] == "--new") counts.NewFiles = value;
    else if (args[i] == "--old") counts.OldFiles = value;
    else if (args[i] == "--passwords") counts.Passwords = value;
    else if (args[i] == "--twits") counts.Twits = value;
    else if (args[i] == "--history") counts.HistoryRecords = value;
    else return Usage();
  }
  // The word is checked after the loop, so a repeated --outcome counts only in its last form, and
  // MakeStation isn't called until every argument has been accepted.
  if (outcome == "unprotected") counts.Outcome = StationOutcome::Unprotected;
  else if (outcome == "protected") counts.Outcome = StationOutcome::Protected;
  else if (outcome == "twit") counts.Outcome = StationOutcome::Twit;
  else if (outcome == "outbound") counts.Outcome = StationOutcome::Outbound;
  else return Fail("not an outcome: " + outcome);
  return MakeStation(args[0], counts) ? 0 : 1;
}

// A path without a stored value gets the bracketed text and doesn't change the exit code, which is
// 0 in every case. StoredAttributes also returns nothing for a path it can't read, so a mistyped
// name prints the same line.
int ShowAttributes(const std::vector<std::string>& args) {
  for (const std::string& path : args) {
    std::optional<std::string> stored = StoredAttributes(path);
    std::printf("%-40s %s\n", path.c_str(), stored ? stored->c_str() : "(none stored: archive, a new file)");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  // Leaves out the program name and the command, so args[0] is the first operand in each handler.
  // The argc test above keeps argv + 2 from passing the end; with a bare command the list is
  // empty.
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "setup") return WriteSetup(args);
  if (command == "history") return WriteHistory(args);
  if (command == "password") return WritePassword(args);
  if (command == "config") return WriteConfig(args);
  if (command == "file") return WriteInboundFile(args);
  if (command == "station") return WriteStation(args);
  if (command == "show-notice") return ShowNotice(args);
  if (command == "show-attributes") return ShowAttributes(args);
  return Usage();
}
