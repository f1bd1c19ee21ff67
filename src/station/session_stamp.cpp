// vask-station session-stamp: a session is a new last record in a history
// file. The session loops run VASK once for each, and record the stamp of
// the history's last records when VASK has finished it; a history that a
// mailer trimmed or emptied holds no new last record, and so no session.
// The history files are read as VASK reads them (FD, VASK_DRIVE_X, DOS
// paths, the last whole record), opened for reading only.
#include "station/session_stamp.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "config/mailer_files.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "session/history.h"

namespace {

constexpr const char* StampUsageText =
    "usage: vask-station session-stamp [--since FILE]\n"
    "\n"
    "Prints one line, the stamp of the last session in each history file of\n"
    "the station that FD (and any VASK_DRIVE_X) names, read as VASK reads\n"
    "them: the last whole record's session time, remote system and bytes\n"
    "received, or \"none\" for a file that is missing or holds no whole record:\n"
    "\n"
    "  INBOUND.HIS 2026-12-22 10:30:00 2:345/99.0 5120 bytes; OUTBOUND.HIS none\n"
    "\n"
    "  --since FILE   also answers, by the exit status, whether there is a\n"
    "                 session that the stamp in FILE (its first line, as this\n"
    "                 command printed it) has not seen: a history file whose\n"
    "                 last record is there and is not the one FILE records.\n"
    "                 A file without a record, or whose last record is the\n"
    "                 recorded one, holds no such session, however it changed.\n"
    "\n"
    "The session loops keep the stamp in VASKLOOP.STA when VASK has finished a\n"
    "session, and run VASK only for a session it has not seen.\n"
    "\n"
    "Exit status: 0 the stamp printed; with --since, a session FILE has not\n"
    "seen; 1 with --since, no such session; 2 bad usage; 3 a history file or\n"
    "FILE cannot be read (standard error says why), and nothing is printed.\n";

constexpr int SessionNotSeen = 0;
constexpr int NoSessionNotSeen = 1;
constexpr int BadUsage = 2;
constexpr int CannotTell = 3;

constexpr std::string_view InboundName = "INBOUND.HIS";
constexpr std::string_view OutboundName = "OUTBOUND.HIS";
constexpr std::string_view NoRecord = "none";

void Complain(const std::string& text) { std::fprintf(stderr, "vask-station: session-stamp: %s\n", text.c_str()); }

std::string Shown(const std::string& path) {
  std::string host = HostPathOf(path);
  return host.empty() || host == path ? path : path + " (" + host + ")";
}

// The stamp of a history file's last record, or NoRecord.
struct FileStamp {
  bool HasRecord = false;
  std::string Text;
};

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

// Reads the last whole record of the history file at path as VASK reads
// it: 0, or CannotTell with the reason said. A file that is missing, or
// shorter than one record, holds none; any other failure (its folder
// missing, access denied) leaves the history unknown.
int StampHistoryFile(const std::string& path, FileStamp& stamp) {
  HistoryRecord record;
  Stop stop = ReadHistoryFile(path, ReadAccess::ReadOnly, record);
  if (stop.Error.Code == DosFileNotFound || stop.Error.Code == DosShortRead) {
    stamp = FileStamp{false, std::string(NoRecord)};
    return 0;
  }
  if (stop) {
    Complain("cannot read " + Shown(path) + ": " + ReasonOf(stop));
    return CannotTell;
  }
  stamp = FileStamp{true, RecordText(record)};
  return 0;
}

std::string StampLine(const FileStamp& inbound, const FileStamp& outbound) {
  return std::string(InboundName) + " " + inbound.Text + "; " + std::string(OutboundName) + " " + outbound.Text;
}

// The first line of a host file, without its line end and trailing
// blanks: 0, or the errno of the failure.
int ReadFirstLine(const std::string& path, std::string& line) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return errno;
  line.clear();
  for (int c; (c = std::fgetc(file)) != EOF && c != '\n';) line += static_cast<char>(c);
  int failure = std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(file);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return failure;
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

// A session the recorded stamp has not seen: a last record that is there
// and is not the recorded one.
bool IsSessionNotSeen(const FileStamp& now, const std::string& recorded) {
  return now.HasRecord && now.Text != recorded;
}

}  // namespace

int StampSessions(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(StampUsageText, stdout);
    return 0;
  }
  bool since = !args.empty() && args[0] == "--since";
  if (!(args.empty() || (since && args.size() == 2))) {
    Complain("wants no argument, or --since FILE\n(vask-station session-stamp --help shows the usage)");
    return BadUsage;
  }
  MailerFiles files;
  if (!FindMailerFiles(EnvValue("FD"), files)) {
    Complain("FD is not set: set it to the station's mailer directory, as for a run of VASK");
    return CannotTell;
  }
  FileStamp inbound, outbound;
  if (int status = StampHistoryFile(files.InboundHistory, inbound)) return status;
  if (int status = StampHistoryFile(files.OutboundHistory, outbound)) return status;

  std::string recordedInbound, recordedOutbound;
  if (since) {
    const std::string& stateFile = args[1];
    std::string line;
    if (int failure = ReadFirstLine(stateFile, line)) {
      Complain("cannot read the recorded stamp in " + stateFile + ": " + std::strerror(failure));
      return CannotTell;
    }
    if (!ParseStampLine(line, recordedInbound, recordedOutbound)) {
      Complain(stateFile + " holds no stamp this command wrote (its first line: \"" + line + "\")");
      return CannotTell;
    }
  }
  std::printf("%s\n", StampLine(inbound, outbound).c_str());
  if (!since) return 0;
  bool notSeen = IsSessionNotSeen(inbound, recordedInbound) || IsSessionNotSeen(outbound, recordedOutbound);
  return notSeen ? SessionNotSeen : NoSessionNotSeen;
}
