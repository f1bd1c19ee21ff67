// The drive table: DOS drives and their current directories, written once
// in the DOS layer for every host, and what the hosts ask of it to find
// the entry a DOS path names.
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

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

// A DOS path on a mapped drive: the drive's folder and the names below it
// that the path leads to (its last name included). A path without a
// leading separator starts from the drive's current directory; "." stays,
// ".." goes up, but never above the drive's root, as in DOS.
struct DrivePath {
  char Drive = 0;
  std::string Root;
  std::vector<std::string> Names;
};

// Where a DOS path leads: true for a mapped drive, with path filled;
// false for a letter that is the host's own (or none), named in drive.
bool MapDosPath(std::string_view dosPath, DrivePath& path, char& drive);
// The current drive when it is a mapped one; 0 while it is the host's own.
char CurrentMappedDrive();
// The folder a mapped drive stands for; empty for one that is not mapped.
const std::string& MappedDriveRoot(char drive);

// Forgets the table (for the test build's reset).
void ForgetDrives();
