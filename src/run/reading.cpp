#include "run/reading.h"

#include <algorithm>
#include <utility>

namespace {

// Takes the lock on an entry every run can open, waiting while another
// run holds it for what is left of the reading's one wait.
DosError TakeLock(const std::string& path, StationLock lock, bool directory, const ReadingWay& way,
                  unsigned& waitLeft) {
  unsigned none = 0;
  DosError error = LockEntry(path, directory, none);
  if (error.Code != DosLockViolation) return error;
  if (way.OnWait) way.OnWait(lock, path);
  return LockEntry(path, directory, waitLeft);
}

// The lock is taken as the way says: a reading that takes no lock asks
// whether another run holds it, which opens the entry as the lock does
// and meets what a run's lock would meet.
DosError LockOrAsk(const std::string& path, StationLock lock, bool directory, const ReadingWay& way, unsigned& waitLeft,
                   bool& held) {
  if (way.TakesLocks) return TakeLock(path, lock, directory, way, waitLeft);
  return IsEntryLocked(path, directory, held);
}

DosError HeldThroughout(DosError error, StationLock lock) {
  std::string minutes = std::to_string(StationLockWaitSeconds / 60);
  error.Words = lock == StationLock::Station
                    ? "another run on this station held it throughout the wait (at most " + minutes + " minutes)"
                    : "a run on another station that shares it held it throughout the wait (at most " + minutes +
                          " minutes for both locks)";
  return error;
}

// Two runs at once on one station, or on two stations that share an
// inbound directory, would clear each other's files. The locks are on
// what every run can open, whatever the permissions of the folders around
// it: SETUP.FD before it is read, then the inbound directory it names,
// always in this order, so that no two runs wait for each other. A
// SETUP.FD that cannot be opened stops the run as its reading would.
Stop LockStation(StationReading& reading, const ReadingWay& way, unsigned& waitLeft) {
  const MailerFiles& files = reading.Files;
  DosError error = LockOrAsk(files.Setup, StationLock::Station, false, way, waitLeft, reading.StationHeld);
  if (error.Code == DosLockViolation) {
    const std::string& mailerDir = files.MailerDir.Text;
    return StopAt(HeldThroughout(std::move(error), StationLock::Station), Location::RunLock,
                  mailerDir.empty() ? "\\" : mailerDir);
  }
  int code = error.Code;
  bool unopened =
      code == DosFileNotFound || code == DosPathNotFound || code == DosAccessDenied || code == DosTooManyOpenFiles;
  return StopAt(std::move(error), unopened ? Location::SetupOpen : Location::RunLock, files.Setup);
}

// A missing inbound directory holds nothing to lose, and the run finds
// nothing in it; one that cannot be opened to be read is one whose files
// the run cannot see.
Stop LockInboundDirectory(StationReading& reading, const ReadingWay& way, unsigned& waitLeft) {
  const std::string& inbound = reading.Setup.InboundDir.Text;
  if (inbound.empty()) return {};
  DosError error = LockOrAsk(inbound, StationLock::Inbound, true, way, waitLeft, reading.InboundHeld);
  if (error.Code == DosFileNotFound || error.Code == DosPathNotFound) return {};
  if (error.Code == DosLockViolation) error = HeldThroughout(std::move(error), StationLock::Inbound);
  return StopAt(std::move(error), Location::InboundLock, inbound);
}

}  // namespace

Stop ReadStation(std::string_view fd, const ReadingWay& way, StationReading& reading) {
  reading = StationReading{};
  if (!FindMailerFiles(fd, reading.Files)) return EarlyStop(StopKind::NoMailerDir);
  reading.Done = ReadingStep::MailerFiles;
  if (way.Until == ReadingStep::MailerFiles) return {};
  // One wait for both locks: a run that waited for this station's lock
  // waits for the inbound directory's only for what is left of it.
  unsigned waitLeft = StationLockWaitSeconds * 1000;
  if (Stop stop = LockStation(reading, way, waitLeft)) {
    reading.SetupOpened = OpeningOf(stop, Location::SetupOpen);
    return stop;
  }
  Stop setup = ReadSetupFile(reading.Files.Setup, way.Access, reading.Setup);
  reading.SetupOpened = OpeningOf(setup, Location::SetupOpen);
  if (setup) return setup;
  reading.Done = ReadingStep::Setup;
  if (Stop stop = LockInboundDirectory(reading, way, waitLeft)) return stop;
  if (way.Until == ReadingStep::Setup) return {};
  Stop config = ReadConfigFile(reading.Files.Config, reading.Setup.OwnAddress, reading.Config, &reading.TwitLines);
  reading.ConfigOpened = OpeningOf(config, Location::ConfigConsole);
  if (config) return config;
  reading.Done = ReadingStep::Config;
  if (way.Until == ReadingStep::Config) return {};
  // Every run finds the next message number, and so tests that the
  // netmail directory can be entered.
  if (Stop stop = ScanNetmailDirectory(reading.Setup.NetmailDir, reading.Netmail)) return stop;
  reading.Done = ReadingStep::Netmail;
  if (way.Until == ReadingStep::Netmail) return {};
  Stop inbound = ReadHistoryFile(reading.Files.InboundHistory, way.Access, reading.InboundLast);
  reading.InboundHistoryOpened = OpeningOf(inbound, Location::HistoryOpen);
  if (inbound) return inbound;
  Stop outbound = ReadHistoryFile(reading.Files.OutboundHistory, way.Access, reading.OutboundLast);
  reading.OutboundHistoryOpened = OpeningOf(outbound, Location::HistoryOpen);
  if (outbound) return outbound;
  reading.Done = ReadingStep::Sessions;
  return {};
}

namespace {

// The most a hook hands over: the facts of a session of many thousand
// files take a few megabytes.
constexpr std::size_t MostFactBytes = 64 * 1024 * 1024;

// The folder a file lies in, as its path names it.
std::string FolderOf(const std::string& path) {
  std::string_view name = LastNameOf(path);
  std::string folder = path.substr(0, path.size() - name.size());
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The folder texts the reading keeps are of at most 255 bytes, as a
// station's are: one longer is refused, never cut into another folder.
DosError CheckFolderText(const char* record, const std::string& folder) {
  if (folder.size() <= BoundedCapacity) return {};
  return DosError{DosInvalidData, std::string("the record ") + record + " names a folder of " +
                                      std::to_string(folder.size()) + " bytes, longer than VASK takes (255)"};
}

// The locks of a binkd station: VASK.CFG's folder, which every run on it
// takes, then every folder that holds a file binkd files, in one order
// (binkd's two inbound folders and the folders of the session's files, as
// a node's own inbox may lie elsewhere), so that runs of two sessions that
// end together take turns and no two wait for each other.
Stop LockBinkdStation(StationReading& reading, const ReadingWay& way) {
  const BinkdSession& session = reading.Binkd;
  unsigned waitLeft = StationLockWaitSeconds * 1000;
  DosError error = LockOrAsk(session.VaskDir, StationLock::Station, true, way, waitLeft, reading.StationHeld);
  if (error.Code == DosLockViolation)
    return StopAt(HeldThroughout(std::move(error), StationLock::Station), Location::RunLock, session.VaskDir);
  // A folder that is not there holds no VASK.CFG: its reading stops the
  // run with level 98, and no run has anything of this station to lose.
  if (error.Code != DosFileNotFound && error.Code != DosPathNotFound)
    if (Stop stop = StopAt(std::move(error), Location::RunLock, session.VaskDir)) return stop;
  std::vector<std::string> folders{session.InboundDir, session.NonsecureInboundDir};
  for (const std::string& file : session.Files) folders.push_back(FolderOf(file));
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const std::string& folder : folders) {
    DosError locked = LockOrAsk(folder, StationLock::Inbound, true, way, waitLeft, reading.InboundHeld);
    if (locked.Code == DosFileNotFound || locked.Code == DosPathNotFound) continue;
    if (locked.Code == DosLockViolation) locked = HeldThroughout(std::move(locked), StationLock::Inbound);
    if (Stop stop = StopAt(std::move(locked), Location::InboundLock, folder)) return stop;
  }
  return {};
}

}  // namespace

Stop ReadBinkdStation(const ReadingWay& way, StationReading& reading) {
  reading = StationReading{};
  reading.FromBinkd = true;
  const std::string facts = "the session's facts on standard input";
  std::string bytes;
  if (Stop stop = StopAt(ReadStandardInput(bytes, MostFactBytes), Location::BinkdFacts, facts)) return stop;
  BinkdSession& session = reading.Binkd;
  std::string fault;
  if (!ReadBinkdSession(bytes, session, fault))
    return StopAt(DosError{DosInvalidData, fault}, Location::BinkdFacts, facts);
  for (auto [record, folder] : {std::pair{"dir", &session.VaskDir}, std::pair{"netmail", &session.NetmailDir}})
    if (Stop stop = StopAt(CheckFolderText(record, *folder), Location::BinkdFacts, facts)) return stop;
  if (!FindMailerFiles(session.VaskDir, reading.Files)) return EarlyStop(StopKind::NoMailerDir);
  reading.Done = ReadingStep::MailerFiles;
  if (Stop stop = LockBinkdStation(reading, way)) return stop;
  MailerSetup& setup = reading.Setup;
  setup.NetmailDir = MakeBounded(session.NetmailDir);
  setup.InboundDir = MakeBounded(session.InboundDir);
  setup.OwnAddress = session.OwnAddresses.front();
  setup.SysopName = MakeBounded(session.SysopName);
  reading.Done = ReadingStep::Setup;
  Stop config = ReadConfigFile(reading.Files.Config, setup.OwnAddress, reading.Config, &reading.TwitLines);
  reading.ConfigOpened = OpeningOf(config, Location::ConfigConsole);
  if (config) return config;
  reading.Done = ReadingStep::Config;
  if (Stop stop = ScanNetmailDirectory(setup.NetmailDir, reading.Netmail)) return stop;
  reading.Done = ReadingStep::Netmail;
  // The session as a history record would give it: its first address, and
  // what it received (a count past what a signed 32-bit field holds is
  // kept at the largest it holds, never read as too little).
  reading.InboundLast.Remote = session.RemoteAddresses.front();
  reading.InboundLast.BytesReceived =
      static_cast<int32_t>(std::min<uint64_t>(session.BytesReceived, uint64_t{INT32_MAX}));
  reading.Done = ReadingStep::Sessions;
  return {};
}
