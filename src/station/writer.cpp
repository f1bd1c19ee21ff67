#include "station/writer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "config/mailer_setup.h"
#include "session/history.h"
#include "session/passwords.h"

namespace {

void PutField(Bytes& bytes, std::size_t offset, std::string_view text) {
  if (bytes.size() < offset + text.size() + 1) bytes.resize(offset + text.size() + 1, 0);
  std::memcpy(bytes.data() + offset, text.data(), text.size());
  bytes[offset + text.size()] = 0;
}

bool ReadNumber(std::string_view& text, char until, unsigned long& value) {
  std::size_t end = until ? text.find(until) : text.size();
  if (end == std::string_view::npos || end == 0) return false;
  value = 0;
  for (char c : text.substr(0, end)) {
    if (c < '0' || c > '9' || value > 100000) return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  text.remove_prefix(until ? end + 1 : end);
  return true;
}

// Zone, net, node and point: four little-endian words.
void PutAddress(uint8_t* at, const NodeAddress& address) {
  const uint16_t words[4] = {address.Zone, address.Net, address.Node, address.Point};
  for (int i = 0; i < 4; ++i) PutLittleWord(at + 2 * i, words[i]);
}

}  // namespace

// The layouts are those VASK's readers read, by the readers' own names
// for the places; every other byte is the mailer's, and left 0.
Bytes SetupFileBytes(const SetupFields& fields) {
  Bytes bytes(SetupFileSize, 0);
  PutField(bytes, NetmailDirOffset, fields.NetmailDir);
  PutField(bytes, InboundDirOffset, fields.InboundDir);
  PutAddress(bytes.data() + OwnAddressOffset, fields.OwnAddress);
  PutField(bytes, SysopNameOffset, fields.SysopName);
  return bytes;
}

// A directory runs to its 0 byte: one that reached the next field would be
// overwritten by it, and VASK keeps no more than BoundedCapacity bytes of
// a field, its 0 byte among them.
std::string SetupFieldsProblem(const SetupFields& fields) {
  struct Field {
    const char* What;
    const std::string& Text;
    long Room;
  };
  for (const Field& field : {Field{"the netmail directory", fields.NetmailDir, InboundDirOffset - NetmailDirOffset},
                             Field{"the inbound directory", fields.InboundDir, OwnAddressOffset - InboundDirOffset}}) {
    std::size_t most = std::min<std::size_t>(static_cast<std::size_t>(field.Room), BoundedCapacity) - 1;
    if (field.Text.size() > most)
      return std::string(field.What) + " " + field.Text + " is " + std::to_string(field.Text.size()) +
             " characters long, and SETUP.FD holds at most " + std::to_string(most);
  }
  return "";
}

Bytes HistoryRecordBytes(const HistoryFields& fields) {
  Bytes bytes(HistoryRecordSize, 0);
  const DateTimeRec& t = fields.SessionTime;
  const uint16_t time[6] = {t.Year, t.Month, t.Day, t.Hour, t.Min, t.Sec};
  for (int i = 0; i < 6; ++i) PutLittleWord(bytes.data() + 2 * i, time[i]);
  PutAddress(bytes.data() + RemoteOffset, fields.Remote);
  PutLittleLong(bytes.data() + BytesReceivedOffset, fields.BytesReceived);
  return bytes;
}

Bytes PasswordEntryBytes(const PasswordFields& fields) {
  Bytes bytes(PasswordEntrySize, 0);
  PutAddress(bytes.data(), fields.Address);
  std::size_t room = PasswordFlagsOffset - PasswordLengthOffset - 1;
  std::size_t length = fields.Password.size() > room ? room : fields.Password.size();
  bytes[PasswordLengthOffset] = static_cast<uint8_t>(length);
  std::memcpy(bytes.data() + PasswordLengthOffset + 1, fields.Password.data(), length);
  bytes[PasswordFlagsOffset] = fields.Flags;
  return bytes;
}

std::string DosTextLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

bool ParseAddress(std::string_view text, NodeAddress& address) {
  unsigned long zone = 0, net = 0, node = 0, point = 0;
  if (!ReadNumber(text, ':', zone) || !ReadNumber(text, '/', net)) return false;
  if (text.find('.') != std::string_view::npos) {
    if (!ReadNumber(text, '.', node) || !ReadNumber(text, 0, point)) return false;
  } else if (!ReadNumber(text, 0, node)) {
    return false;
  }
  if (!text.empty() || zone > 65535 || net > 65535 || node > 65535 || point > 65535) return false;
  address = NodeAddress{static_cast<uint16_t>(zone), static_cast<uint16_t>(net), static_cast<uint16_t>(node),
                        static_cast<uint16_t>(point)};
  return true;
}

bool ParseDateTime(std::string_view text, DateTimeRec& time) {
  unsigned long year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadNumber(text, '-', year) || !ReadNumber(text, '-', month) || !ReadNumber(text, ' ', day) ||
      !ReadNumber(text, ':', hour) || !ReadNumber(text, ':', minute) || !ReadNumber(text, 0, second) ||
      !text.empty() || year > 65535 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      minute > 59 || second > 59)
    return false;
  time = DateTimeRec{static_cast<uint16_t>(year),   static_cast<uint16_t>(month),  static_cast<uint16_t>(day),
                     static_cast<uint16_t>(hour),   static_cast<uint16_t>(minute), static_cast<uint16_t>(second)};
  return true;
}

namespace {

namespace fs = std::filesystem;

// What the folder named for a station holds, read in one pass.
struct StationFolder {
  bool Exists = false;
  bool IsFolder = false;
  bool Marked = false;
  // Every entry but the marker, as the folder listed them.
  std::vector<fs::path> Entries;
};

bool ReadStationFolder(const std::string& dir, StationFolder& folder) {
  std::error_code error;
  fs::file_status status = fs::status(dir, error);
  if (status.type() == fs::file_type::not_found) return true;
  if (error) {
    std::fprintf(stderr, "vask-station: station: cannot read %s: %s\n", dir.c_str(), error.message().c_str());
    return false;
  }
  folder.Exists = true;
  folder.IsFolder = fs::is_directory(status);
  if (!folder.IsFolder) return true;
  for (fs::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code kind;
    if (entry->path().filename() == StationMarkerName && entry->is_regular_file(kind) && !entry->is_symlink(kind))
      folder.Marked = true;
    else
      folder.Entries.push_back(entry->path());
  }
  if (error) {
    std::fprintf(stderr, "vask-station: station: cannot read %s: %s\n", dir.c_str(), error.message().c_str());
    return false;
  }
  return true;
}

// Whether dir is the working directory or a folder that holds it, however
// it is spelt (".", "sub/..", a link): each folder up the working
// directory's path is compared with it as the same object.
bool HoldsWorkingDirectory(const std::string& dir) {
  std::error_code error;
  fs::path at = fs::canonical(fs::current_path(error), error);
  // A working directory that cannot be read may lie anywhere.
  if (error) return true;
  for (;;) {
    if (fs::equivalent(at, dir, error)) return true;
    fs::path up = at.parent_path();
    if (up.empty() || up == at) return false;
    at = up;
  }
}

// Up to five of the names, in order, and how many more there are.
std::string SomeNames(const std::vector<fs::path>& entries) {
  std::vector<std::string> names;
  for (const fs::path& entry : entries) names.push_back(entry.filename().string());
  std::sort(names.begin(), names.end());
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < 5; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > 5) text += " and " + std::to_string(names.size() - 5) + " more";
  return text;
}

// The station is made only where nothing would be lost: says why not, and
// what to name instead.
int RefuseStationFolder(const std::string& dir, const std::string& why, const std::string& instead) {
  std::fprintf(stderr, "vask-station: station: %s %s; nothing was touched\nvask-station: %s\n", dir.c_str(),
               why.c_str(), instead.c_str());
  return 2;
}

std::string OtherFolder() {
  return std::string("name a folder that does not exist yet (it is made) or is empty; only a station that "
                     "vask-station made (it holds ") +
         StationMarkerName + ") is made anew";
}

constexpr const char* StationMarkerText =
    "This folder is a station that vask-station made for trying VASK out.\n"
    "vask-station station makes it anew when it is named again, removing\n"
    "everything in it; remove this file to keep it from doing so.\n";

bool WriteStationFiles(const fs::path& root, const StationCounts& counts) {
  // On a DOS drive the folders are named as DOS names them, in upper case.
  auto folder = [&counts](const char* name) {
    std::string text = name;
    if (counts.Drive)
      for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  auto at = [&](const char* name) { return (root / folder(name)).string(); };
  // How SETUP.FD and VASK.CFG name a folder.
  auto named = [&](const char* name) {
    return counts.Drive ? std::string(1, counts.Drive) + ":\\" + folder(name) : at(name);
  };
  // The mailer stores every directory with its closing separator.
  const std::string separator = counts.Drive ? "\\" : std::string(1, static_cast<char>(fs::path::preferred_separator));
  for (const char* sub : {"fd", "netmail", "inbound", "unprot", "twit"}) {
    std::error_code error;
    if (!fs::create_directory(at(sub), error) && error) {
      std::fprintf(stderr, "vask-station: cannot make %s: %s\n", at(sub).c_str(), error.message().c_str());
      return false;
    }
  }
  const std::string fd = at("fd"), netmail = at("netmail"), inbound = at("inbound");
  const NodeAddress remote{2, 345, 67, 0};
  SetupFields setup{named("netmail") + separator, named("inbound") + separator, NodeAddress{2, 345, 6, 0}, "Joe Sysop"};
  if (!WriteWholeFile(fd + "/SETUP.FD", SetupFileBytes(setup))) return false;

  std::vector<std::string> config = {named("unprot"), named("twit")};
  for (long i = 0; i < counts.Twits; ++i) config.push_back("3:" + std::to_string(100 + i % 500) + "/" + std::to_string(i));
  // The remote system is the last twit node of the list.
  if (counts.Outcome == StationOutcome::Twit) {
    if (config.size() > 2) config.pop_back();
    config.push_back("2:345/67");
  }
  if (!WriteWholeFile(fd + "/VASK.CFG", DosTextLines(config))) return false;

  Bytes inboundHistory, outboundHistory;
  for (long i = 0; i < counts.HistoryRecords; ++i) {
    bool last = i + 1 == counts.HistoryRecords;
    uint16_t hour = static_cast<uint16_t>(last ? 9 : 8);
    HistoryFields record{DateTimeRec{2026, 12, 22, hour, static_cast<uint16_t>(i % 60), 0},
                         last ? remote : NodeAddress{2, 345, static_cast<uint16_t>(1 + i % 60000), 0}, 50000};
    Bytes bytes = HistoryRecordBytes(record);
    inboundHistory.insert(inboundHistory.end(), bytes.begin(), bytes.end());
    record.SessionTime.Hour = static_cast<uint16_t>(last && counts.Outcome == StationOutcome::Outbound ? 10 : 8);
    bytes = HistoryRecordBytes(record);
    outboundHistory.insert(outboundHistory.end(), bytes.begin(), bytes.end());
  }
  if (!WriteWholeFile(fd + "/INBOUND.HIS", inboundHistory) || !WriteWholeFile(fd + "/OUTBOUND.HIS", outboundHistory))
    return false;

  Bytes passwords;
  for (long i = 0; i < counts.Passwords; ++i) {
    bool last = i + 1 == counts.Passwords;
    NodeAddress address{1, static_cast<uint16_t>(1 + i / 1000), static_cast<uint16_t>(i % 1000), 0};
    if (last && counts.Outcome == StationOutcome::Protected) address = remote;
    Bytes bytes = PasswordEntryBytes(PasswordFields{address, "SECRET", 1});
    passwords.insert(passwords.end(), bytes.begin(), bytes.end());
  }
  if (!WriteWholeFile(fd + "/PASSWORD.FD", passwords)) return false;

  for (long i = 1; i <= counts.Messages; ++i)
    if (!WriteWholeFile(netmail + "/" + std::to_string(i) + ".MSG", std::string("stored message"))) return false;
  for (long i = 0; i < counts.OldFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%08lX.PKT", i);
    std::string path = inbound + "/" + name;
    if (!WriteWholeFile(path, std::string("old mail")) || !StoreClearedAttributes(path)) return false;
  }
  for (long i = 0; i < counts.NewFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "NEW%05ld.ZIP", i);
    if (!WriteWholeFile(inbound + "/" + name, std::string("new mail"))) return false;
  }
  return true;
}

}  // namespace

std::string HostPathFromHere(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  return error ? path : absolute.string();
}

int MakeStation(const std::string& dir, const StationCounts& counts) {
  StationFolder folder;
  if (!ReadStationFolder(dir, folder)) return 1;
  if (folder.Exists && !folder.IsFolder) return RefuseStationFolder(dir, "is not a folder", OtherFolder());
  bool replacing = folder.Marked || !folder.Entries.empty();
  if (replacing && !folder.Marked)
    return RefuseStationFolder(dir, "holds what vask-station did not make (" + SomeNames(folder.Entries) + ")",
                               OtherFolder());
  if (replacing && HoldsWorkingDirectory(dir))
    return RefuseStationFolder(dir, "is the working directory, or a folder that holds it",
                               "run vask-station from outside it, or name another folder");

  std::error_code error;
  if (!folder.Exists) fs::create_directories(dir, error);
  // The station made before goes, all but its marker: one removed only in
  // part is still known as a station.
  for (const fs::path& entry : folder.Entries)
    if (!error) fs::remove_all(entry, error);
  fs::path root = error ? fs::path() : fs::canonical(dir, error);
  if (error) {
    std::fprintf(stderr, "vask-station: station: cannot make %s anew: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  if (!WriteWholeFile((root / StationMarkerName).string(), std::string(StationMarkerText)) ||
      !WriteStationFiles(root, counts))
    return 1;
  std::printf("Made the station %s: %s\n", root.string().c_str(), RunRecipe(root.string(), counts.Drive).c_str());
  return 0;
}
