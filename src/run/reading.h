// The reading of a station: what a run reads of the mailer's files and of
// its own before it decides anything, in the run's order, by the one
// procedure that the run, vask-station check and vask-station release
// share, so that none of them can read the station otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "config/mailer_files.h"
#include "config/mailer_setup.h"
#include "notice/numbering.h"
#include "platform/files.h"
#include "report/stop.h"
#include "session/binkd_session.h"
#include "session/history.h"

// How long a run waits for other runs to end, for all its locks together.
inline constexpr unsigned StationLockWaitSeconds = 300;

// The locks a reading takes: the station's own, on SETUP.FD, which runs on
// this station take; and the inbound directory's, which runs of every
// station whose SETUP.FD names it take.
enum class StationLock : uint8_t { Station, Inbound };

// The steps of a reading, in the run's order.
enum class ReadingStep : uint8_t { Nothing, MailerFiles, Setup, Config, Netmail, Sessions };

// How a reading reads. A run opens the mailer's files as DOS programs
// open them and takes the station's locks; the check foresees the run's
// opens without writing and holds no lock, only asks whether a run holds
// one; the release reads what it needs under the locks.
struct ReadingWay {
  ReadAccess Access = ReadAccess::AsTheRun;
  bool TakesLocks = true;
  ReadingStep Until = ReadingStep::Sessions;
  // Told when another process holds a lock and the reading begins to wait
  // for it, with the path locked (SETUP.FD, or the inbound directory as
  // SETUP.FD names it).
  void (*OnWait)(StationLock lock, const std::string& path) = nullptr;
};

struct StationReading {
  MailerFiles Files;
  MailerSetup Setup;
  VaskConfig Config;
  // What became of each line after VASK.CFG's two directory lines.
  std::vector<TwitLine> TwitLines;
  NetmailScan Netmail;
  HistoryRecord InboundLast, OutboundLast;
  // How each mailer file opened as the reading came to it.
  FileOpening SetupOpened, ConfigOpened, InboundHistoryOpened, OutboundHistoryOpened;
  // A session of binkd (vask --binkd): its facts, as VASK's hook handed
  // them over, in place of SETUP.FD and the history files. Files holds
  // VASK.CFG and VASK.LOG in the folder the hook names; Setup the netmail
  // folder, binkd's inbound folder, the first own address and the
  // operator; InboundLast the remote's first address and the bytes.
  bool FromBinkd = false;
  BinkdSession Binkd;
  // For a reading that takes no lock: whether another run holds the
  // station's lock (on SETUP.FD), and that of its inbound directory.
  bool StationHeld = false;
  bool InboundHeld = false;
  // The last step completed: a stop came in the step after it.
  ReadingStep Done = ReadingStep::Nothing;
};

// Reads the station that fd names, step by step up to way.Until: the first
// stop, if any (the early stops of levels 0, 98 and 99 among them).
Stop ReadStation(std::string_view fd, const ReadingWay& way, StationReading& reading);

// The second source of a reading: the session binkd's hook hands over,
// read from standard input (the layer takes host paths then). It takes
// the locks of VASK.CFG's folder and of every folder that holds a file of
// the session, then reads VASK.CFG and scans the netmail folder, as a
// station's reading does: the first stop, if any (98 and 99 among them).
Stop ReadBinkdStation(const ReadingWay& way, StationReading& reading);
