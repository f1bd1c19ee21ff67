// The drive table, and the DOS services over it: the current drive and the
// current directory of each drive, as texts CurrentDirectory hands out and
// ChangeDirectory takes. The host gives the folders, finds names in them,
// enters them, and keeps its own drives (platform/host.h).
#include "platform/drives.h"

#include <array>
#include <string>
#include <vector>

#include "platform/dos_internal.h"
#include "platform/host.h"

namespace {

// A text CurrentDirectory handed out, and what it stood for: given back to
// ChangeDirectory it restores exactly that, whatever its length and
// whatever the names in it hold (a backslash in a host name, for one).
struct HandedOut {
  std::string Text;
  char Drive = 0;
  bool Mapped = false;
  // A mapped drive's names below its folder; the folder of one of the
  // host's own drives.
  std::vector<std::string> Names;
  std::string Folder;
};

// The drive table, learnt when first asked for, all of it; ForgetDrives
// empties it.
struct DriveTable {
  bool Known = false;
  // The folder the process started in: a relative VASK_DRIVE_X folder is
  // taken from it, once, since the run changes directory.
  std::string StartFolder;
  // The folder of each mapped drive, empty for a letter that is not one.
  std::array<std::string, 26> Roots;
  // The current drive while it is a mapped one, else 0: the host's own
  // drive of the working directory is current.
  char Current = 0;
  // Each mapped drive's current directory, as the names below its folder.
  std::array<std::vector<std::string>, 26> Directories;
  std::vector<HandedOut> Handed;
};

DriveTable Table;

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

bool IsLetter(char c) {
  c = UpperLetter(c);
  return c >= 'A' && c <= 'Z';
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':' && IsLetter(path[0]); }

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

void LearnDrives() {
  if (Table.Known) return;
  Table.Known = true;
  const HostCalls& host = Host();
  Table.StartFolder = host.StartFolder();
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    Table.Roots[letter - 'A'] =
        host.DriveFolder(letter, host.EnvValue(std::string("VASK_DRIVE_") + letter), Table.StartFolder);
  // Every mapped drive whose folder holds the working directory starts in
  // it; the one that holds it most deeply (fewest names below it; of two
  // alike, the later letter) is current.
  std::size_t fewest = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string& root = Table.Roots[letter - 'A'];
    std::vector<std::string> names;
    if (root.empty() || !host.FolderHolds(root, Table.StartFolder, names)) continue;
    if (Table.Current && names.size() > fewest) {
      Table.Directories[letter - 'A'] = std::move(names);
      continue;
    }
    fewest = names.size();
    Table.Directories[letter - 'A'] = std::move(names);
    Table.Current = letter;
  }
  if (Table.Current) return;
  // None holds it: the host's own drive of it is current, unless its
  // letter is mapped to another folder: that drive, at its root. On a
  // host without drives of its own, the first mapped drive.
  char own = host.OwnCurrentDrive();
  if (own && !Table.Roots[own - 'A'].empty()) Table.Current = own;
  if (own) return;
  for (char letter = 'A'; letter <= 'Z' && !Table.Current; ++letter)
    if (!Table.Roots[letter - 'A'].empty()) Table.Current = letter;
}

bool IsMapped(char letter) { return !Table.Roots[letter - 'A'].empty(); }

// The letter of the current drive, the host's own one included.
char CurrentLetter() { return Table.Current ? Table.Current : Host().OwnCurrentDrive(); }

// The names below a mapped drive's folder that a path without its drive
// leads to.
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

DosError NoSuchDrive(char letter, int code) {
  return DosError{code, std::string("drive ") + letter + ": is not mapped to a folder (VASK_DRIVE_" + letter +
                            " is not set)"};
}

// Enters a mapped drive's directory: the names must lead to folders; the
// process works in the one reached, and the drive keeps the names as the
// host stores them.
DosError EnterMapped(char letter, const std::vector<std::string>& names) {
  std::string folder;
  std::vector<std::string> stored;
  if (DosError error = Host().FindFolder(Table.Roots[letter - 'A'], names, folder, stored)) return error;
  if (DosError error = Host().EnterFolder(folder)) return error;
  Table.Directories[letter - 'A'] = std::move(stored);
  return {};
}

// Makes a drive the current one, in its own current directory (its root
// when that has gone), as DOS selects the drive of a path before it
// changes that drive's directory. A drive that cannot be entered leaves
// the current drive as it was.
DosError SelectDrive(char letter) {
  // The host's own drive left keeps its directory for a later return.
  if (!Table.Current) Host().LeaveOwnDrive();
  if (IsMapped(letter)) {
    if (EnterMapped(letter, Table.Directories[letter - 'A']))
      if (DosError error = EnterMapped(letter, {})) return error;
    Table.Current = letter;
    return {};
  }
  if (DosError error = Host().ChangeOwnDirectory(letter, "", "")) return error;
  Table.Current = 0;
  return {};
}

bool HasAnyDrive(char letter) { return IsMapped(letter) || Host().HasOwnDrive(letter); }

}  // namespace

bool MapDosPath(std::string_view dosPath, DrivePath& path, char& drive) {
  LearnDrives();
  drive = CurrentLetter();
  std::string_view rest = dosPath;
  if (HasDrive(rest)) {
    drive = UpperLetter(rest[0]);
    rest.remove_prefix(2);
  }
  if (!drive || !IsMapped(drive)) return false;
  path.Drive = drive;
  path.Root = Table.Roots[drive - 'A'];
  path.Names = NamesOnDrive(drive, rest);
  return true;
}

char CurrentMappedDrive() {
  LearnDrives();
  return Table.Current;
}

const std::string& MappedDriveRoot(char drive) {
  LearnDrives();
  static const std::string None;
  drive = UpperLetter(drive);
  return IsLetter(drive) ? Table.Roots[drive - 'A'] : None;
}

void ForgetDrives() { Table = DriveTable{}; }

std::string CurrentDirectory(int drive) {
  LearnDrives();
  char letter = (drive >= 1 && drive <= 26) ? static_cast<char>('A' + drive - 1) : CurrentLetter();
  HandedOut handed;
  handed.Drive = letter;
  handed.Mapped = letter && IsMapped(letter);
  if (handed.Mapped) {
    handed.Names = Table.Directories[letter - 'A'];
    handed.Text = std::string(1, letter) + ":\\";
    for (std::size_t i = 0; i < handed.Names.size(); ++i) handed.Text += (i ? "\\" : "") + handed.Names[i];
  } else {
    handed.Text = Host().OwnDirectory(letter, handed.Folder);
  }
  for (HandedOut& issued : Table.Handed)
    if (issued.Text == handed.Text) {
      issued = handed;
      return handed.Text;
    }
  Table.Handed.push_back(handed);
  return handed.Text;
}

DosError ChangeDirectory(std::string_view path) {
  if (path.empty()) return {};
  LearnDrives();
  // A text CurrentDirectory gave restores what it stood for, whatever its
  // length.
  for (const HandedOut& issued : Table.Handed) {
    if (issued.Text != path) continue;
    if (!Table.Current) Host().LeaveOwnDrive();
    if (!issued.Mapped) {
      if (DosError error = Host().ChangeOwnDirectory(issued.Drive, "", issued.Folder)) return error;
      Table.Current = 0;
      return {};
    }
    if (DosError error = EnterMapped(issued.Drive, issued.Names)) return error;
    Table.Current = issued.Drive;
    return {};
  }
  if (path.size() > DirectoryPathLimit) return DosFailure(DosPathNotFound);
  char letter = CurrentLetter();
  std::string_view rest = path;
  if (HasDrive(rest)) {
    // The drive is selected first, as DOS does; its own directory then.
    letter = UpperLetter(rest[0]);
    rest.remove_prefix(2);
    if (!HasAnyDrive(letter)) return NoSuchDrive(letter, DosInvalidDrive);
    if (letter != CurrentLetter())
      if (DosError error = SelectDrive(letter)) return error;
    if (rest.empty()) return {};
  }
  if (!IsMapped(letter)) return Host().ChangeOwnDirectory(letter, rest, "");
  return EnterMapped(letter, NamesOnDrive(letter, rest));
}
