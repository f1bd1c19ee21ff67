// vask-station: writes the files of a mailer directory for trying VASK
// out, shows what VASK stores, and checks what the next run of VASK would
// do. Run it with --help for its usage.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "station/check.h"
#include "station/mark_old.h"
#include "station/release.h"
#include "station/session_stamp.h"
#include "station/station_maker.h"
#include "station/writer.h"

namespace {

// Turns one command line into one action: main takes the first argument as the command, hands the
// rest to that command's function and returns its result as the exit status. A request for help is
// answered before any command runs. The functions that write files read and check their whole
// argument list first and leave through Fail with status 2, so bad usage leaves nothing half
// written; only then do they build the bytes and write them. Commands that work through the DOS
// layer need StartPlatform called before them, which main does. The functions share no changing
// state, only the constant usage texts.
constexpr const char* UsageText =
    "usage: vask-station COMMAND ...\n"
    "\n"
    "The quickest way to try VASK: make a small station, then run VASK on it:\n"
    "  vask-station station DIR [--outcome unprotected|protected|twit|outbound]\n"
    "               [--drive X]\n"
    "      makes a station in DIR, a folder that does not exist yet: DIR/fd\n"
    "      (SETUP.FD, VASK.CFG, INBOUND.HIS, OUTBOUND.HIS, PASSWORD.FD),\n"
    "      DIR/netmail with 10 stored messages, DIR/inbound with the 3 files of\n"
    "      the last session, from 2:345/67, DIR/unprot and DIR/twit, named in\n"
    "      SETUP.FD and VASK.CFG by their absolute paths. --outcome: what the\n"
    "      next run finds (unprotected); --drive X: the folders named as DOS\n"
    "      paths on drive X: (X:\\NETMAIL\\ ...), as a mailer in an emulator\n"
    "      names them, with drive X: mapped to DIR, which keeps them short. It\n"
    "      prints how to run VASK on it: cd DIR && FD=fd vask (with --drive X,\n"
    "      the mapping too), and a warning where DIR is too deep for DOS paths\n"
    "      (a run names paths longer than the 79 characters DOS takes).\n"
    "\n"
    "  vask-station check\n"
    "      what the next run of VASK would do on the station that FD (and any\n"
    "      VASK_DRIVE_X) names, changing nothing; see vask-station check --help.\n"
    "  vask-station release FILE...\n"
    "      lets held files through: moves each FILE out of the unprotected or\n"
    "      twit directory of the station that FD names into its inbound\n"
    "      directory (a name taken there gets the mover's collision name) and\n"
    "      stores it as old, so that no run moves it again; see\n"
    "      vask-station release --help.\n"
    "  vask-station mark-old\n"
    "      stores every file now in the inbound directory of the station that FD\n"
    "      names as old, as a run's closing pass does: the first day's step,\n"
    "      before the first session VASK judges; see vask-station mark-old --help.\n"
    "  vask-station session-stamp [--since FILE | --new-files]\n"
    "      prints the stamp of the last record of INBOUND.HIS and OUTBOUND.HIS\n"
    "      (time, remote, bytes received); with --since, answers by the exit\n"
    "      status whether there is a session the stamp in FILE has not seen (the\n"
    "      session loops' VASKLOOP.STA), and whether more than one; with\n"
    "      --new-files, whether the inbound directory holds new files; see\n"
    "      vask-station session-stamp --help.\n"
    "\n"
    "The mailer's files, one at a time:\n"
    "  vask-station setup FILE --netmail DIR --inbound DIR --address Z:N/F.P --sysop NAME\n"
    "      writes SETUP.FD. DIR as the mailer stores it, DOS (C:\\FD\\MAIL\\) or host\n"
    "      (/home/sysop/fido/netmail/) form; a missing closing separator is added.\n"
    "  vask-station history FILE [--append] \"YYYY-MM-DD hh:mm:ss\" Z:N/F.P BYTES\n"
    "      writes (or with --append adds) a session record of INBOUND.HIS or\n"
    "      OUTBOUND.HIS: when the session began, the remote system, the bytes\n"
    "      received.\n"
    "  vask-station password FILE [--append] Z:N/F.P PASSWORD FLAGS\n"
    "      writes (or adds) a PASSWORD.FD entry. PASSWORD: at most 8 characters\n"
    "      are stored; an empty one protects nothing. FLAGS: the flag byte, 0 to\n"
    "      255 (decimal, or hex as 0x..); bit 0 (1) makes the password active, so\n"
    "      1 protects the node and 0 does not.\n"
    "  vask-station config FILE LINE...\n"
    "      writes VASK.CFG with CR LF line ends: line 1 the directory for the files\n"
    "      of unprotected sessions, line 2 for those of twit nodes, then one twit\n"
    "      address a line.\n"
    "  vask-station file PATH [--attr HEX|none] [--text TEXT]\n"
    "      writes an inbound file (TEXT its content); --attr stores its DOS\n"
    "      attribute byte (0x20 new, 0x0 old); none (the default) stores nothing,\n"
    "      as for a file just received.\n"
    "\n"
    "What VASK stores:\n"
    "  vask-station show-notice FILE          a stored message (n.MSG) in readable form\n"
    "  vask-station show-attributes FILE...   the DOS attributes stored for files\n"
    "\n"
    "  vask-station --help                    this text\n"
    "  vask-station COMMAND --help            that command's usage; nothing is done\n"
    "\n"
    "A DIR or FILE whose name begins with - is written ./-name.\n"
    "\n"
    "Exit status: 0 done; 1 a file could not be written or read; 2 bad usage, a\n"
    "file to show that is missing, or a folder (station) or a file (release)\n"
    "refused, with nothing changed.\n"
    "See man vask-station.\n";

// Each command's own usage, for COMMAND --help; check and release give
// theirs.
struct CommandUsage {
  // Compared letter for letter with the word typed after vask-station, so it must be spelled as
  // main spells it where it picks the command.
  const char* Command;
  // Printed as it stands with fputs, which adds no line end, so each text has to bring its own
  // last newline.
  const char* Text;
};

// A command with an entry here has its --help answered by main. One without an entry gets --help
// among its arguments and has to deal with it itself, as check, release, mark-old and
// session-stamp do.
constexpr CommandUsage CommandUsages[] = {
    {"station",
     "usage: vask-station station DIR [--outcome unprotected|protected|twit|outbound]\n"
     "           [--drive X]\n"
     "\n"
     "Makes a small station in DIR for trying VASK out: DIR/fd (SETUP.FD, VASK.CFG,\n"
     "INBOUND.HIS, OUTBOUND.HIS, PASSWORD.FD), DIR/netmail with 10 stored messages,\n"
     "DIR/inbound with the 3 files of the last session, from 2:345/67, DIR/unprot\n"
     "and DIR/twit, named in SETUP.FD and VASK.CFG by their absolute paths, and\n"
     "prints how to run VASK on it: cd DIR && FD=fd vask.\n"
     "\n"
     "  --outcome O    what the next run finds (unprotected)\n"
     "  --drive X      the folders named as DOS paths on drive X: (X:\\NETMAIL\\ ...),\n"
     "                 as a mailer in an emulator names them, with X: mapped to DIR:\n"
     "                 the command printed sets VASK_DRIVE_X, and the DOS paths\n"
     "                 stay short\n"
     "\n"
     "DIR is a folder that does not exist yet: it is made, with the folders above\n"
     "it. Any DIR that exists, a link among them, is refused, and nothing is made;\n"
     "nothing is ever removed: to make a station again, remove its folder first.\n"
     "A DIR that begins with - is written ./-name.\n"
     "\n"
     "A run names paths of at most 79 characters (127 for a directory it enters):\n"
     "where DIR is too deep for that, the station is made, and a warning on\n"
     "standard error names the longest path: a run there would fail (runtime\n"
     "error 003, exit level 3, or files left unmoved). --drive X keeps the paths\n"
     "short.\n"
     "\n"
     "Exit status: 0 made (with or without the warning); 1 a file or folder could\n"
     "not be written; 2 bad usage, or DIR refused, with nothing made.\n"},
    {"setup",
     "usage: vask-station setup FILE --netmail DIR --inbound DIR --address Z:N/F.P\n"
     "           --sysop NAME\n"
     "\n"
     "Writes SETUP.FD as FILE: the netmail and inbound directories, the own address\n"
     "and the operator's name, every other byte 0. DIR as the mailer stores it, DOS\n"
     "(C:\\FD\\MAIL\\) or host (/home/sysop/fido/netmail/) form; a missing closing\n"
     "separator is added. On Windows, quote a DIR without its closing backslash\n"
     "(\"C:\\FD\\MAIL\"): a backslash before a quote keeps the quote. SETUP.FD\n"
     "holds at most 254 characters of the netmail DIR and 214 of the inbound DIR.\n"
     "\n"
     "Exit status: 0 written; 1 FILE could not be written; 2 bad usage.\n"},
    {"history",
     "usage: vask-station history FILE [--append] \"YYYY-MM-DD hh:mm:ss\" Z:N/F.P BYTES\n"
     "\n"
     "Writes a session record of INBOUND.HIS or OUTBOUND.HIS as FILE, or with\n"
     "--append adds it at its end, as the mailer does after a session: when the\n"
     "session began, the remote system, the bytes received.\n"
     "\n"
     "Exit status: 0 written; 1 FILE could not be written; 2 bad usage.\n"},
    {"password",
     "usage: vask-station password FILE [--append] Z:N/F.P PASSWORD FLAGS\n"
     "\n"
     "Writes a PASSWORD.FD entry as FILE, or with --append adds it at its end.\n"
     "PASSWORD: at most 8 characters are stored; an empty one protects nothing.\n"
     "FLAGS: the flag byte, 0 to 255 (decimal, or hex as 0x..); bit 0 (1) makes\n"
     "the password active, so 1 protects the node and 0 does not.\n"
     "\n"
     "Exit status: 0 written; 1 FILE could not be written; 2 bad usage.\n"},
    {"config",
     "usage: vask-station config FILE LINE...\n"
     "\n"
     "Writes VASK.CFG as FILE, each LINE ended with CR LF: line 1 the directory\n"
     "for the files of unprotected sessions, line 2 for those of twit nodes, then\n"
     "one twit address a line.\n"
     "\n"
     "Exit status: 0 written; 1 FILE could not be written; 2 bad usage.\n"},
    {"file",
     "usage: vask-station file PATH [--attr HEX|none] [--text TEXT]\n"
     "\n"
     "Writes an inbound file, TEXT its content (\"received file\" and CR LF when\n"
     "none is given). --attr stores its DOS attribute byte (0x20 new, 0x0 old);\n"
     "none (the default) stores nothing, as for a file just received.\n"
     "\n"
     "Exit status: 0 written; 1 PATH could not be written; 2 bad usage.\n"},
    {"show-notice",
     "usage: vask-station show-notice FILE\n"
     "\n"
     "Prints a stored message (n.MSG): sender, addressee, subject, date, origin\n"
     "and destination, its attribute word and its text, control bytes as <01>.\n"
     "\n"
     "Exit status: 0 shown; 1 FILE could not be read, or is no message; 2 bad\n"
     "usage.\n"},
    {"show-attributes",
     "usage: vask-station show-attributes FILE...\n"
     "\n"
     "Prints each FILE with the DOS attributes stored for it, or that none are\n"
     "stored (the file counts as new). A FILE that does not exist, or is a folder\n"
     "(VASK stores attributes for files only), is named on standard error with the\n"
     "reason; the others are still shown.\n"
     "\n"
     "Exit status: 0 every FILE shown; 1 one could not be read; 2 bad usage, or\n"
     "a FILE missing or a folder.\n"},
};

// Every command's --help or -h, anywhere but as an option's value, shows
// its usage and does nothing else.
bool AsksForHelp(const std::vector<std::string>& args, const std::vector<std::string>& optionsWithValues) {
  // The index is moved by hand because an option's value has to be skipped along with the option:
  // in file PATH --text --help the last word is the text to write and not a request for help.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") return true;
    // Steps onto the value, and the loop's own step then passes it. An option that stands last
    // without a value just ends the loop; the command itself reports the missing value.
    if (std::find(optionsWithValues.begin(), optionsWithValues.end(), args[i]) != optionsWithValues.end()) ++i;
  }
  return false;
}

// Gives null for a command that has no entry in the table, be it one with its own usage or an
// unknown one; main must test for null before it prints.
const char* UsageOf(const std::string& command) {
  for (const CommandUsage& usage : CommandUsages)
    if (command == usage.Command) return usage.Text;
  return nullptr;
}

// The options of a command that take a value.
std::vector<std::string> OptionsWithValues(const std::string& command) {
  // These lists have to agree with the options each command's own loop reads a value for. If a new
  // option with a value is left out here, a value of -h or --help shows the usage instead of being
  // taken.
  if (command == "station") return {"--outcome", "--drive"};
  if (command == "setup") return {"--netmail", "--inbound", "--address", "--sysop"};
  if (command == "file") return {"--attr", "--text"};
  // history and password come here too: their --append stands alone, so no argument of theirs is
  // skipped in the search for --help.
  return {};
}

// Help that was asked for goes to standard output with status 0, so it can be piped to a pager;
// Fail uses standard error and status 2.
int Help() {
  std::fputs(UsageText, stdout);
  return 0;
}

// What was wrong with the command line, on standard error: exit status 2.
int Fail(const std::string& message) {
  // The message goes in as an argument of the format and not as the format itself, because it
  // often quotes what the user typed, and a % in a file name would otherwise be read as a
  // conversion.
  std::fprintf(stderr, "vask-station: %s\n(vask-station --help shows the usage)\n", message.c_str());
  return 2;
}

// A name that begins with "-" is an option, or a mistyped one: taken for a
// DIR or FILE it would make a folder or file named so.
bool IsOptionLike(const std::string& argument) { return !argument.empty() && argument[0] == '-'; }

// The word in what is the usage's own name for the argument. With station, DIR and --outcom it
// reads: station: unknown option --outcom (a DIR whose name begins with - is written ./--outcom).
int FailOnOptionLikeName(const std::string& command, const std::string& what, const std::string& argument) {
  return Fail(command + ": unknown option " + argument + " (a " + what + " whose name begins with - is written ./" +
              argument + ")");
}

// Reads the whole text as one number, or returns false. Base 0 lets the prefix decide: 0x20 gives
// 32, 32 gives 32, and a leading 0 means octal, so 010 gives 8. The value is written even when the
// result is false, so callers must test the result first; the range is theirs to check.
bool ReadLong(const std::string& text, long& value) {
  char* end = nullptr;
  // strtol sets errno when a number overflows but never clears it, so a value left by an earlier
  // call would make a good number look bad.
  errno = 0;
  value = std::strtol(text.c_str(), &end, 0);
  // Each test catches a different case: an empty text, which strtol reads as 0 without complaint;
  // characters left over, as in 12x; and a number too large for a long.
  return !text.empty() && *end == '\0' && errno == 0;
}

// The mailer stores every directory with its closing separator, and VASK
// reads the field as the mailer writes it.
std::string WithClosingSeparator(std::string directory) {
  // An empty directory stays empty, since a separator alone would name the root.
  if (directory.empty() || directory.back() == '\\' || directory.back() == '/') return directory;
  // The separator follows the form of the path: C:\FD\MAIL holds a backslash and gets one, C:
  // alone counts as DOS and becomes C:\, while /home/fido gets a slash. A DOS path written with
  // slashes, C:/FD, gets a slash too.
  bool dos = directory.find('\\') != std::string::npos || (directory.size() == 2 && directory[1] == ':');
  return directory + (dos ? '\\' : '/');
}

// A backslash before a quote keeps the quote, on the Windows command line
// as in a POSIX shell's double quotes: "C:\FD\MAIL\" reaches the tool as
// C:\FD\MAIL" followed by the rest of the line. No directory of the
// mailer's holds a quote.
int FailOnKeptQuote(const std::string& where, const std::string& argument) {
  // What stands before the first quote is the directory the user meant, and it is used to show the
  // corrected form. Callers come here only when the argument holds a quote.
  std::string directory = argument.substr(0, argument.find('"'));
  return Fail("setup: " + where + " reached vask-station as " + argument +
              "\n(a backslash before a closing quote keeps the quote, and the rest of the line comes with it: \"" +
              directory + "\\\" is read so).\nLeave the closing backslash off (\"" + directory +
              "\"): vask-station adds it");
}

// Options and FILE may come in any order. A second FILE is refused, but an option given twice is
// not: the later value replaces the earlier one.
int WriteSetup(const std::vector<std::string>& args) {
  SetupFields fields;
  bool address = false;
  std::optional<std::string> file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    bool directory = option == "--netmail" || option == "--inbound";
    bool known = directory || option == "--sysop" || option == "--address";
    // Tested before the check for a leading -, so that an argument spoiled by a kept quote gets
    // the explanation of the backslash and not a bare unknown option.
    if (!known && option.find('"') != std::string::npos) return FailOnKeptQuote("an argument", option);
    if (!known && IsOptionLike(option)) return FailOnOptionLikeName("setup", "FILE", option);
    if (!known) {
      if (file) return Fail("setup: one FILE only: " + option);
      file = option;
      continue;
    }
    if (i + 1 >= args.size()) return Fail("setup: " + option + " needs a value");
    // The value is taken whatever it looks like, so an operator's name that begins with - is
    // accepted; --netmail followed directly by --inbound takes --inbound as its directory.
    const std::string& value = args[++i];
    // Only the two directories are refused for a quote; the operator's name may hold one.
    if (directory && value.find('"') != std::string::npos)
      return FailOnKeptQuote("the directory after " + option, value);
    if (option == "--netmail")
      fields.NetmailDir = WithClosingSeparator(value);
    else if (option == "--inbound")
      fields.InboundDir = WithClosingSeparator(value);
    else if (option == "--sysop")
      fields.SysopName = value;
    else if (option == "--address") {
      if (!ParseAddress(value, fields.OwnAddress)) return Fail("setup: not an address (zone:net/node.point): " + value);
      address = true;
    }
  }
  if (!file) return Fail("setup: name the SETUP.FD to write");
  if (!address) return Fail("setup: --address is missing");
  // Checked after the closing separators are added, so the lengths are those that will be stored,
  // and before the write, so a directory too long for its field leaves FILE untouched.
  if (std::string problem = SetupFieldsProblem(fields); !problem.empty()) return Fail("setup: " + problem);
  return WriteWholeFile(*file, SetupFileBytes(fields)) ? 0 : 1;
}

// --append stands before or after FILE.
bool TakeAppend(std::vector<std::string>& args) {
  // Only the first two places are looked at, and one --append is removed. A second one stays in
  // the list, where the caller's check of FILE or of the argument count refuses it.
  for (std::size_t at : {std::size_t{0}, std::size_t{1}})
    if (args.size() > at && args[at] == "--append") {
      args.erase(args.begin() + static_cast<long>(at));
      return true;
    }
  return false;
}

// The list is taken by value because TakeAppend removes --append from it; after that the places
// are fixed: FILE, time, address, bytes.
int WriteHistory(std::vector<std::string> args) {
  bool append = TakeAppend(args);
  if (!args.empty() && IsOptionLike(args[0])) return FailOnOptionLikeName("history", "FILE", args[0]);
  // The date and time count as one argument. Without quotes around them the shell passes two,
  // which makes five in all, and the command is refused here.
  if (args.size() != 4) return Fail("history: wants FILE [--append] \"YYYY-MM-DD hh:mm:ss\" Z:N/F.P BYTES");
  HistoryFields fields;
  long bytes = 0;
  if (!ParseDateTime(args[1], fields.SessionTime))
    return Fail("history: not a date and time (YYYY-MM-DD hh:mm:ss): " + args[1]);
  if (!ParseAddress(args[2], fields.Remote)) return Fail("history: not an address (zone:net/node.point): " + args[2]);
  // The range is checked while the number is still a long, which is wider than 32 bits on some
  // hosts. 3000000000 lies above 2147483647 and is refused there instead of wrapping to a negative
  // count in the cast.
  if (!ReadLong(args[3], bytes) || bytes < INT32_MIN || bytes > INT32_MAX)
    return Fail("history: not a byte count: " + args[3]);
  fields.BytesReceived = static_cast<int32_t>(bytes);
  Bytes record = HistoryRecordBytes(fields);
  return (append ? AppendToFile(args[0], record) : WriteWholeFile(args[0], record)) ? 0 : 1;
}

int WritePassword(std::vector<std::string> args) {
  bool append = TakeAppend(args);
  // Only FILE is tested for a leading -, so a password that begins with - can still be stored.
  if (!args.empty() && IsOptionLike(args[0])) return FailOnOptionLikeName("password", "FILE", args[0]);
  // An empty password has to be given as a quoted empty argument to make up the four.
  if (args.size() != 4) return Fail("password: wants FILE [--append] Z:N/F.P PASSWORD FLAGS");
  PasswordFields fields;
  long flags = 0;
  if (!ParseAddress(args[1], fields.Address)) return Fail("password: not an address (zone:net/node.point): " + args[1]);
  fields.Password = args[2];
  // Without this check the cast to one byte would keep only the low eight bits: 256 would become
  // 0, whose bit 0 is clear, and the entry would be written with its password inactive.
  if (!ReadLong(args[3], flags) || flags < 0 || flags > 255)
    return Fail("password: not a flag byte (0 to 255): " + args[3]);
  fields.Flags = static_cast<uint8_t>(flags);
  Bytes entry = PasswordEntryBytes(fields);
  return (append ? AppendToFile(args[0], entry) : WriteWholeFile(args[0], entry)) ? 0 : 1;
}

int WriteConfig(const std::vector<std::string>& args) {
  if (args.empty()) return Fail("config: name the VASK.CFG to write");
  if (IsOptionLike(args[0])) return FailOnOptionLikeName("config", "FILE", args[0]);
  // Everything after FILE goes in as a line in the order given, with no check of its content. The
  // order matters, because the first two lines are directories and the rest are addresses.
  return WriteWholeFile(args[0], DosTextLines(std::vector<std::string>(args.begin() + 1, args.end()))) ? 0 : 1;
}

int WriteInboundFile(const std::vector<std::string>& args) {
  // Stays in place only when --text is absent; --text with an empty value makes an empty file.
  std::string text = "received file\r\n";
  std::string attr = "none";
  std::optional<std::string> path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--attr" && args[i] != "--text") {
      if (IsOptionLike(args[i])) return FailOnOptionLikeName("file", "PATH", args[i]);
      if (path) return Fail("file: one PATH only: " + args[i]);
      path = args[i];
      continue;
    }
    if (i + 1 >= args.size()) return Fail("file: " + args[i] + " needs a value");
    // The option's name is read here, before the index moves on to its value; with the two steps
    // swapped, the value would be compared with --attr.
    std::string& value = args[i] == "--attr" ? attr : text;
    value = args[++i];
  }
  if (!path) return Fail("file: name the file to write");
  long value = 0;
  // Checked before the file is written, so a mistyped attribute leaves no file behind. An attr of
  // none skips the number and is kept apart from 0x0, which does store a byte.
  if (attr != "none" && (!ReadLong(attr, value) || value < 0 || value > 255))
    return Fail("file: not an attribute byte (0x0 to 0xff, or none): " + attr);
  // The file comes first and its attributes after. If storing them fails, the status is 1 although
  // the file is already there.
  if (!WriteWholeFile(*path, text)) return 1;
  if (attr == "none") return 0;
  return StoreAttributes(*path, static_cast<uint8_t>(value)) ? 0 : 1;
}

// Cuts a fixed-width field at its first NUL; a field filled to the last byte has none and is given
// at full width. The offset must lie inside bytes, or substr throws; ShowNotice's length check
// sees to that.
std::string HeaderText(const std::string& bytes, std::size_t offset, std::size_t width) {
  std::string field = bytes.substr(offset, width);
  return field.substr(0, field.find('\0'));
}

// Reads two bytes, low byte first: 0x59 0x01 gives 0x0159, which is 345. The casts to unsigned
// char keep a byte of 0x80 or more from turning negative and filling the upper bits. Both bytes
// must exist.
unsigned HeaderWord(const std::string& bytes, std::size_t offset) {
  return static_cast<unsigned char>(bytes[offset]) | (static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// Control bytes of the text shown as <01>, lines as they stand.
std::string ReadableText(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Held unsigned, so that bytes from 0x80 up do not compare as less than 0x20 and are passed
    // through as they stand.
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Only the pair CR LF counts as a line end. A CR alone is shown as <0D> and an LF alone as
    // <0A>, so odd line ends in a stored message stay visible.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      shown += "\n";
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "<%02X>", c);
      shown += code;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

int ShowNotice(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("show-notice: name one stored message");
  if (IsOptionLike(args[0])) return FailOnOptionLikeName("show-notice", "FILE", args[0]);
  // Binary mode matters: on Windows, text mode would turn CR LF into LF and could stop at a Ctrl-Z
  // byte, which would shift the header's offsets or cut the text.
  std::FILE* file = std::fopen(args[0].c_str(), "rb");
  if (!file) {
    std::fprintf(stderr, "vask-station: cannot read %s: %s\n", args[0].c_str(), std::strerror(errno));
    return 1;
  }
  std::string bytes;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  // Every fixed offset read below lies under 190, the last being the attribute word at 186 and
  // 187, so this one check covers them all. A file of exactly 190 bytes passes and is shown with
  // an empty text.
  if (bytes.size() < 190) {
    std::fprintf(stderr, "vask-station: %s is shorter than a message header\n", args[0].c_str());
    return 1;
  }
  std::printf("From:      %s\n", HeaderText(bytes, 0, 36).c_str());
  std::printf("To:        %s\n", HeaderText(bytes, 36, 36).c_str());
  std::printf("Subject:   %s\n", HeaderText(bytes, 72, 72).c_str());
  std::printf("Date:      %s\n", HeaderText(bytes, 144, 20).c_str());
  // The header does not keep net and node side by side: the nodes are at 166 (destination) and 168
  // (origin), the nets at 172 (origin) and 174 (destination). The order of the two systems is
  // reversed between the pairs, so the offsets are easily mixed up.
  std::printf("Origin:    net %u node %u\n", HeaderWord(bytes, 172), HeaderWord(bytes, 168));
  std::printf("Dest:      net %u node %u\n", HeaderWord(bytes, 174), HeaderWord(bytes, 166));
  std::printf("Attribute: 0x%04X%s\n", HeaderWord(bytes, 186), (HeaderWord(bytes, 186) & 1) ? " (private)" : "");
  // The view runs to the end of the file and does not stop at a NUL, so a NUL that closes the text
  // is shown as <00>.
  std::printf("Text:\n%s", ReadableText(std::string_view(bytes).substr(190)).c_str());
  return 0;
}

// A small station in DIR: fd, netmail, inbound, unprot and twit. The
// remote system is 2:345/67; the outcome decides the session records, the
// password list and the twit list.
int WriteStation(const std::vector<std::string>& args) {
  // Starts from the defaults of the small station; --outcome and --drive change one field each,
  // and of an option given twice the last counts.
  StationCounts counts;
  std::optional<std::string> dir;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option != "--outcome" && option != "--drive") {
      if (IsOptionLike(option)) return FailOnOptionLikeName("station", "DIR", option);
      if (dir) return Fail("station: one DIR only: " + option);
      dir = option;
      continue;
    }
    if (i + 1 >= args.size()) return Fail("station: " + option + " needs a value");
    // option refers to the element itself and not to the index, so it still names the option after
    // the index has moved to the value. An empty result means the value was taken.
    if (std::string wrong = TakeStationOption(option, args[++i], counts); !wrong.empty())
      return Fail("station: " + wrong);
  }
  if (!dir) return Fail("station: name the directory to make");
  // The part of the last argument before the colon is also used alone, as the program's name on
  // the second line of MakeStation's messages.
  return MakeStation(*dir, counts, "vask-station: station");
}

// A FILE that is not there, or is a folder, has no attributes to show:
// said for it alone, on standard error, and the others are still shown.
int ShowAttributes(const std::vector<std::string>& args) {
  if (args.empty()) return Fail("show-attributes: name the files");
  // All names are looked at before any file is shown, so a mistyped option stops the command with
  // no partial output.
  for (const std::string& path : args)
    if (IsOptionLike(path)) return FailOnOptionLikeName("show-attributes", "FILE", path);
  int status = 0;
  for (const std::string& path : args) {
    HostEntryKind kind;
    std::string reason;
    if (!ReadHostEntry(path, kind, reason)) {
      std::fprintf(stderr, "vask-station: show-attributes: %s: cannot be read: %s\n", path.c_str(), reason.c_str());
      // Never lowers the status: after a missing file has set 2, an unreadable one leaves it at 2.
      // The statuses rank by number, and the highest one met is returned.
      status = std::max(status, 1);
      continue;
    }
    // A link whose target is gone counts as missing too, since there is no file behind it.
    if (kind == HostEntryKind::Missing || (kind == HostEntryKind::Link && !HostPathExists(path))) {
      std::fprintf(stderr, "vask-station: show-attributes: %s: no such file\n", path.c_str());
      status = 2;
      continue;
    }
    if (kind == HostEntryKind::Folder) {
      std::fprintf(stderr, "vask-station: show-attributes: %s: a folder: VASK stores attributes for files only\n",
                   path.c_str());
      status = 2;
      continue;
    }
    // Having nothing stored is a normal answer and leaves the status alone.
    std::optional<std::string> stored = StoredAttributes(path);
    std::printf("%-40s %s\n", path.c_str(), stored ? stored->c_str() : "(none stored: archive, a new file)");
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come first, because argv[1] is read right after it.
  if (argc < 2) return Fail("name a command");
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") return Help();
  // Stands before all the commands, so that asking for help never writes or moves anything. For a
  // command without an entry in the table the usage is null, and its arguments go on unchanged,
  // --help among them.
  if (const char* usage = UsageOf(command); usage && AsksForHelp(args, OptionsWithValues(command))) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (command == "station") return WriteStation(args);
  if (command == "check") {
    // The check reads the station through VASK's own DOS layer.
    StartPlatform(argc, argv);
    return CheckStation(args);
  }
  if (command == "release") {
    // The release moves and stores attributes through VASK's own DOS layer.
    StartPlatform(argc, argv);
    return ReleaseFiles(args);
  }
  if (command == "mark-old") {
    // The closing pass stores attributes through VASK's own DOS layer.
    StartPlatform(argc, argv);
    return MarkInboundOld(args);
  }
  if (command == "session-stamp") {
    // The stamp reads the history files through VASK's own DOS layer.
    StartPlatform(argc, argv);
    return StampSessions(args);
  }
  // From here on the commands run without StartPlatform; one that comes to need the DOS layer has
  // to start it first, as the four above do.
  if (command == "setup") return WriteSetup(args);
  if (command == "history") return WriteHistory(args);
  if (command == "password") return WritePassword(args);
  if (command == "config") return WriteConfig(args);
  if (command == "file") return WriteInboundFile(args);
  if (command == "show-notice") return ShowNotice(args);
  if (command == "show-attributes") return ShowAttributes(args);
  // An unknown command ends here even with --help behind it, since no usage was found for it.
  return Fail("unknown command " + command);
}
