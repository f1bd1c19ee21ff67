#include "station/station_maker.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "station/writer.h"

namespace {

namespace fs = std::filesystem;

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

// How SETUP.FD and VASK.CFG name a folder of the station: by its absolute
// host path, or as a DOS path on the drive mapped to the station.
std::string NamedFolder(const fs::path& root, const StationCounts& counts, std::string_view name) {
  std::string folder = FolderName(counts, name);
  return counts.Drive ? std::string(1, counts.Drive) + ":\\" + folder : (root / folder).string();
}

SetupFields StationSetup(const fs::path& root, const StationCounts& counts) {
  // The mailer stores every directory with its closing separator.
  const std::string separator = counts.Drive ? "\\" : std::string(1, static_cast<char>(fs::path::preferred_separator));
  return SetupFields{NamedFolder(root, counts, "netmail") + separator, NamedFolder(root, counts, "inbound") + separator,
                     NodeAddress{2, 345, 6, 0}, "Joe Sysop"};
}

const NodeAddress RemoteSystem{2, 345, 67, 0};

std::vector<std::string> StationConfigLines(const fs::path& root, const StationCounts& counts) {
  std::vector<std::string> config = {NamedFolder(root, counts, "unprot"), NamedFolder(root, counts, "twit")};
  for (long i = 0; i < counts.Twits; ++i)
    config.push_back("3:" + std::to_string(100 + i % 500) + "/" + std::to_string(i));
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
    uint16_t hour = static_cast<uint16_t>(!last                                        ? 8
                                          : !outbound                                  ? 9
                                          : counts.Outcome == StationOutcome::Outbound ? 10
                                                                                       : 8);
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

std::string_view Text(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// Writes the station into root, a folder just made: every folder and file
// made new, so that nothing is written over or through a link.
bool WriteStation(const fs::path& root, const StationCounts& counts, const std::string& who) {
  auto made = [&who](const std::string& path, bool written, const std::string& reason) {
    if (!written) std::fprintf(stderr, "%s: cannot make %s: %s\n", who.c_str(), path.c_str(), reason.c_str());
    return written;
  };
  auto folder = [&](std::string_view name) {
    const std::string path = (root / FolderName(counts, name)).string();
    std::error_code error;
    bool created = fs::create_directory(path, error);
    return made(path, created, error ? error.message() : "it exists already");
  };
  auto file = [&](const std::string& path, std::string_view bytes) {
    std::string reason;
    return made(path, WriteNewFile(path, bytes, reason), reason);
  };
  for (const char* name : {"fd", "netmail", "inbound", "unprot", "twit"})
    if (!folder(name)) return false;
  const fs::path fd = root / FolderName(counts, "fd"), netmail = root / FolderName(counts, "netmail"),
                 inbound = root / FolderName(counts, "inbound");
  if (!file((fd / "SETUP.FD").string(), Text(SetupFileBytes(StationSetup(root, counts)))) ||
      !file((fd / "VASK.CFG").string(), DosTextLines(StationConfigLines(root, counts))) ||
      !file((fd / "INBOUND.HIS").string(), Text(StationHistory(counts, false))) ||
      !file((fd / "OUTBOUND.HIS").string(), Text(StationHistory(counts, true))) ||
      !file((fd / "PASSWORD.FD").string(), Text(StationPasswords(counts))))
    return false;
  for (long i = 1; i <= counts.Messages; ++i)
    if (!file((netmail / MessageName(i)).string(), "stored message")) return false;
  for (long i = 0; i < counts.OldFiles; ++i) {
    const std::string path = (inbound / OldFileName(i)).string();
    if (!file(path, "old mail") || !StoreClearedAttributes(path)) return false;
  }
  for (long i = 0; i < counts.NewFiles; ++i)
    if (!file((inbound / NewFileName(i)).string(), "new mail")) return false;
  return true;
}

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
  for (const char* folder : {"inbound", "unprot", "twit"})
    paths.push_back({NamedFolder(root, counts, folder) + "\\" + file});
  return paths;
}

// The program's name alone, for the second line of a message.
std::string ProgramOf(const std::string& who) { return who.substr(0, who.find(':')); }

// A station whose paths DOS cannot hold is still made, as asked: the
// operator is told what a run would meet, and how to keep the paths short.
void WarnOfPathsTooLong(const fs::path& root, const StationCounts& counts, const std::string& who) {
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
               "%s: warning: %s is too deep for DOS paths: a run on it names %s, %zu characters long, and a DOS path "
               "holds at most %zu; VASK cannot reach it, and the run stops with runtime error 003 (exit level 3, the "
               "level of an unprotected session) or leaves files as they are\n"
               "%s: make the station with --drive X instead, which names its folders as DOS paths on drive X: "
               "(X:\\INBOUND\\ ...) and keeps them short, or in a folder of at most %zu characters\n",
               who.c_str(), folder.c_str(), longest->Path.c_str(), longest->Path.size(), longest->Limit,
               ProgramOf(who).c_str(), folder.size() - over);
}

// The station is made only where nothing is there: says why not, and
// what to do instead.
int Refuse(const std::string& who, const std::string& dir, const std::string& why, const std::string& instead) {
  std::fprintf(stderr, "%s: %s %s; nothing was made\n%s: %s\n", who.c_str(), dir.c_str(), why.c_str(),
               ProgramOf(who).c_str(), instead.c_str());
  return 2;
}

}  // namespace

std::string TakeStationOption(const std::string& option, const std::string& value, StationCounts& counts) {
  if (option == "--drive") {
    if (value.size() != 1 || !std::isalpha(static_cast<unsigned char>(value[0])))
      return "--drive wants a drive letter: " + value;
    counts.Drive = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
    return "";
  }
  const std::pair<const char*, StationOutcome> outcomes[] = {{"unprotected", StationOutcome::Unprotected},
                                                             {"protected", StationOutcome::Protected},
                                                             {"twit", StationOutcome::Twit},
                                                             {"outbound", StationOutcome::Outbound}};
  for (const auto& [name, outcome] : outcomes)
    if (value == name) {
      counts.Outcome = outcome;
      return "";
    }
  return "not an outcome (unprotected, protected, twit, outbound): " + value;
}

int MakeStation(const std::string& dir, const StationCounts& counts, const std::string& who) {
  const std::string elsewhere = "name a folder that does not exist yet (it is made)";
  std::error_code error;
  if (fs::symlink_status(dir, error).type() != fs::file_type::not_found)
    return error ? Refuse(who, dir, "cannot be read (" + error.message() + ")", elsewhere)
                 : Refuse(who, dir, "exists already", elsewhere + "; to make this one again, remove it first");
  fs::path root = fs::absolute(dir, error);
  if (!error) root = fs::weakly_canonical(root, error);
  if (error) return Refuse(who, dir, "cannot be read (" + error.message() + ")", elsewhere);
  // SETUP.FD holds the folders' paths; on a drive they are short.
  if (std::string problem = SetupFieldsProblem(StationSetup(root, counts)); !problem.empty())
    return Refuse(who, dir, "lies too deep for SETUP.FD (" + problem + ")",
                  "make the station with --drive X, which names its folders by short DOS paths, or name a shorter "
                  "folder");
  // The folder itself is made here, and only a folder made here is
  // written in: one that appeared meanwhile is refused too.
  fs::create_directories(root.parent_path(), error);
  bool created = !error && fs::create_directory(root, error);
  if (!created && (!error || error == std::errc::file_exists)) return Refuse(who, dir, "exists already", elsewhere);
  if (!created) {
    std::fprintf(stderr, "%s: cannot make %s: %s\n", who.c_str(), dir.c_str(), error.message().c_str());
    return 1;
  }
  if (!WriteStation(root, counts, who)) return 1;
  std::printf("Made the station %s: %s\n", root.string().c_str(), RunRecipe(root.string(), counts.Drive).c_str());
  std::fflush(stdout);
  WarnOfPathsTooLong(root, counts, who);
  return 0;
}
