#include "run/reading.h"

namespace {

// Takes the lock on an entry every run can open, waiting while another
// run holds it.
DosError TakeLock(const std::string& path, bool directory, const ReadingWay& way, bool& waited) {
  DosError error = LockEntry(path, directory, 0);
  if (error.Code != DosLockViolation) return error;
  if (!waited && way.OnWait) way.OnWait();
  waited = true;
  return LockEntry(path, directory, StationLockWaitSeconds);
}

DosError HeldThroughout(DosError error) {
  error.Words = "another run on this station held it throughout the wait (at most " +
                std::to_string(StationLockWaitSeconds / 60) + " minutes)";
  return error;
}

// Two runs at once on one station, or on two stations that share an
// inbound directory, would clear each other's files. The locks are on
// what every run can open, whatever the permissions of the folders around
// it: SETUP.FD before it is read, then the inbound directory it names,
// always in this order, so that no two runs wait for each other. A
// SETUP.FD that cannot be opened stops the run as its reading would.
Stop LockStation(const StationReading& reading, const ReadingWay& way, bool& waited) {
  const MailerFiles& files = reading.Files;
  DosError error = TakeLock(files.Setup, false, way, waited);
  if (error.Code == DosLockViolation) {
    const std::string& mailerDir = files.MailerDir.Text;
    return StopAt(HeldThroughout(std::move(error)), Location::RunLock, mailerDir.empty() ? "\\" : mailerDir);
  }
  int code = error.Code;
  bool unopened = code == DosFileNotFound || code == DosPathNotFound || code == DosAccessDenied ||
                  code == DosTooManyOpenFiles;
  return StopAt(std::move(error), unopened ? Location::SetupOpen : Location::RunLock, files.Setup);
}

// A missing inbound directory holds nothing to lose, and the run finds
// nothing in it; one that cannot be opened to be read is one whose files
// the run cannot see.
// A reading that takes no lock foresees the same: it asks the lock, which
// needs the directory opened as a run opens it.
Stop LockInboundDirectory(StationReading& reading, const ReadingWay& way, bool& waited) {
  const std::string& inbound = reading.Setup.InboundDir.Text;
  if (inbound.empty()) return {};
  DosError error =
      way.TakesLocks ? TakeLock(inbound, true, way, waited) : IsEntryLocked(inbound, true, reading.InboundHeld);
  if (error.Code == DosFileNotFound || error.Code == DosPathNotFound) return {};
  if (error.Code == DosLockViolation) error = HeldThroughout(std::move(error));
  return StopAt(std::move(error), Location::InboundLock, inbound);
}

}  // namespace

Stop ReadStation(std::string_view fd, const ReadingWay& way, StationReading& reading) {
  reading = StationReading{};
  if (!FindMailerFiles(fd, reading.Files)) return EarlyStop(StopKind::NoMailerDir);
  reading.Done = ReadingStep::MailerFiles;
  if (way.Until == ReadingStep::MailerFiles) return {};
  bool waited = false;
  if (!way.TakesLocks)
    IsEntryLocked(reading.Files.Setup, false, reading.StationHeld);
  else if (Stop stop = LockStation(reading, way, waited))
    return stop;
  if (Stop stop = ReadSetupFile(reading.Files.Setup, way.Access, reading.Setup)) return stop;
  reading.Done = ReadingStep::Setup;
  if (Stop stop = LockInboundDirectory(reading, way, waited)) return stop;
  if (way.Until == ReadingStep::Setup) return {};
  if (Stop stop = ReadConfigFile(reading.Files.Config, reading.Setup.OwnAddress, reading.Config, &reading.TwitLines))
    return stop;
  reading.Done = ReadingStep::Config;
  if (way.Until == ReadingStep::Config) return {};
  // Every run finds the next message number, and so tests that the
  // netmail directory can be entered.
  if (Stop stop = ScanNetmailDirectory(reading.Setup.NetmailDir, reading.Netmail)) return stop;
  reading.Done = ReadingStep::Netmail;
  if (way.Until == ReadingStep::Netmail) return {};
  if (Stop stop = ReadHistoryFile(reading.Files.InboundHistory, way.Access, reading.InboundLast)) return stop;
  if (Stop stop = ReadHistoryFile(reading.Files.OutboundHistory, way.Access, reading.OutboundLast)) return stop;
  reading.Done = ReadingStep::Sessions;
  return {};
}
