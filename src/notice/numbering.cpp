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

int32_t FindNextMsgNumber(const BoundedString& netmailDir) {
  // Kept whole, not as a 255-character text, so that any current directory
  // is put back exactly.
  std::string savedCurrent = CurrentDirectory(0);
  std::string savedNetmailDrive;
  if (netmailDir.Text.find(':') != std::string::npos)
    savedNetmailDrive = CurrentDirectory(DriveNumberOf(netmailDir.Text[0]));
  if (ChangeDirectory(netmailDir.Text) != 0) {
    ConsoleLine("Can't change to " + netmailDir.Text + " check name !", Location::NumberingConsole);
    ExitProgram(99);
  }
  int16_t highest = 0;
  SearchRec search;
  for (SearchFirst("*.Msg", AttrArchive, search); search.SearchStatus == 0; SearchNext(search)) {
    int16_t number = MessageNumberOf(search.Found.Name);
    if (number > highest) highest = number;
  }
  if (!savedNetmailDrive.empty())
    StopOnError(ChangeDirectory(savedNetmailDrive), Location::NumberingRestoreNetmailDrive);
  StopOnError(ChangeDirectory(savedCurrent), Location::NumberingRestoreCurrent);
  return int32_t{highest} + 1;
}
