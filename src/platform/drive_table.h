// The drive table: the DOS drives of the process and each one's current
// directory, one record that calls no host. The DOS layer's drive services
// (platform/drives.cpp: LearnDrives, CurrentDirectory, ChangeDirectory)
// learn it from the host and change it; the hosts read it to find the
// entry a DOS path names (MapDosPath), as they apply the rules of
// platform/host_rules.h.
//
// A letter that VASK_DRIVE_X maps is a folder of the host, as a DOS
// emulator's drive is: the table keeps its current directory, as the names
// below the folder. A relative folder is taken from where the program
// started. Any other letter is the host's own: none on POSIX but Z:, whose
// folder is the host's root; on Windows the system's own drive, whose
// current directory the system keeps. The current drive is learnt from
// the working directory the program starts in: the mapped drive whose
// folder holds it most deeply, else the host's own drive of it. Every
// mapped drive whose folder holds it starts in it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// A DOS path on a mapped drive: the drive's folder and the names below it
// that the path leads to (its last name included). A path without a
// leading separator starts from the drive's current directory; "." stays,
// ".." goes up, but never above the drive's root, as in DOS.
struct DrivePath {
  char Drive = 0;
  std::string Root;
  std::vector<std::string> Names;
};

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

// The table, learnt once, all of it, before the first DOS path reaches the
// host (platform/drives.cpp); ForgetDrives empties it.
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

// The process's one table.
DriveTable& Drives();
void ForgetDrives();

// The drive letter a path begins with ("X:"), in upper case; 0 for none.
char DriveLetterOf(std::string_view path);
// Whether a letter (in upper case) is a mapped drive.
bool IsMappedDrive(char letter);

// Where a DOS path leads: true for a mapped drive, with path filled;
// false for a letter that is the host's own (named in drive), or for a
// path without one while the host's own drive is current (drive 0).
bool MapDosPath(std::string_view dosPath, DrivePath& path, char& drive);
// The current drive when it is a mapped one; 0 while it is the host's own.
char CurrentMappedDrive();
// The names below a mapped drive's folder that a path without its drive
// leads to.
std::vector<std::string> NamesOnDrive(char letter, std::string_view rest);

// Notes a text CurrentDirectory hands out, in place of an earlier one of
// the same text; and the one a text stands for (nullptr for none).
void NoteHandedOut(HandedOut handed);
const HandedOut* FindHandedOut(std::string_view text);
