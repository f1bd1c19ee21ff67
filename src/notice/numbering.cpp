#include "notice/numbering.h"

#include <string>

#include "platform/dos.h"
#include "report/console.h"
#include "shared/number_text.h"

namespace {

int DriveNumberOf(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 1;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  return 0;
}

}  // namespace

int16_t MessageNumberOf(std::string_view name) {
  std::string_view text = name.substr(0, name.find('.')).substr(0, 5);
  NumberResult number = TextToNumber(text);
  if (number.Failed) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(number.Value));
}

NetmailScan ScanNetmailDirectory(const BoundedString& netmailDir, int32_t& next, int& code, Location& where) {
  // Kept whole, not as a 255-character text, so that any current directory
  // is put back exactly.
  std::string savedCurrent = CurrentDirectory(0);
  std::string savedNetmailDrive;
  if (netmailDir.Text.find(':') != std::string::npos)
    savedNetmailDrive = CurrentDirectory(DriveNumberOf(netmailDir.Text[0]));
  if (ChangeDirectory(netmailDir.Text) != 0) return NetmailScan::NotEntered;
  int16_t highest = 0;
  SearchRec search;
  // Only the names count: no entry's facts beyond its mask are read.
  for (SearchFirst("*.Msg", AttrArchive, search, SearchDetail::Names); search.SearchStatus == 0; SearchNext(search)) {
    int16_t number = MessageNumberOf(search.Found.Name);
    if (number > highest) highest = number;
  }
  next = int32_t{highest} + 1;
  where = Location::NumberingRestoreNetmailDrive;
  if (!savedNetmailDrive.empty() && (code = ChangeDirectory(savedNetmailDrive)) != 0) return NetmailScan::RestoreFailed;
  where = Location::NumberingRestoreCurrent;
  if ((code = ChangeDirectory(savedCurrent)) != 0) return NetmailScan::RestoreFailed;
  return NetmailScan::Found;
}

int32_t FindNextMsgNumber(const BoundedString& netmailDir) {
  int32_t next = 1;
  int code = 0;
  Location where = Location::NumberingRestoreCurrent;
  switch (ScanNetmailDirectory(netmailDir, next, code, where)) {
    case NetmailScan::NotEntered:
      ConsoleLine("Can't change to " + netmailDir.Text + " check name !", Location::NumberingConsole);
      ExitProgram(99);
    case NetmailScan::RestoreFailed:
      FatalStop(code, where);
    case NetmailScan::Found:
      break;
  }
  return next;
}
