#include "station/writer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "config/mailer_setup.h"
#include "inbound/mover.h"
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

// ---- What a station holds

enum class MadeKind { Folder, Setup, Config, InboundHistory, OutboundHistory, Passwords, Message, OldFile, NewFile };

// A folder or file of a station, by its path relative to the station's
// folder, "/" between names.
struct MadeEntry {
  std::string Path;
  MadeKind Kind = MadeKind::Folder;
  long Number = 0;  // of a message or an inbound file
};

// On a DOS drive the folders are named as DOS names them, in upper case.
std::string FolderName(const StationCounts& counts, std::string_view name) {
  std::string text(name);
  if (counts.Drive)
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string MessageName(long number) { return std::to_string(number) + ".MSG"; }

std::string OldFileName(long index) {
  char name[32];
  std::snprintf(name, sizeof name, "%08lX.PKT", index);
  return name;
}

std::string NewFileName(long index) {
  char name[32];
  std::snprintf(name, sizeof name, "NEW%05ld.ZIP", index);
  return name;
}

// Calls make for every folder and file of the station for counts, in the
// order they are made, each folder before what it holds; stops at the
// first that gives false. The one list of what a station holds: the
// marker lists it, and the station is written by it.
template <class Make>
bool ForEachMadeEntry(const StationCounts& counts, Make&& make) {
  for (const char* folder : {"fd", "netmail", "inbound", "unprot", "twit"})
    if (!make(MadeEntry{FolderName(counts, folder), MadeKind::Folder})) return false;
  const std::string fd = FolderName(counts, "fd") + "/";
  const std::pair<const char*, MadeKind> mailerFiles[] = {{"SETUP.FD", MadeKind::Setup},
                                                          {"VASK.CFG", MadeKind::Config},
                                                          {"INBOUND.HIS", MadeKind::InboundHistory},
                                                          {"OUTBOUND.HIS", MadeKind::OutboundHistory},
                                                          {"PASSWORD.FD", MadeKind::Passwords}};
  for (const auto& [name, kind] : mailerFiles)
    if (!make(MadeEntry{fd + name, kind})) return false;
  const std::string netmail = FolderName(counts, "netmail") + "/", inbound = FolderName(counts, "inbound") + "/";
  for (long i = 1; i <= counts.Messages; ++i)
    if (!make(MadeEntry{netmail + MessageName(i), MadeKind::Message, i})) return false;
  for (long i = 0; i < counts.OldFiles; ++i)
    if (!make(MadeEntry{inbound + OldFileName(i), MadeKind::OldFile, i})) return false;
  for (long i = 0; i < counts.NewFiles; ++i)
    if (!make(MadeEntry{inbound + NewFileName(i), MadeKind::NewFile, i})) return false;
  return true;
}

constexpr const char* StationMarkerText =
    "This folder is a station that vask-station made for trying VASK out.\n"
    "Named again, vask-station station makes it anew: it removes what is\n"
    "listed below and what a run of VASK made of it (fd/VASK.LOG, the\n"
    "notices in netmail, the files moved to unprot or twit), and refuses\n"
    "while the folder holds anything else. Remove this file to keep the\n"
    "station as it is.\n"
    "\n";

std::string StationMarkerBytes(const StationCounts& counts) {
  std::string text = std::string(StationMarkerText) + StationListHeading + "\n";
  ForEachMadeEntry(counts, [&text](const MadeEntry& entry) {
    text += entry.Path + (entry.Kind == MadeKind::Folder ? "/\n" : "\n");
    return true;
  });
  return text;
}

// How SETUP.FD and VASK.CFG name a folder of the station: by its absolute
// host path, or as a DOS path on the drive mapped to the station.
std::string NamedFolder(const fs::path& root, const StationCounts& counts, std::string_view name) {
  std::string folder = FolderName(counts, name);
  return counts.Drive ? std::string(1, counts.Drive) + ":\\" + folder : (root / folder).string();
}

SetupFields StationSetup(const fs::path& root, const StationCounts& counts) {
  // The mailer stores every directory with its closing separator.
  const std::string separator =
      counts.Drive ? "\\" : std::string(1, static_cast<char>(fs::path::preferred_separator));
  return SetupFields{NamedFolder(root, counts, "netmail") + separator, NamedFolder(root, counts, "inbound") + separator,
                     NodeAddress{2, 345, 6, 0}, "Joe Sysop"};
}

const NodeAddress RemoteSystem{2, 345, 67, 0};

std::vector<std::string> StationConfigLines(const fs::path& root, const StationCounts& counts) {
  std::vector<std::string> config = {NamedFolder(root, counts, "unprot"), NamedFolder(root, counts, "twit")};
  for (long i = 0; i < counts.Twits; ++i) config.push_back("3:" + std::to_string(100 + i % 500) + "/" + std::to_string(i));
  // The remote system is the last twit node of the list.
  if (counts.Outcome == StationOutcome::Twit) {
    if (config.size() > 2) config.pop_back();
    config.push_back("2:345/67");
  }
  return config;
}

// The last inbound session is the remote system's at 9:00; the last
// outbound one is at 8:00, or at 10:00 for an outbound outcome.
Bytes StationHistory(const StationCounts& counts, bool outbound) {
  Bytes history;
  for (long i = 0; i < counts.HistoryRecords; ++i) {
    bool last = i + 1 == counts.HistoryRecords;
    uint16_t hour = static_cast<uint16_t>(!last ? 8 : !outbound ? 9 : counts.Outcome == StationOutcome::Outbound ? 10 : 8);
    HistoryFields record{DateTimeRec{2026, 12, 22, hour, static_cast<uint16_t>(i % 60), 0},
                         last ? RemoteSystem : NodeAddress{2, 345, static_cast<uint16_t>(1 + i % 60000), 0}, 50000};
    Bytes bytes = HistoryRecordBytes(record);
    history.insert(history.end(), bytes.begin(), bytes.end());
  }
  return history;
}

Bytes StationPasswords(const StationCounts& counts) {
  Bytes passwords;
  for (long i = 0; i < counts.Passwords; ++i) {
    bool last = i + 1 == counts.Passwords;
    NodeAddress address{1, static_cast<uint16_t>(1 + i / 1000), static_cast<uint16_t>(i % 1000), 0};
    if (last && counts.Outcome == StationOutcome::Protected) address = RemoteSystem;
    Bytes bytes = PasswordEntryBytes(PasswordFields{address, "SECRET", 1});
    passwords.insert(passwords.end(), bytes.begin(), bytes.end());
  }
  return passwords;
}

bool WriteMadeEntry(const fs::path& root, const StationCounts& counts, const MadeEntry& entry) {
  const std::string path = (root / entry.Path).string();
  switch (entry.Kind) {
    case MadeKind::Folder: {
      std::error_code error;
      if (!fs::create_directory(path, error) && error) {
        std::fprintf(stderr, "vask-station: cannot make %s: %s\n", path.c_str(), error.message().c_str());
        return false;
      }
      return true;
    }
    case MadeKind::Setup: return WriteWholeFile(path, SetupFileBytes(StationSetup(root, counts)));
    case MadeKind::Config: return WriteWholeFile(path, DosTextLines(StationConfigLines(root, counts)));
    case MadeKind::InboundHistory: return WriteWholeFile(path, StationHistory(counts, false));
    case MadeKind::OutboundHistory: return WriteWholeFile(path, StationHistory(counts, true));
    case MadeKind::Passwords: return WriteWholeFile(path, StationPasswords(counts));
    case MadeKind::Message: return WriteWholeFile(path, std::string("stored message"));
    case MadeKind::OldFile: return WriteWholeFile(path, std::string("old mail")) && StoreClearedAttributes(path);
    case MadeKind::NewFile: return WriteWholeFile(path, std::string("new mail"));
  }
  return false;
}

// ---- The paths of a run on it

// A DOS path a run composes, with the most DOS takes for it.
struct ComposedPath {
  std::string Path;
  std::size_t Limit = FilePathLimit;
};

// The paths a run on the station composes, as the recipe runs it: the
// mailer's files as FD names them, the netmail directory it changes into,
// the notice, and the session's files (the mailer's names are 8.3, as
// long as the made ones) in the inbound directory, unprot and twit.
std::vector<ComposedPath> PathsOfARun(const fs::path& root, const StationCounts& counts) {
  const std::string fd = counts.Drive ? std::string(1, counts.Drive) + ":\\FD" : FolderName(counts, "fd");
  std::vector<ComposedPath> paths;
  for (const char* name : {"SETUP.FD", "VASK.CFG", "INBOUND.HIS", "OUTBOUND.HIS", "PASSWORD.FD", "VASK.LOG"})
    paths.push_back({fd + "\\" + name});
  const std::string netmail = NamedFolder(root, counts, "netmail");
  paths.push_back({netmail, DirectoryPathLimit});
  paths.push_back({netmail + "\\" + MessageName(counts.Messages + 1)});
  const std::string file = counts.NewFiles > 0 ? NewFileName(0) : OldFileName(0);
  for (const char* folder : {"inbound", "unprot", "twit"}) paths.push_back({NamedFolder(root, counts, folder) + "\\" + file});
  return paths;
}

// A station whose paths DOS cannot hold is still made, as asked: the
// operator is told what a run would meet, and how to keep the paths short.
void WarnOfPathsTooLong(const fs::path& root, const StationCounts& counts) {
  const std::vector<ComposedPath> paths = PathsOfARun(root, counts);
  const ComposedPath* longest = nullptr;
  std::size_t over = 0;
  for (const ComposedPath& path : paths)
    if (path.Path.size() > path.Limit && path.Path.size() - path.Limit > over) {
      over = path.Path.size() - path.Limit;
      longest = &path;
    }
  if (!longest) return;
  const std::string folder = root.string();
  std::fprintf(stderr,
               "vask-station: station: warning: %s is too deep for DOS paths: a run on it names %s, %zu characters "
               "long, and a DOS path holds at most %zu; VASK cannot reach it, and the run stops with runtime error "
               "003 (exit level 3, the level of an unprotected session) or leaves files as they are\n"
               "vask-station: make the station with --drive X instead, which names its folders as DOS paths on drive "
               "X: (X:\\INBOUND\\ ...) and keeps them short, or in a folder of at most %zu characters\n",
               folder.c_str(), longest->Path.c_str(), longest->Path.size(), longest->Limit, folder.size() - over);
}

// ---- The folder named for a station

// What the folder named for a station holds at its top, read in one pass.
struct StationFolder {
  bool Exists = false;
  bool IsFolder = false;
  // It holds an entry named as the marker, of whatever kind.
  bool Marked = false;
  // Every entry but the marker, by name.
  std::vector<std::string> Entries;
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
    std::string name = entry->path().filename().string();
    if (name == StationMarkerName)
      folder.Marked = true;
    else
      folder.Entries.push_back(name);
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
std::string SomeNames(std::vector<std::string> names) {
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

// ---- A station made before

bool IsNamed(std::string_view name, std::string_view expected) {
  if (name.size() != expected.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != std::toupper(static_cast<unsigned char>(expected[i])))
      return false;
  return true;
}

// What the marker lists.
struct MadeList {
  std::set<std::string> Entries;
  // The made inbound files' names by the part before the dot, for the
  // names the mover gives a file whose name is taken.
  std::map<std::string, std::vector<std::string>, std::less<>> InboundNames;
  std::string Inbound;  // the inbound folder's name as listed
};

// False when the text holds no list: a marker of an older vask-station.
bool ReadMadeList(std::string_view text, MadeList& list) {
  bool listing = false;
  while (!text.empty()) {
    std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!listing) {
      listing = line == StationListHeading;
    } else if (!line.empty()) {
      list.Entries.emplace(line);
      if (line.back() == '/' && IsNamed(line.substr(0, line.size() - 1), "inbound"))
        list.Inbound = line.substr(0, line.size() - 1);
    }
  }
  for (const std::string& entry : list.Entries)
    if (!list.Inbound.empty() && entry.size() > list.Inbound.size() + 1 &&
        entry.compare(0, list.Inbound.size() + 1, list.Inbound + "/") == 0) {
      std::string name = entry.substr(list.Inbound.size() + 1);
      list.InboundNames[name.substr(0, name.find('.'))].push_back(name);
    }
  return listing;
}

// A made inbound file, under its own name or one the mover gives it where
// that name is taken: a run moves it to unprot or twit, a release back.
bool IsMadeInboundName(const MadeList& list, const std::string& name) {
  if (list.Entries.count(list.Inbound + "/" + name)) return true;
  auto made = list.InboundNames.find(std::string_view(name).substr(0, name.find('.')));
  if (made == list.InboundNames.end()) return false;
  for (std::string candidate : made->second)
    for (int i = 0; i < MostCollisionCandidates; ++i)
      if ((candidate = NextCollisionName(candidate)) == name) return true;
  return false;
}

bool IsMessageName(std::string_view name) {
  std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || !IsNamed(name.substr(dot), ".MSG")) return false;
  return std::all_of(name.begin(), name.begin() + static_cast<long>(dot), [](char c) { return c >= '0' && c <= '9'; });
}

// A notice is from VASK: its sender field names it.
bool IsVaskNotice(const fs::path& path) {
  std::string from, reason;
  return ReadPlainFile(path.string(), 36, from, reason) && from.rfind("VASK ", 0) == 0;
}

// Whether a run of VASK made the file at relative path of what the tool
// made: VASK.LOG in fd, a notice in netmail, a made inbound file in
// inbound, unprot or twit.
bool IsMadeByARun(const fs::path& root, const MadeList& list, const std::string& path) {
  std::size_t slash = path.find('/');
  if (slash == std::string::npos || path.find('/', slash + 1) != std::string::npos) return false;
  const std::string folder = path.substr(0, slash), name = path.substr(slash + 1);
  if (!list.Entries.count(folder + "/")) return false;
  if (IsNamed(folder, "fd")) return IsNamed(name, "VASK.LOG");
  if (IsNamed(folder, "netmail")) return IsMessageName(name) && IsVaskNotice(root / path);
  return (IsNamed(folder, "inbound") || IsNamed(folder, "unprot") || IsNamed(folder, "twit")) &&
         IsMadeInboundName(list, name);
}

std::string KindText(const HostEntry& facts) {
  switch (facts.Kind) {
    case HostEntryKind::File: return facts.Links == 1 ? "a file" : "a file with " + std::to_string(facts.Links) + " links";
    case HostEntryKind::Folder: return "a folder";
    case HostEntryKind::Link: return "a link";
    default: return "a special file";
  }
}

// The marker as read: its list, or why it gives none to make the station
// anew by.
struct MarkerReading {
  std::string Problem;
  // It is a plain file that lists nothing: an older vask-station's.
  bool Unlisted = false;
};

MarkerReading ReadMarker(const fs::path& root, const HostEntry& top, MadeList& list) {
  const std::string path = (root / StationMarkerName).string();
  const std::string marker = std::string("its ") + StationMarkerName;
  HostEntry facts;
  std::string text, reason;
  if (!ReadHostEntry(path, facts, reason)) return {marker + " cannot be read (" + reason + ")"};
  if (facts.Kind != HostEntryKind::File || facts.Links != 1)
    return {marker + " is " + KindText(facts) + ", not the file vask-station writes"};
  if (facts.Volume != top.Volume || facts.Mount != top.Mount) return {marker + " lies on another file system"};
  if (!ReadPlainFile(path, std::string::npos, text, reason)) return {marker + " cannot be read (" + reason + ")"};
  if (!ReadMadeList(text, list))
    return {marker + " lists nothing that vask-station made (an older vask-station wrote it, or none at all)", true};
  return {};
}

// What making the station anew found in it.
struct MadeStationReading {
  // What goes: the files (listed, or made of them by a run), then the
  // listed folders, each found after the folder that holds it.
  std::vector<std::string> Files, Folders;
  // What keeps it from being made anew.
  std::vector<std::string> NotMade, NotAsMade, Elsewhere;
};

// Reads the station's folders that the marker lists, and never more: a
// folder that is a link, is not listed or lies on another file system is
// not entered.
bool ReadMadeStation(const fs::path& root, const HostEntry& top, const MadeList& list, MadeStationReading& reading) {
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    const std::string folder = pending.back();
    pending.pop_back();
    std::error_code error;
    for (fs::directory_iterator entry(folder.empty() ? root : root / folder, error), end; !error && entry != end;
         entry.increment(error)) {
      const std::string name = entry->path().filename().string();
      const std::string path = folder.empty() ? name : folder + "/" + name;
      if (path == StationMarkerName) continue;
      HostEntry facts;
      std::string reason;
      if (!ReadHostEntry(entry->path().string(), facts, reason)) {
        std::fprintf(stderr, "vask-station: station: cannot read %s: %s\n", entry->path().string().c_str(),
                     reason.c_str());
        return false;
      }
      if (facts.Kind == HostEntryKind::Missing) continue;
      if (facts.Volume != top.Volume || facts.Mount != top.Mount) {
        reading.Elsewhere.push_back(path);
      } else if (list.Entries.count(path + "/")) {
        if (facts.Kind == HostEntryKind::Folder) {
          reading.Folders.push_back(path);
          pending.push_back(path);
        } else {
          reading.NotAsMade.push_back(path + ", " + KindText(facts) + " where a folder was made");
        }
      } else if (!list.Entries.count(path) && !(facts.Kind == HostEntryKind::File && IsMadeByARun(root, list, path))) {
        reading.NotMade.push_back(path);
      } else if (facts.Kind != HostEntryKind::File) {
        reading.NotAsMade.push_back(path + ", " + KindText(facts) + " where a file was made");
      } else if (facts.Links != 1) {
        reading.NotAsMade.push_back(path + ", " + KindText(facts));
      } else {
        reading.Files.push_back(path);
      }
    }
    if (error) {
      std::fprintf(stderr, "vask-station: station: cannot read %s: %s\n", (root / folder).string().c_str(),
                   error.message().c_str());
      return false;
    }
  }
  return true;
}

int RefuseMadeStation(const std::string& dir, const MadeStationReading& reading) {
  std::vector<std::string> why;
  if (!reading.Elsewhere.empty())
    why.push_back("reaches into another file system (" + SomeNames(reading.Elsewhere) + ", mounted there)");
  if (!reading.NotAsMade.empty())
    why.push_back("holds what is not as vask-station made it (" + SomeNames(reading.NotAsMade) + ")");
  if (!reading.NotMade.empty()) why.push_back("holds what vask-station did not make (" + SomeNames(reading.NotMade) + ")");
  std::string text;
  for (std::size_t i = 0; i < why.size(); ++i) text += (i == 0 ? "" : i + 1 < why.size() ? ", " : ", and ") + why[i];
  std::vector<std::string> remedies;
  if (!reading.Elsewhere.empty()) remedies.push_back("unmount what is mounted in it");
  if (!reading.NotMade.empty()) remedies.push_back("move out what vask-station did not make");
  if (!reading.NotAsMade.empty()) remedies.push_back("put back what it made");
  std::string instead;
  for (std::size_t i = 0; i < remedies.size(); ++i) instead += (i == 0 ? "" : " and ") + remedies[i];
  return RefuseStationFolder(dir, text,
                             instead + ", or name a folder that does not exist yet (it is made) or is empty");
}

// Files first, then the folders, each after what it holds: a folder that
// is not empty by then stays, and the making fails.
bool RemoveMadeStation(const fs::path& root, const MadeStationReading& reading, const std::string& dir) {
  std::vector<std::string> paths = reading.Files;
  paths.insert(paths.end(), reading.Folders.rbegin(), reading.Folders.rend());
  for (const std::string& path : paths) {
    std::error_code error;
    if (!fs::remove(root / path, error) && error) {
      std::fprintf(stderr, "vask-station: station: cannot make %s anew: cannot remove %s: %s\n", dir.c_str(),
                   path.c_str(), error.message().c_str());
      return false;
    }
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
  fs::path root = fs::absolute(dir, error);
  if (!error) root = fs::weakly_canonical(root, error);
  if (error) {
    std::fprintf(stderr, "vask-station: station: cannot read %s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  // SETUP.FD holds the folders' paths; on a drive they are short.
  if (std::string problem = SetupFieldsProblem(StationSetup(root, counts)); !problem.empty())
    return RefuseStationFolder(dir, "lies too deep for SETUP.FD (" + problem + ")",
                               "make the station with --drive X, which names its folders by short DOS paths, or "
                               "name a shorter folder");
  if (replacing) {
    HostEntry top;
    MadeList list;
    MadeStationReading reading;
    std::string reason;
    if (!ReadHostEntry(root.string(), top, reason)) {
      std::fprintf(stderr, "vask-station: station: cannot read %s: %s\n", dir.c_str(), reason.c_str());
      return 1;
    }
    if (MarkerReading marker = ReadMarker(root, top, list); !marker.Problem.empty())
      return RefuseStationFolder(dir, "is no station to make anew: " + marker.Problem,
                                 marker.Unlisted ? "if it is a station you no longer need, remove the folder yourself "
                                                   "and name it again; or name a folder that does not exist yet (it "
                                                   "is made) or is empty"
                                                 : OtherFolder());
    if (!ReadMadeStation(root, top, list, reading)) return 1;
    if (!reading.Elsewhere.empty() || !reading.NotAsMade.empty() || !reading.NotMade.empty())
      return RefuseMadeStation(dir, reading);
    // The marker stays until the end: a station removed only in part is
    // still known as one, by what it lists.
    if (!RemoveMadeStation(root, reading, dir)) return 1;
  } else if (!folder.Exists) {
    fs::create_directories(dir, error);
  }
  root = error ? fs::path() : fs::canonical(dir, error);
  if (error) {
    std::fprintf(stderr, "vask-station: station: cannot make %s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  // The marker lists everything before anything is written: a station
  // made only in part is still made anew in full.
  if (!RewritePlainFile((root / StationMarkerName).string(), StationMarkerBytes(counts)) ||
      !ForEachMadeEntry(counts, [&](const MadeEntry& entry) { return WriteMadeEntry(root, counts, entry); }))
    return 1;
  std::printf("Made the station %s: %s\n", root.string().c_str(), RunRecipe(root.string(), counts.Drive).c_str());
  std::fflush(stdout);
  WarnOfPathsTooLong(root, counts);
  return 0;
}
