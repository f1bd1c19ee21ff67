#include "run/reading.h"

namespace {

// Takes the lock on an entry every run can open, waiting while another
// run holds it for what is left of the reading's one wait.
DosError TakeLock(const std::string& path, StationLock lock, const ReadingWay& way, unsigned& waitLeft) {
  bool directory = lock == StationLock::Inbound;
  unsigned none = 0;
  DosError error = LockEntry(path, directory, none);
  if (error.Code != DosLockViolation) return error;
  if (way.OnWait) way.OnWait(lock, path);
  return LockEntry(path, directory, waitLeft);
}

// The lock is taken as the way says: a reading that takes no lock asks
// whether another run holds it, which opens the entry as the lock does
// and meets what a run's lock would meet.
DosError LockOrAsk(const std::string& path, StationLock lock, const ReadingWay& way, unsigned& waitLeft,
                   bool& held) {
  if (way.TakesLocks) return TakeLock(path, lock, way, waitLeft);
  return IsEntryLocked(path, lock == StationLock::Inbound, held);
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
  DosError error = LockOrAsk(files.Setup, StationLock::Station, way, waitLeft, reading.StationHeld);
  if (error.Code == DosLockViolation) {
    const std::string& mailerDir = files.MailerDir.Text;
    return StopAt(HeldThroughout(std::move(error), StationLock::Station), Location::RunLock,
                  mailerDir.empty() ? "\\" : mailerDir);
  }
  int code = error.Code;
  bool unopened = code == DosFileNotFound || code == DosPathNotFound || code == DosAccessDenied ||
                  code == DosTooManyOpenFiles;
  return StopAt(std::move(error), unopened ? Location::SetupOpen : Location::RunLock, files.Setup);
}

// A missing inbound directory holds nothing to lose, and the run finds
// nothing in it; one that cannot be opened to be read is one whose files
// the run cannot see.
Stop LockInboundDirectory(StationReading& reading, const ReadingWay& way, unsigned& waitLeft) {
  const std::string& inbound = reading.Setup.InboundDir.Text;
  if (inbound.empty()) return {};
  DosError error = LockOrAsk(inbound, StationLock::Inbound, way, waitLeft, reading.InboundHeld);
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
