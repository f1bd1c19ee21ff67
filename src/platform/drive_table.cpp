// The drive table, and where a DOS path leads through it; no call of a
// host.
#include "platform/drive_table.h"

namespace {

// Turns a DOS path into a mapped drive's folder and a list of names, working on one process-wide
// table and on text alone. MapDosPath picks the drive, then NamesOnDrive resolves the rest against
// that drive's directory. The table must be filled first: until then no letter counts as mapped.
DriveTable Table;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

// Empty names are dropped, so "\A\\B/" gives just A and B.
std::vector<std::string> SplitNames(std::string_view text) {
  std::vector<std::string> names;
  std::string name;
  for (char c : text) {
    if (IsSeparator(c)) {
      if (!name.empty()) names.push_back(std::move(name));
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty()) names.push_back(std::move(name));
  return names;
}

}  // namespace

DriveTable& Drives() { return Table; }

void ForgetDrives() { Table = DriveTable{}; }

char DriveLetterOf(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return 0;
  char letter = UpperLetter(path[0]);
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

bool IsMappedDrive(char letter) { return letter >= 'A' && letter <= 'Z' && !Table.Roots[letter - 'A'].empty(); }

// The letter must be A to Z, as it indexes the table unchecked. From GAMES\OLD, "..\NEW" gives
// GAMES, NEW, while "\NEW" gives NEW alone.
std::vector<std::string> NamesOnDrive(char letter, std::string_view rest) {
  std::vector<std::string> names;
  if (rest.empty() || !IsSeparator(rest[0])) names = Table.Directories[letter - 'A'];
  for (std::string& name : SplitNames(rest)) {
    if (name == ".") continue;
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(std::move(name));
  }
  return names;
}

bool MapDosPath(std::string_view dosPath, DrivePath& path, char& drive) {
  drive = Table.Current;
  std::string_view rest = dosPath;
  if (char letter = DriveLetterOf(rest)) {
    drive = letter;
    rest.remove_prefix(2);
  }
  // The drive can be 0 here; IsMappedDrive tests the range before it indexes, so 0 is refused.
  if (!IsMappedDrive(drive)) return false;
  path.Drive = drive;
  path.Root = Table.Roots[drive - 'A'];
  path.Names = NamesOnDrive(drive, rest);
  return true;
}

char CurrentMappedDrive() { return Table.Current; }

void NoteHandedOut(HandedOut handed) {
  for (HandedOut& issued : Table.Handed)
    if (issued.Text == handed.Text) {
      issued = std::move(handed);
      return;
    }
  Table.Handed.push_back(std::move(handed));
}

// The pointer leads into the Handed vector, so a later NoteHandedOut can invalidate it.
const HandedOut* FindHandedOut(std::string_view text) {
  for (const HandedOut& issued : Table.Handed)
    if (issued.Text == text) return &issued;
  return nullptr;
}
