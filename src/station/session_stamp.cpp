// vask-station session-stamp: a session is a new last record in a history
// file. The session loops run VASK once for each, and record the stamp of
// the history's last records when VASK has finished it; a history that a
// mailer trimmed or emptied holds no new last record, and so no session.
// One run of VASK judges one session, the last: a history that gained two
// records since the stamp (two sessions in one start of the emulator), or
// whose last record VASK would read from the halves of two, is one the
// loops must stop at. The history files are read as VASK reads them (FD,
// VASK_DRIVE_X, DOS paths, the last whole record), opened for reading only.
#include "station/session_stamp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "config/mailer_files.h"
#include "inbound/mover.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "run/reading.h"
#include "session/history.h"

namespace {

constexpr const char* StampUsageText =
    "usage: vask-station session-stamp [--since FILE | --new-files]\n"
    "\n"
    "Prints one line, the stamp of the last session in each history file of\n"
    "the station that FD (and any VASK_DRIVE_X) names, read as VASK reads\n"
    "them: the last whole record's session time, remote system and bytes\n"
    "received, or \"none\" for a file that is missing or empty:\n"
    "\n"
    "  INBOUND.HIS 2026-12-22 10:30:00 2:345/99.0 5120 bytes; OUTBOUND.HIS none\n"
    "\n"
    "  --since FILE   also answers, by the exit status, whether there is a\n"
    "                 session that the stamp in FILE (its first line, as this\n"
    "                 command printed it) has not seen: a history file whose\n"
    "                 last record is there and is not the one FILE records.\n"
    "                 A file without a record, or whose last record is the\n"
    "                 recorded one, holds no such session, however it changed.\n"
    "                 More than one such session (neither of a file's last two\n"
    "                 records is the recorded one, or both files gained one)\n"
    "                 is one that a run of VASK cannot judge: it takes the\n"
    "                 last session's verdict for every new file. FILE is read\n"
    "                 only when it is a plain file, and only its first 512\n"
    "                 bytes.\n"
    "  --new-files    also answers, by the exit status, whether the inbound\n"
    "                 directory that SETUP.FD names holds files that count as\n"
    "                 new: where no stamp is recorded yet, files of a session\n"
    "                 VASK may not have judged.\n"
    "\n"
    "A history file whose length is no multiple of 102 bytes holds a record\n"
    "cut short, and VASK would read its last record from two records' halves:\n"
    "it is said, and nothing is printed.\n"
    "\n"
    "The session loops keep the stamp in VASKLOOP.STA when VASK has finished a\n"
    "session, and run VASK only for one session it has not seen.\n"
    "\n"
    "Exit status: 0 the stamp printed; with --since, one session FILE has not\n"
    "seen; with --new-files, new files in the inbound directory; 1 with --since\n"
    "or --new-files, none; 2 bad usage; 3 a history file, FILE or the inbound\n"
    "directory cannot be read, or a history file holds a record cut short\n"
    "(standard error says why), and nothing is printed; 4 with --since, more\n"
    "than one session FILE has not seen (standard error says which files\n"
    "gained them).\n";

constexpr int Yes = 0;
constexpr int No = 1;
constexpr int BadUsage = 2;
constexpr int CannotTell = 3;
constexpr int MoreThanOneSession = 4;

constexpr std::string_view InboundName = "INBOUND.HIS";
constexpr std::string_view OutboundName = "OUTBOUND.HIS";
constexpr std::string_view NoRecord = "none";

// A stamp line is about 110 characters; the recorded stamp is looked for
// in this much of its file, so that no file makes the command read on.
constexpr std::size_t RecordedStampMost = 512;

void Complain(const std::string& text) { std::fprintf(stderr, "vask-station: session-stamp: %s\n", text.c_str()); }

std::string Shown(const std::string& path) {
  std::string host = HostPathOf(path);
  return host.empty() || host == path ? path : path + " (" + host + ")";
}

std::string RecordText(const HistoryRecord& record) {
  const DateTimeRec& t = record.SessionTime;
  const NodeAddress& a = record.Remote;
  char text[96];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u %u:%u/%u.%u %ld bytes", unsigned{t.Year},
                unsigned{t.Month}, unsigned{t.Day}, unsigned{t.Hour}, unsigned{t.Min}, unsigned{t.Sec},
                unsigned{a.Zone}, unsigned{a.Net}, unsigned{a.Node}, unsigned{a.Point},
                static_cast<long>(record.BytesReceived));
  return text;
}

// What a history file's last records are: the stamp of the last (NoRecord
// for none), and of the one before it, where there is one.
struct FileStamp {
  std::string_view Name;
  int64_t Records = 0;
  std::string Text;
  std::string Before;
};

// The record of an open history file at index, from 0.
Stop ReadRecordAt(DosFile& file, int64_t index, HistoryRecord& record) {
  if (Stop stop = StopAt(SeekRecord(file, HistoryRecordSize, index), Location::HistorySeek)) return stop;
  uint8_t bytes[HistoryRecordSize];
  if (Stop stop = StopAt(ReadFileBytes(file, bytes, sizeof bytes), Location::HistoryRead)) return stop;
  record = DecodeHistoryRecord(bytes);
  return {};
}

// Reads the last two records of the history file at path, the last as VASK
// reads it: 0, or CannotTell with the reason said. A missing or empty file
// holds none; a record cut short, or any other failure (its folder
// missing, access denied), leaves the history unknown.
int StampHistoryFile(const std::string& path, std::string_view name, FileStamp& stamp) {
  stamp = FileStamp{name, 0, std::string(NoRecord), ""};
  DosFile file;
  if (DosError error = OpenToRead(path, ReadAccess::ReadOnly, file)) {
    if (error.Code == DosFileNotFound) return 0;
    Complain("cannot read " + Shown(path) + ": " + ReasonOf(error));
    return CannotTell;
  }
  int64_t length = 0;
  Stop stop = StopAt(FileLength(file, length), Location::HistoryLength, path);
  if (!stop && !CutHistoryWords(name, length).empty()) {
    Complain(CutHistoryWords(name, length) + "; mend " + Shown(path) + " before VASK runs again");
    CloseFile(file);
    return CannotTell;
  }
  stamp.Records = length / static_cast<int64_t>(HistoryRecordSize);
  HistoryRecord last, before;
  if (!stop && stamp.Records > 0) stop = ReadLastRecord(file, last);
  if (!stop && stamp.Records > 0) stamp.Text = RecordText(last);
  if (!stop && stamp.Records > 1) stop = ReadRecordAt(file, stamp.Records - 2, before);
  if (!stop && stamp.Records > 1) stamp.Before = RecordText(before);
  CloseFile(file);
  if (!stop) return 0;
  stop.Path = path;
  Complain("cannot read " + Shown(path) + ": " + ReasonOf(stop));
  return CannotTell;
}

std::string StampLine(const FileStamp& inbound, const FileStamp& outbound) {
  return std::string(InboundName) + " " + inbound.Text + "; " + std::string(OutboundName) + " " + outbound.Text;
}

// The first line of the recorded stamp's file, without its line end and
// trailing blanks: true, or false with the reason said. Only a plain file
// is read (through a link, too), and only its start: a pipe or a device
// standing there is refused, never waited on or read without end.
bool ReadRecordedStamp(const std::string& path, std::string& line) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  std::string reason;
  if (status.type() == fs::file_type::not_found)
    reason = "no such file";
  else if (error)
    reason = error.message();
  else if (status.type() == fs::file_type::directory)
    reason = "a folder";
  else if (status.type() != fs::file_type::regular)
    reason = "no plain file (a pipe or a device)";
  char text[RecordedStampMost];
  std::size_t got = 0;
  if (reason.empty()) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) reason = std::strerror(errno);
    if (file) {
      got = std::fread(text, 1, sizeof text, file);
      if (std::ferror(file)) reason = "it cannot be read";
      std::fclose(file);
    }
  }
  if (!reason.empty()) {
    Complain("cannot read the recorded stamp in " + path + ": " + reason);
    return false;
  }
  line.assign(text, std::find(text, text + got, '\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return true;
}

// The start of a line for an operator to read, its control bytes as ?.
std::string ShownLine(const std::string& line) {
  std::string shown = line.substr(0, 120);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return shown + (line.size() > shown.size() ? "..." : "");
}

// Splits a stamp line as StampLine makes it into the two files' texts.
bool ParseStampLine(const std::string& line, std::string& inbound, std::string& outbound) {
  std::string head = std::string(InboundName) + " ";
  std::string middle = "; " + std::string(OutboundName) + " ";
  if (line.rfind(head, 0) != 0) return false;
  std::size_t split = line.find(middle, head.size());
  if (split == std::string::npos) return false;
  inbound = line.substr(head.size(), split - head.size());
  outbound = line.substr(split + middle.size());
  return !inbound.empty() && !outbound.empty();
}

// How many sessions a history file holds that the recorded stamp has not
// seen: 0 when its last record is the recorded one, or it holds none; 1
// when the record before the last is the recorded one, or the last is its
// only record; else 2, for more than one (or a history put back in place
// of another), which the last two records cannot tell apart.
int NewSessions(const FileStamp& now, const std::string& recorded) {
  if (now.Records == 0 || now.Text == recorded) return 0;
  if (now.Records == 1 || now.Before == recorded) return 1;
  return 2;
}

std::string NewSessionsText(const FileStamp& now, int count) {
  if (count == 1) return std::string(now.Name) + " has one record the stamp has not seen";
  return std::string(now.Name) +
         " has more than one record the stamp has not seen (neither of its last two is the "
         "recorded one)";
}

// How many files of the inbound directory count as new, as the mover
// finds them: 0, or CannotTell with the reason said.
int CountNewFiles(long& count) {
  count = 0;
  const ReadingWay way{ReadAccess::ReadOnly, false, ReadingStep::Setup, nullptr};
  StationReading reading;
  if (Stop stop = ReadStation(EnvValue("FD"), way, reading)) {
    Complain("cannot read the inbound directory's name in SETUP.FD: " + ReasonOf(stop));
    return CannotTell;
  }
  const BoundedString& inbound = reading.Setup.InboundDir;
  if (inbound.Text.empty()) return 0;
  SearchRec search;
  for (SearchInboundFirst(inbound, search); search.SearchStatus == 0; SearchNext(search))
    if (IsNewFile(search.Found)) ++count;
  if (search.SearchStatus == DosNoMoreFiles || search.SearchStatus == DosFileNotFound) return 0;
  Complain("cannot search the inbound directory " + Shown(inbound.Text) + ": " + ReasonOf(search.Failure));
  return CannotTell;
}

}  // namespace

std::string CutHistoryWords(std::string_view name, int64_t length) {
  const int64_t size = static_cast<int64_t>(HistoryRecordSize);
  if (length % size == 0) return "";
  std::string words = std::string(name) + " is " + std::to_string(length) + " bytes, no multiple of " +
                      std::to_string(size) + " (a record cut short): ";
  if (length < size) return words + "it holds no whole record, and a run ends with runtime error 100";
  return words + "a run reads its last record at byte " + std::to_string((length / size - 1) * size) +
         ", which is made of two records' halves once a whole one follows the cut";
}

int StampSessions(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(StampUsageText, stdout);
    return 0;
  }
  bool since = args.size() == 2 && args[0] == "--since";
  bool newFiles = args.size() == 1 && args[0] == "--new-files";
  if (!(args.empty() || since || newFiles)) {
    Complain("wants no argument, --since FILE or --new-files\n(vask-station session-stamp --help shows the usage)");
    return BadUsage;
  }
  MailerFiles files;
  if (!FindMailerFiles(EnvValue("FD"), files)) {
    Complain("FD is not set: set it to the station's mailer directory, as for a run of VASK");
    return CannotTell;
  }
  FileStamp inbound, outbound;
  if (int status = StampHistoryFile(files.InboundHistory, InboundName, inbound)) return status;
  if (int status = StampHistoryFile(files.OutboundHistory, OutboundName, outbound)) return status;

  std::string recordedInbound, recordedOutbound;
  if (since) {
    const std::string& stateFile = args[1];
    std::string line;
    if (!ReadRecordedStamp(stateFile, line)) return CannotTell;
    if (!ParseStampLine(line, recordedInbound, recordedOutbound)) {
      Complain(stateFile + " holds no stamp this command wrote (its first line: \"" + ShownLine(line) + "\")");
      return CannotTell;
    }
  }
  long newFileCount = 0;
  if (newFiles)
    if (int status = CountNewFiles(newFileCount)) return status;

  std::printf("%s\n", StampLine(inbound, outbound).c_str());
  if (newFiles) return newFileCount > 0 ? Yes : No;
  if (!since) return 0;
  int inboundNew = NewSessions(inbound, recordedInbound);
  int outboundNew = NewSessions(outbound, recordedOutbound);
  if (inboundNew + outboundNew == 0) return No;
  if (inboundNew + outboundNew == 1) return Yes;
  std::string which;
  if (inboundNew > 0) which = NewSessionsText(inbound, inboundNew);
  if (outboundNew > 0) which += (which.empty() ? "" : "; ") + NewSessionsText(outbound, outboundNew);
  Complain("more than one session since the stamp in " + args[1] + " was recorded (" + which +
           "): a run of VASK judges only the last, and would take every new file for that session's");
  return MoreThanOneSession;
}
