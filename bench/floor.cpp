// vask-floor: VASK's job on a bench station with only the system calls
// the job needs, the yardstick bench/run.sh times VASK against.
//
// Per inbound entry one stat, user.DOSATTRIB, and the stamp where a byte
// is stored; per message user.DOSATTRIB only; the renames; the attribute
// writes that change something; the mailer's files read whole; the log,
// the notice and the console each written from one buffer. All in one
// pass over the inbound directory: each file is moved or cleared when it
// is met.
//
// It names the entries of the directory it works on relative to it, as
// fts(3) does, having changed into it: one path component to look up per
// call. It does what VASK does for the stations vask-bench-station makes:
// host paths in SETUP.FD and VASK.CFG, or DOS paths on a drive
// VASK_DRIVE_X maps, named in their exact letter case (VASK upper-cases
// the directory lines and finds them case-blind), names no longer than a
// DOS path allows. bench/run.sh checks that it leaves each station
// exactly as VASK does.
//
//   FD=DIR vask-floor [-Q]
// VASK_TEST_CLOCK="YYYY-MM-DD hh:mm:ss" fixes the clock, as for the test
// build of VASK, so that the logs and notices of both compare.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct NodeAddress {
  uint16_t Zone = 0, Net = 0, Node = 0, Point = 0;
  bool operator==(const NodeAddress&) const = default;
};

struct Clock {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

struct Station {
  std::string MailerDir, NetmailDir, InboundDir, SysopName;
  // The netmail directory as SETUP.FD names it, for the notice.
  std::string NetmailText;
  NodeAddress Own;
  // The directory lines as written, and as VASK upper-cases them.
  std::string UnprotectedDir, TwitDir, UnprotectedText;
  std::vector<NodeAddress> Twits;
};

struct HistoryRecord {
  uint16_t Time[6] = {};
  NodeAddress Remote;
  int32_t BytesReceived = 0;
};

std::string Console, Log;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "vask-floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

uint16_t Word(const std::string& bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

NodeAddress AddressAt(const std::string& bytes, std::size_t at) {
  return NodeAddress{Word(bytes, at), Word(bytes, at + 2), Word(bytes, at + 4), Word(bytes, at + 6)};
}

std::string AddressText(const NodeAddress& a) {
  return std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node) + "." +
         std::to_string(a.Point) + " ";
}

// The bytes of a file from offset to its end: one open, one fstat, one
// read.
std::string ReadFrom(const std::string& path, int64_t offsetFromEnd = -1) {
  int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) Fail(path);
  struct stat status {};
  if (fstat(handle, &status) != 0) Fail(path);
  int64_t start = offsetFromEnd < 0 ? 0 : status.st_size - offsetFromEnd;
  if (start < 0) start = 0;
  std::string bytes(static_cast<std::size_t>(status.st_size - start), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pread(handle, bytes.data() + done, bytes.size() - done, start + static_cast<int64_t>(done));
    if (n <= 0) Fail(path);
    done += static_cast<std::size_t>(n);
  }
  close(handle);
  return bytes;
}

// Text to number as VASK reads it: blanks, a sign, decimal digits or $ and
// hexadecimal ones.
bool TextToNumber(std::string_view text, int32_t& value) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return false;
  bool negative = text[at] == '-';
  if (text[at] == '+' || text[at] == '-') ++at;
  bool hex = at < text.size() && text[at] == '$';
  if (hex) ++at;
  if (at == text.size()) return false;
  uint64_t number = 0, limit = hex ? (uint64_t{1} << 32) : (uint64_t{1} << 31);
  for (; at < text.size(); ++at) {
    char c = text[at];
    int digit = c >= '0' && c <= '9'          ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
    if (digit < 0) return false;
    number = number * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (number >= limit) return false;
  }
  uint32_t bits = static_cast<uint32_t>(number);
  value = static_cast<int32_t>(negative ? 0u - bits : bits);
  return true;
}

std::string TextField(const std::string& bytes, std::size_t at) { return bytes.substr(at, bytes.find('\0', at) - at); }

// A DOS path on a drive VASK_DRIVE_X maps as its host path; a host path as
// it is.
std::string HostPath(std::string path) {
  if (path.size() >= 2 && path[1] == ':') {
    std::string variable = std::string("VASK_DRIVE_") + static_cast<char>(path[0] & ~0x20);
    const char* root = std::getenv(variable.c_str());
    if (!root) Fail("no " + variable);
    path = root + path.substr(2);
  }
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// SETUP.FD: each directory stored with its closing separator.
void ReadSetup(Station& station) {
  std::string bytes = ReadFrom(station.MailerDir + "/SETUP.FD");
  if (bytes.size() < 10105) Fail("SETUP.FD is short");
  station.NetmailDir = TextField(bytes, 9477);
  station.InboundDir = TextField(bytes, 9761);
  if (!station.NetmailDir.empty()) station.NetmailDir.pop_back();
  if (!station.InboundDir.empty()) station.InboundDir.pop_back();
  station.NetmailText = station.NetmailDir;
  station.NetmailDir = HostPath(station.NetmailDir);
  station.InboundDir = HostPath(station.InboundDir);
  station.Own = AddressAt(bytes, 9976);
  station.SysopName = TextField(bytes, 10069);
}

uint16_t AddressPart(std::string& rest, char separator, uint16_t fallback, bool last = false) {
  std::string part;
  if (last) {
    part = rest;
  } else {
    std::size_t at = rest.find(separator);
    if (at != std::string::npos) {
      part = rest.substr(0, at);
      rest.erase(0, at + 1);
    }
  }
  int32_t value = 0;
  return TextToNumber(part, value) ? static_cast<uint16_t>(value) : fallback;
}

// VASK.CFG: the two directory lines, then one twit node a line.
void ReadConfig(Station& station) {
  std::string text = ReadFrom(station.MailerDir + "/VASK.CFG");
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string> lines;
  // A CR, an LF or both end a line; one twit line is read, if empty.
  for (std::size_t at = 0; at < text.size() || lines.size() < 3;) {
    if (at >= text.size()) {
      lines.emplace_back();
      continue;
    }
    std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    lines.push_back(text.substr(at, std::min<std::size_t>(end - at, 255)));
    at = end == text.size() ? end : end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  // Blanks at the end of a directory line are dropped, as DOS drops them.
  for (int i = 0; i < 2; ++i) lines[i].erase(lines[i].find_last_not_of(' ') + 1);
  station.UnprotectedDir = HostPath(lines[0]);
  station.TwitDir = HostPath(lines[1]);
  station.UnprotectedText = lines[0];
  for (char& c : station.UnprotectedText)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  for (std::size_t i = 2; i < lines.size() && station.Twits.size() < 200; ++i) {
    std::string rest = lines[i];
    if (rest.find_first_not_of(' ') == std::string::npos) continue;
    if (rest.find('.') == std::string::npos) rest += ".0";
    NodeAddress twit;
    twit.Zone = AddressPart(rest, ':', station.Own.Zone);
    twit.Net = AddressPart(rest, '/', station.Own.Net);
    twit.Node = AddressPart(rest, '.', station.Own.Node);
    twit.Point = AddressPart(rest, 0, 0, true);
    station.Twits.push_back(twit);
  }
}

HistoryRecord ReadLastRecord(const std::string& path) {
  std::string bytes = ReadFrom(path, 102);
  if (bytes.size() < 102) Fail(path + " holds no record");
  HistoryRecord record;
  for (int i = 0; i < 6; ++i) record.Time[i] = Word(bytes, 2 * i);
  record.Remote = AddressAt(bytes, 12);
  record.BytesReceived = static_cast<int32_t>(Word(bytes, 92) | (uint32_t{Word(bytes, 94)} << 16));
  return record;
}

int32_t PackedTime(const HistoryRecord& record) {
  const uint16_t* t = record.Time;
  uint16_t high = static_cast<uint16_t>((t[0] - 1980) * 512 + t[1] * 32 + t[2]);
  uint16_t low = static_cast<uint16_t>(t[3] * 2048 + t[4] * 32 + t[5] / 2);
  return static_cast<int32_t>((uint32_t{high} << 16) | low);
}

bool IsPasswordProtected(const Station& station, const NodeAddress& remote) {
  std::string bytes = ReadFrom(station.MailerDir + "/PASSWORD.FD");
  if (bytes.size() < 18) Fail("PASSWORD.FD holds no entry");
  for (std::size_t at = 0; at + 18 <= bytes.size(); at += 18)
    if (AddressAt(bytes, at) == remote && bytes[at + 8] != 0 && (bytes[at + 17] & 1)) return true;
  return false;
}

Clock ReadClock() {
  Clock now;
  if (const char* fixed = std::getenv("VASK_TEST_CLOCK")) {
    std::sscanf(fixed, "%d-%d-%d %d:%d:%d", &now.Year, &now.Month, &now.Day, &now.Hour, &now.Minute, &now.Second);
    return now;
  }
  time_t seconds = time(nullptr);
  struct tm local {};
  localtime_r(&seconds, &local);
  return Clock{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

void LogLine(char marker, const std::string& text) {
  Clock now = ReadClock();
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%c %2d:%02d:%02d  ", marker, now.Hour, now.Minute, now.Second);
  Log += stamp + text + "\r\n";
}

void Say(const std::string& line) { Console += line + "\r\n"; }

bool EndsWith(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    char c = name[name.size() - extension.size() + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    if (c != extension[i]) return false;
  }
  return true;
}

bool IsCarriableName(std::string_view name) {
  for (unsigned char c : name)
    if (c == '\\' || c == ':' || c < 0x20) return false;
  return name != "." && name != "..";
}

// Every name of a directory with its type, read in large buffers.
struct Listed {
  std::string Name;
  unsigned char Type;
};

std::vector<Listed> ReadDirectory(const std::string& directory) {
  std::vector<Listed> names;
  int handle = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return names;
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    ssize_t length = getdents64(handle, buffer.data(), buffer.size());
    if (length <= 0) break;
    for (ssize_t at = 0; at < length;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
      if (IsCarriableName(entry->d_name)) names.push_back(Listed{entry->d_name, entry->d_type});
      at += entry->d_reclen;
    }
  }
  close(handle);
  return names;
}

// The stored byte: "0x" and hexadecimal digits; bits 0x08 and 0x10 never
// come from storage.
bool ReadStoredByte(const std::string& path, uint8_t& stored) {
  char text[64];
  ssize_t length = getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text);
  if (length < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  unsigned value = 0;
  ssize_t at = 2;
  for (; at < length; ++at) {
    char c = text[at];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) break;
    value = ((value << 4) | static_cast<unsigned>(digit)) & 0xFF;
  }
  if (at == 2) return false;
  stored = static_cast<uint8_t>(value & ~0x18u);
  return true;
}

// The next message number, and the extension the newest messages have.
int32_t FindNextMsgNumber(const Station& station, std::string& extension) {
  int16_t highest = 0;
  bool lowerCase = false;
  if (chdir(station.NetmailDir.c_str()) != 0) Fail(station.NetmailDir);
  for (const Listed& entry : ReadDirectory(".")) {
    if (!EndsWith(entry.Name, ".MSG") || entry.Name[0] == '.' || entry.Type == DT_DIR) continue;
    const std::string& path = entry.Name;
    if (entry.Type != DT_REG) {
      struct stat status {};
      if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    }
    uint8_t stored = 0;
    if (ReadStoredByte(path, stored) && (stored & 0x06)) continue;
    int32_t number = 0;
    std::string_view text = std::string_view(entry.Name).substr(0, entry.Name.find('.')).substr(0, 5);
    if (!TextToNumber(text, number)) number = 0;
    int16_t value = static_cast<int16_t>(static_cast<uint16_t>(number));
    bool lower = entry.Name.compare(entry.Name.size() - 4, 4, ".msg") == 0;
    if (value > highest) {
      highest = value;
      lowerCase = lower;
    } else if (value == highest && highest > 0) {
      lowerCase = lowerCase && lower;
    }
  }
  extension = lowerCase ? ".msg" : ".MSG";
  return int32_t{highest} + 1;
}

void WriteAll(int handle, const std::string& bytes, const std::string& what) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(handle, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Fail(what);
    done += static_cast<std::size_t>(n);
  }
}

void PutWord(std::string& bytes, std::size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void WriteNotice(const Station& station, const NodeAddress& remote, int32_t number, const std::string& extension,
                 const Clock& now) {
  static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string header(190, '\0');
  auto put = [&](std::size_t at, std::size_t width, std::string_view text) {
    header.replace(at, std::min(width, text.size()), text.substr(0, std::min(width, text.size())));
  };
  put(0, 36, "VASK 2.01");
  put(36, 36, station.SysopName);
  put(72, 72, "Unprotected Mail");
  char date[24];
  std::snprintf(date, sizeof date, "%02d %s %02d  %02d:%02d:%02d", now.Day % 100, Months[now.Month - 1], now.Year % 100,
                now.Hour, now.Minute, now.Second);
  put(144, 20, std::string(date) + std::string(1, '\0'));
  PutWord(header, 166, station.Own.Node);
  PutWord(header, 168, station.Own.Node);
  PutWord(header, 172, station.Own.Net);
  PutWord(header, 174, station.Own.Net);
  PutWord(header, 186, 1);
  std::string text = header;
  if (station.Own.Point != 0) text += "\x01TOPT " + std::to_string(station.Own.Point) + "\r\n";
  text += "\x01PID VASK 2.01\r\n\r\nnew unprotected mail from " + AddressText(remote) + "\r\n\r\ncheck " +
          station.UnprotectedText + "\r\n" + std::string(1, '\0') + "\r\n";
  for (number = std::max(number, 1);; ++number) {
    if (number > 32767) {
      Say("No free message number, notice not written");
      LogLine('!', "No free message number, notice not written");
      return;
    }
    std::string path = station.NetmailDir + "/" + std::to_string(number) + extension;
    int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0 && errno == EEXIST) continue;
    if (handle < 0) Fail(path);
    WriteAll(handle, text, path);
    close(handle);
    return;
  }
}

std::string NextCollisionName(std::string name) {
  if (name.find('.') == std::string::npos) name += ".000";
  std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot).substr(0, 8), extension = name.substr(dot + 1).substr(0, 3);
  int last = !extension.empty() && extension.back() >= '0' && extension.back() <= '9' ? extension.back() - '0' : 0;
  std::string number = std::to_string(last + 1);
  std::size_t keep = extension.size() > number.size() ? extension.size() - number.size() : 0;
  return base + "." + extension.substr(0, keep) + number;
}

bool MoveFile(const std::string& source, const std::string& name, const std::string& target) {
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, (target + "/" + name).c_str(), RENAME_NOREPLACE) == 0) return true;
  std::string candidate = name;
  for (int tries = 0; tries < 19 && errno == EEXIST; ++tries) {
    candidate = NextCollisionName(candidate);
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, (target + "/" + candidate).c_str(), RENAME_NOREPLACE) == 0) {
      LogLine('!', "Name problem: " + name + " changed to " + candidate);
      return true;
    }
  }
  return false;
}

std::string StampText(const struct stat& status) {
  char text[64];
  std::snprintf(text, sizeof text, "%lld.%09ld %lld", static_cast<long long>(status.st_mtim.tv_sec),
                static_cast<long>(status.st_mtim.tv_nsec), static_cast<long long>(status.st_size));
  return text;
}

// The step of a file system's times that a time's digits allow: two
// seconds for a whole second, else the largest power of ten dividing its
// nanoseconds, up to a tenth of a second.
int64_t StepOf(const struct timespec& time) {
  if (time.tv_nsec == 0) return 2000000000;
  int64_t step = 1;
  while (step < 100000000 && time.tv_nsec % (step * 10) == 0) step *= 10;
  return step;
}

// How far time lies after moment, in nanoseconds, at most a day either way.
int64_t NanosecondsAfter(const struct timespec& time, const struct timespec& moment) {
  constexpr int64_t Day = 86400;
  int64_t seconds = std::clamp<int64_t>(time.tv_sec, moment.tv_sec - Day - 1, moment.tv_sec + Day + 1) - moment.tv_sec;
  return std::clamp<int64_t>(seconds * 1000000000 + time.tv_nsec - moment.tv_nsec, -Day * 1000000000, Day * 1000000000);
}

// Whether a file's modification time lies a step of its file system's
// times behind the real clock, and the lag of the clock the kernel stamps
// with (30 ms), or a step ahead of it: only then is a stamp for it
// stored, as VASK does. (VASK waits for the others, about two seconds at
// most; the bench's stations have settled.)
bool IsSettled(const struct timespec& modified) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t after = NanosecondsAfter(modified, now);
  int64_t step = StepOf(modified);
  return after <= -(step + 30000000) || after >= step;
}

// Whether a stamp that matches the file still vouches for it: not when
// the file changed within a step of the stamp's time (a stamp stored for
// a time ahead of the clock, and a write once the clock came near it).
bool IsStampVouchedFor(const struct stat& status) {
  int64_t after = NanosecondsAfter(status.st_ctim, status.st_mtim);
  int64_t step = StepOf(status.st_mtim);
  return after <= -step || after >= step;
}

// Each inbound file is met once: a new one is moved (after a twit or
// unprotected session), every other one loses its attributes.
void HandleInbound(const Station& station, const std::string* target) {
  if (chdir(station.InboundDir.c_str()) != 0) return;
  for (const Listed& entry : ReadDirectory(".")) {
    if (entry.Type == DT_DIR) continue;
    const std::string& path = entry.Name;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    uint8_t stored = 0;
    bool storedValid = ReadStoredByte(path, stored);
    bool stampCurrent = false, stampPresent = false, stampUnvouched = false;
    std::string stamp = StampText(status);
    if (storedValid) {
      char text[64];
      ssize_t length = getxattr(path.c_str(), "user.vask.stamp", text, sizeof text);
      stampPresent = length >= 0;
      bool matches = stampPresent && std::string_view(text, static_cast<std::size_t>(length)) == stamp;
      stampCurrent = matches && IsStampVouchedFor(status);
      stampUnvouched = matches && !stampCurrent;
    }
    uint8_t attr = storedValid ? stored : 0x20;
    if (storedValid && stampPresent && !stampCurrent) attr |= 0x20;
    bool writable = (status.st_mode & S_IWUSR) != 0;
    if (!writable) attr |= 0x01;
    if (entry.Name[0] == '.') attr |= 0x02;

    if (target && attr == 0x20) {
      Say("Moving " + entry.Name);
      LogLine('!', "Moving " + entry.Name);
      if (target->empty() || !MoveFile(path, entry.Name, *target)) {
        Say("Could not move " + entry.Name);
        LogLine('!', "Could not move " + entry.Name);
      }
      continue;
    }
    if (storedValid && stored == 0 && stampCurrent && writable) continue;
    if (!IsSettled(status.st_mtim)) continue;
    if (!writable && chmod(path.c_str(), (status.st_mode & 07777) | S_IWUSR) != 0) continue;
    if (!(storedValid && stored == 0) && setxattr(path.c_str(), "user.DOSATTRIB", "0x0", 3, 0) != 0) continue;
    // A stamp stored again as it stands may leave the change time as it
    // was: one that no longer vouches is taken away first.
    if (stampUnvouched) removexattr(path.c_str(), "user.vask.stamp");
    if (!stampCurrent) setxattr(path.c_str(), "user.vask.stamp", stamp.data(), stamp.size(), 0);
  }
}

// The log is appended to; a Ctrl-Z among its last 128 bytes cuts it there,
// and a log ended mid-line gets its line end first.
void WriteLog(const Station& station) {
  std::string path = station.MailerDir + "/VASK.LOG";
  int handle = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  std::string text = "----------  VASK \r\n" + Log;
  if (handle < 0) {
    if (errno != EEXIST || (handle = open(path.c_str(), O_RDWR | O_CLOEXEC)) < 0) Fail(path);
    struct stat status {};
    if (fstat(handle, &status) != 0) Fail(path);
    int64_t start = status.st_size > 128 ? status.st_size - 128 : 0;
    char tail[128];
    ssize_t got = pread(handle, tail, static_cast<std::size_t>(status.st_size - start), start);
    if (got < 0) Fail(path);
    const char* mark = static_cast<const char*>(std::memchr(tail, 0x1a, static_cast<std::size_t>(got)));
    int64_t kept = start + (mark ? mark - tail : got);
    if (mark && ftruncate(handle, kept) != 0) Fail(path);
    // The line end before the cut (the tail holds it unless the cut fell
    // at its start).
    char last[2] = {};
    if (kept - start >= 2) {
      last[0] = tail[kept - start - 2];
      last[1] = tail[kept - start - 1];
    } else if (kept >= 2 && pread(handle, last, 2, kept - 2) != 2) {
      Fail(path);
    }
    if (kept > 0 && !(last[0] == '\r' && last[1] == '\n')) text = "\r\n" + text;
    if (lseek(handle, kept, SEEK_SET) < 0) Fail(path);
  }
  WriteAll(handle, text, path);
  if (close(handle) != 0) Fail(path);
}

int32_t TicksOf(const Clock& now) {
  return static_cast<int32_t>((now.Hour * 3600 + now.Minute * 60 + now.Second) * 1193180LL / 65536);
}

int Finish(int level, int32_t startTicks) {
  int32_t ticks = TicksOf(ReadClock()) - startTicks;
  if (ticks < 0) ticks += 1573040;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", ticks / 18.23);
  Say("");
  Say(std::string("done in ") + seconds + " seconds");
  Say("");
  Say("Exit with Errorlevel " + std::to_string(level));
  WriteAll(1, Console, "standard output");
  return level;
}

}  // namespace

int main(int argc, char** argv) {
  Say("VASK 2.01");
  Say("");
  const char* fd = std::getenv("FD");
  if (!fd || !*fd) {
    Say("Can't find variable FD");
    WriteAll(1, Console, "standard output");
    return 0;
  }
  bool quiet = argc > 1 && (std::strcmp(argv[1], "-Q") == 0 || std::strcmp(argv[1], "-q") == 0);
  Station station;
  station.MailerDir = HostPath(fd);
  if (station.MailerDir.size() > 1 && station.MailerDir.back() == '/') station.MailerDir.pop_back();
  int32_t startTicks = TicksOf(ReadClock());
  ReadSetup(station);
  ReadConfig(station);
  Clock started = ReadClock();
  std::string extension;
  int32_t next = FindNextMsgNumber(station, extension);
  HistoryRecord inbound = ReadLastRecord(station.MailerDir + "/INBOUND.HIS");
  HistoryRecord outbound = ReadLastRecord(station.MailerDir + "/OUTBOUND.HIS");
  if (PackedTime(outbound) > PackedTime(inbound)) {
    Say("Last session was a outbound session");
    HandleInbound(station, nullptr);
    return Finish(0, startTicks);
  }
  const NodeAddress& remote = inbound.Remote;
  std::string address = AddressText(remote);
  Clock now = ReadClock();
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "- %2d:%02d:%02d  ", now.Hour, now.Minute, now.Second);
  Log += stamp + address;
  int level = 0;
  const std::string* target = nullptr;
  bool twit = false;
  for (const NodeAddress& entry : station.Twits) twit = twit || entry == remote;
  if (twit) {
    Say(address + "TwitNode");
    Log += "TwitNode\r\n";
    level = 1;
    target = &station.TwitDir;
  } else if (inbound.BytesReceived <= 100) {
    std::string count = std::to_string(inbound.BytesReceived);
    Say(address + "only " + count + " bytes received, could not be mail");
    Log += "\r\n";
    LogLine('-', "only " + count + " bytes received");
    level = 2;
  } else if (IsPasswordProtected(station, remote)) {
    Say(address + " password protected session ");
    Log += " password protected session \r\n";
    level = 4;
  } else {
    Say(address + " unprotected session ");
    Log += " unprotected session \r\n";
    level = 3;
    if (!quiet) WriteNotice(station, remote, next, extension, started);
    target = &station.UnprotectedDir;
  }
  HandleInbound(station, target);
  WriteLog(station);
  return Finish(level, startTicks);
}
