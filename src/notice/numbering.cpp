#include "notice/numbering.h"

#include <string>

#include "platform/dos.h"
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

Stop ScanNetmailDirectory(const BoundedString& netmailDir, NetmailScan& scan) {
  scan = NetmailScan{};
  // Kept whole, not as a 255-character text, so that any current directory
  // is put back exactly.
  std::string savedCurrent = CurrentDirectory(0);
  // A DOS path with a colon names a drive, whose own directory changes
  // too; a host path names no drive.
  std::string savedNetmailDrive;
  if (ChosenPathForm() == PathForm::Dos && netmailDir.Text.find(':') != std::string::npos)
    savedNetmailDrive = CurrentDirectory(DriveNumberOf(netmailDir.Text[0]));
  if (DosError error = ChangeDirectory(netmailDir.Text))
    return EarlyStop(StopKind::NoNetmail, std::move(error), netmailDir.Text);
  int16_t highest = 0;
  // Tools on POSIX hosts write and read lower-case names: a notice takes
  // the case of the newest messages. None yet gives the DOS form.
  bool anyAtHighest = false, lowerAtHighest = false;
  SearchRec search;
  // Only the names count: no entry's facts beyond its mask are read.
  for (SearchFirst("*.Msg", AttrArchive, search, SearchDetail::Names); search.SearchStatus == 0; SearchNext(search)) {
    const std::string& name = search.Found.Name;
    int16_t number = MessageNumberOf(name);
    if (number < highest) continue;
    bool lower = name.size() >= 4 && name.compare(name.size() - 4, 4, ".msg") == 0;
    if (number > highest || !anyAtHighest) {
      highest = number;
      lowerAtHighest = lower;
    } else {
      lowerAtHighest = lowerAtHighest && lower;
    }
    anyAtHighest = true;
  }
  scan.NextMsgNumber = int32_t{highest} + 1;
  scan.Extension = anyAtHighest && lowerAtHighest ? ".msg" : ".MSG";
  for (auto [directory, where] : {std::pair{&savedNetmailDrive, Location::NumberingRestoreNetmailDrive},
                                  std::pair{&savedCurrent, Location::NumberingRestoreCurrent}}) {
    if (directory->empty()) continue;
    if (Stop stop = StopAt(ChangeDirectory(*directory), where, *directory)) return stop;
  }
  return {};
}
