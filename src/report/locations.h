// Where in VASK a runtime error was met, as "Runtime error NNN at
// SSSS:OOOO." shows it: the first four digits name the part of the program,
// the last four the step in it. One table, so that a location reads the
// same in the code, the tests and the README.
#pragma once

#include <cstdint>
#include <string>

enum class Location : uint32_t {
  // 0001: the run itself.
  RunConsole = 0x0001'0001,   // a console line of the run
  RunAddress = 0x0001'0002,   // the session's address on the console
  RunLock = 0x0001'0003,      // the station's lock (on SETUP.FD), held by another run too long
  InboundLock = 0x0001'0004,  // the inbound directory's lock, which runs of two stations share

  // 0002: VASK.LOG.
  LogHeader = 0x0002'0001,  // the header line (finds a failed open)
  LogStamp = 0x0002'0002,
  LogText = 0x0002'0003,
  LogLineEnd = 0x0002'0004,
  LogClose = 0x0002'0005,

  // 0003: SETUP.FD.
  SetupConsole = 0x0003'0001,  // "Can't find variable FD"
  SetupOpen = 0x0003'0002,
  SetupNetmailDir = 0x0003'0003,
  SetupInboundDir = 0x0003'0004,
  SetupAddress = 0x0003'0005,
  SetupSysopName = 0x0003'0006,
  SetupClose = 0x0003'0007,

  // 0004: VASK.CFG.
  ConfigConsole = 0x0004'0001,  // "Can't find VASK.CFG ..."
  ConfigUnprotectedDir = 0x0004'0002,
  ConfigTwitDir = 0x0004'0003,
  ConfigTwitLine = 0x0004'0004,
  ConfigEndTest = 0x0004'0005,
  ConfigClose = 0x0004'0006,

  // 0005: INBOUND.HIS and OUTBOUND.HIS.
  HistoryOpen = 0x0005'0001,
  HistoryLength = 0x0005'0002,
  HistorySeek = 0x0005'0003,
  HistoryRead = 0x0005'0004,
  HistoryClose = 0x0005'0005,

  // 0006: PASSWORD.FD.
  PasswordOpen = 0x0006'0001,
  PasswordLength = 0x0006'0002,
  PasswordRead = 0x0006'0003,
  PasswordClose = 0x0006'0004,

  // 0007: the mover's console lines.
  MoverMoving = 0x0007'0001,
  MoverCouldNotMove = 0x0007'0002,

  // 0008: the message numbering.
  NumberingConsole = 0x0008'0001,  // "Can't change to ..."
  NumberingRestoreNetmailDrive = 0x0008'0002,
  NumberingRestoreCurrent = 0x0008'0003,

  // 0009: the notice.
  NoticeCreate = 0x0009'0001,
  NoticeHeader = 0x0009'0002,
  NoticeHeaderClose = 0x0009'0003,
  NoticeAppend = 0x0009'0004,
  NoticeText = 0x0009'0005,
  NoticeClose = 0x0009'0006,

  // 000A: binkd's session (vask --binkd).
  BinkdPaths = 0x000A'0001,  // the host's own paths, which binkd names (no such paths on Windows)
  BinkdFacts = 0x000A'0002,  // the session's facts on standard input, from VASK's hook
};

// What VASK was doing where a runtime error was met, as the line on
// standard error says it: "cannot open", "cannot read", ...
const char* ActionAt(Location where);
// Whether the location is a console line: the runtime error is then one
// of standard output itself.
bool IsConsoleLocation(Location where);
// Whether the location concerns a directory as a whole, named by its
// whole path, rather than a file named by its name.
bool IsDirectoryLocation(Location where);
// "SSSS:OOOO".
std::string LocationText(Location where);
