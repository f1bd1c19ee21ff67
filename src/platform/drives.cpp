// The DOS services over the drive table (platform/drive_table.h): the
// table learnt from the host, the current drive and each drive's current
// directory, as texts CurrentDirectory hands out and ChangeDirectory takes;
// and what every DOS path meets before the host is handed it: the table
// learnt, and the DOS limit of its length. The host gives the folders,
// finds names in them, enters them, and keeps its own drives where it has
// them (platform/host.h). In host form (dos.h's PathForm) there is no
// table and no limit: the current directory is the host's folder, and
// paths are joined and split at "/" alone.
#include <array>
#include <string>
#include <vector>

#include "platform/dos_internal.h"
#include "platform/drive_table.h"
#include "platform/host.h"

namespace {

// Whether the host has drives of its own: its group of calls for them is
// there whole or not at all.
bool HasOwnDrives() { return Host().OwnCurrentDrive != nullptr; }

// The letter of the current drive, the host's own one included (0 for
// none).
char CurrentLetter() {
  if (char current = Drives().Current) return current;
  return HasOwnDrives() ? Host().OwnCurrentDrive() : 0;
}

DosError NoSuchDrive(char letter, int code) {
  if (!letter) letter = 'X';
  return DosError{
      code, std::string("drive ") + letter + ": is not mapped to a folder (VASK_DRIVE_" + letter + " is not set)"};
}

// Enters a mapped drive's directory: the names must lead to folders; the
// process works in the one reached, and the drive keeps the names as the
// host stores them.
DosError EnterMapped(char letter, const std::vector<std::string>& names) {
  DriveTable& table = Drives();
  std::string folder;
  std::vector<std::string> stored;
  if (DosError error = Host().FindFolder(table.Roots[letter - 'A'], names, folder, stored)) return error;
  if (DosError error = Host().EnterFolder(folder)) return error;
  table.Directories[letter - 'A'] = std::move(stored);
  return {};
}

// The host's own drive left keeps its directory for a later return.
void LeaveOwnDrive() {
  if (!Drives().Current && HasOwnDrives()) Host().LeaveOwnDrive();
}

// Makes a drive the current one, in its own current directory (its root
// when that has gone), as DOS selects the drive of a path before it
// changes that drive's directory. A drive that cannot be entered leaves
// the current drive as it was.
DosError SelectDrive(char letter) {
  DriveTable& table = Drives();
  if (IsMappedDrive(letter)) {
    LeaveOwnDrive();
    if (EnterMapped(letter, table.Directories[letter - 'A']))
      if (DosError error = EnterMapped(letter, {})) return error;
    table.Current = letter;
    return {};
  }
  if (!HasOwnDrives()) return NoSuchDrive(letter, DosInvalidDrive);
  LeaveOwnDrive();
  if (DosError error = Host().ChangeOwnDirectory(letter, "", "")) return error;
  table.Current = 0;
  return {};
}

bool HasAnyDrive(char letter) { return IsMappedDrive(letter) || (HasOwnDrives() && Host().HasOwnDrive(letter)); }

bool TakesHostPaths() { return ChosenPathForm() == PathForm::Host; }

}  // namespace

void LearnDrives() {
  DriveTable& table = Drives();
  // Host paths lead through no drive.
  if (table.Known || TakesHostPaths()) return;
  table.Known = true;
  const HostCalls& host = Host();
  table.StartFolder = host.StartFolder();
  std::array<std::string, 26> texts;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    texts[letter - 'A'] = host.EnvValue(std::string("VASK_DRIVE_") + letter);
  // The host is asked once for every letter's folder.
  host.DriveFolders(texts, table.StartFolder, table.Roots);
  // Every mapped drive whose folder holds the working directory starts in
  // it; the one that holds it most deeply (fewest names below it; of two
  // alike, the later letter) is current.
  std::size_t fewest = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string& root = table.Roots[letter - 'A'];
    std::vector<std::string> names;
    if (root.empty() || !host.FolderHolds(root, table.StartFolder, names)) continue;
    if (table.Current && names.size() > fewest) {
      table.Directories[letter - 'A'] = std::move(names);
      continue;
    }
    fewest = names.size();
    table.Directories[letter - 'A'] = std::move(names);
    table.Current = letter;
  }
  if (table.Current) return;
  // None holds it: the host's own drive of it is current, unless its
  // letter is mapped to another folder: that drive, at its root. On a
  // host without drives of its own, the first mapped drive.
  char own = HasOwnDrives() ? host.OwnCurrentDrive() : 0;
  if (own && IsMappedDrive(own)) table.Current = own;
  if (own) return;
  for (char letter = 'A'; letter <= 'Z' && !table.Current; ++letter)
    if (IsMappedDrive(letter)) table.Current = letter;
}

DosError CheckPathLength(std::string_view path, std::size_t limit) {
  if (path.size() <= limit || TakesHostPaths()) return {};
  return DosError{DosPathNotFound, "the path is " + std::to_string(path.size()) +
                                       " characters long, longer than DOS allows (" + std::to_string(limit) + ")"};
}

DosError AdmitPath(std::string_view path, std::size_t limit) {
  LearnDrives();
  return CheckPathLength(path, limit);
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!TakesHostPaths()) {
    path += '\\';
  } else if (!path.empty() && path.back() != '/') {
    path += '/';
  }
  path += name;
  return path;
}

std::string_view LastNameOf(std::string_view path) {
  std::size_t split = TakesHostPaths() ? path.rfind('/') : path.find_last_of("\\/");
  return split == std::string_view::npos ? path : path.substr(split + 1);
}

std::string CurrentDirectory(int drive) {
  if (TakesHostPaths()) return drive == 0 ? Host().CurrentFolder() : std::string();
  LearnDrives();
  char letter = (drive >= 1 && drive <= 26) ? static_cast<char>('A' + drive - 1) : CurrentLetter();
  HandedOut handed;
  handed.Drive = letter;
  handed.Mapped = IsMappedDrive(letter);
  if (handed.Mapped) {
    handed.Names = Drives().Directories[letter - 'A'];
    handed.Text = std::string(1, letter) + ":\\";
    for (std::size_t i = 0; i < handed.Names.size(); ++i) handed.Text += (i ? "\\" : "") + handed.Names[i];
  } else if (HasOwnDrives()) {
    handed.Text = Host().OwnDirectory(letter, handed.Folder);
  }
  // A host without drives of its own has no directory on a letter no
  // variable maps.
  if (handed.Text.empty()) return {};
  std::string text = handed.Text;
  NoteHandedOut(std::move(handed));
  return text;
}

DosError ChangeDirectory(std::string_view path) {
  if (path.empty()) return {};
  if (TakesHostPaths()) return Host().EnterFolder(std::string(path));
  LearnDrives();
  DriveTable& table = Drives();
  // A text CurrentDirectory gave restores what it stood for, whatever its
  // length.
  if (const HandedOut* found = FindHandedOut(path)) {
    HandedOut issued = *found;
    LeaveOwnDrive();
    if (!issued.Mapped) {
      if (DosError error = Host().ChangeOwnDirectory(issued.Drive, "", issued.Folder)) return error;
      table.Current = 0;
      return {};
    }
    if (DosError error = EnterMapped(issued.Drive, issued.Names)) return error;
    table.Current = issued.Drive;
    return {};
  }
  if (DosError error = CheckPathLength(path, DirectoryPathLimit)) return error;
  char letter = CurrentLetter();
  std::string_view rest = path;
  if (char named = DriveLetterOf(rest)) {
    // The drive is selected first, as DOS does; its own directory then.
    letter = named;
    rest.remove_prefix(2);
    if (!HasAnyDrive(letter)) return NoSuchDrive(letter, DosInvalidDrive);
    if (letter != CurrentLetter())
      if (DosError error = SelectDrive(letter)) return error;
    if (rest.empty()) return {};
  }
  if (IsMappedDrive(letter)) return EnterMapped(letter, NamesOnDrive(letter, rest));
  if (!HasOwnDrives()) return NoSuchDrive(letter, DosInvalidDrive);
  return Host().ChangeOwnDirectory(letter, rest, "");
}
