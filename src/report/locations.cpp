/*
 * Turns a Location into the verb, the kind of subject and the printed number that a runtime error
 * is told with. A failing step hands over its Location alone: ActionAt supplies the verb, and the
 * two predicates decide whether the subject is standard output, a directory's whole path or a
 * file's name.
 */
#include "report/locations.h"

#include <cstdio>

// A location without a case here falls to "cannot write to", which suits the console lines and the
// log and notice texts; a new step that opens or reads needs its own case.
const char* ActionAt(Location where) {
  switch (where) {
    case Location::RunLock: return "cannot lock the station";
    case Location::InboundLock: return "cannot lock the inbound directory";
    case Location::LogHeader: return "cannot open or write to";
    case Location::SetupOpen:
    case Location::HistoryOpen:
    case Location::PasswordOpen:
    case Location::NoticeAppend: return "cannot open";
    case Location::SetupNetmailDir:
    case Location::SetupInboundDir:
    case Location::SetupAddress:
    case Location::SetupSysopName:
    case Location::ConfigUnprotectedDir:
    case Location::ConfigTwitDir:
    case Location::ConfigTwitLine:
    case Location::ConfigEndTest:
    case Location::HistoryRead:
    case Location::PasswordRead: return "cannot read";
    case Location::HistoryLength:
    case Location::PasswordLength: return "cannot find the length of";
    case Location::HistorySeek: return "cannot seek in";
    case Location::SetupClose:
    case Location::ConfigClose:
    case Location::HistoryClose:
    case Location::PasswordClose:
    case Location::LogClose:
    case Location::NoticeHeaderClose:
    case Location::NoticeClose: return "cannot close";
    case Location::NoticeCreate: return "cannot create";
    case Location::BinkdPaths: return "cannot take";
    case Location::BinkdFacts: return "cannot read";
    case Location::NumberingRestoreNetmailDrive:
    case Location::NumberingRestoreCurrent: return "cannot change back to";
    default: return "cannot write to";
  }
}

// A true answer also keeps the host path out of the warning and points the operator at the
// console.
bool IsConsoleLocation(Location where) {
  switch (where) {
    case Location::RunConsole:
    case Location::RunAddress:
    case Location::SetupConsole:
    case Location::ConfigConsole:
    case Location::MoverMoving:
    case Location::MoverCouldNotMove:
    case Location::NumberingConsole: return true;
    default: return false;
  }
}

bool IsDirectoryLocation(Location where) {
  return where == Location::RunLock || where == Location::InboundLock ||
         where == Location::NumberingRestoreNetmailDrive || where == Location::NumberingRestoreCurrent;
}

std::string LocationText(Location where) {
  uint32_t value = static_cast<uint32_t>(where);
  char text[16];
  // For example, HistoryRead is 0x00050004 and gives "0005:0004"; nine characters and the
  // terminator fit the buffer.
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(value >> 16),
                static_cast<unsigned>(value & 0xFFFF));
  return text;
}
