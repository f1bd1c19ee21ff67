// What the files of the platform share among themselves; not for callers
// outside src/platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The DOS code for a host errno value.
int DosCodeForErrno(int error);

// A DOS path turned into a host path. The parent directories exist; the
// last component is the entry found for it (case-blind) or, when there is
// none, the name as given.
struct HostPath {
  std::string Path;
  std::string Directory;
  std::string Name;
  bool Exists = false;
};

// 0, or 3 for a path over limit characters, a missing drive, or a missing
// directory on the way.
int ResolveDosPath(std::string_view dosPath, std::size_t limit, HostPath& resolved);
// The same for a path that must name an existing directory as a whole; an
// empty path is the current directory of the current drive.
int ResolveDosDirectory(std::string_view dosPath, std::size_t limit, HostPath& resolved);
std::string JoinHostPath(const std::string& directory, std::string_view name);

// The entry of hostDirectory that stands for name: the exact one, else the
// first in byte order that equals it ignoring ASCII letter case.
bool FindEntry(const std::string& hostDirectory, std::string_view name, std::string& found);

bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The attribute byte of a host entry, formed from its permission, name and
// stored attributes. False when the entry is gone or is neither a regular
// file nor a directory.
struct EntryFacts {
  uint8_t Attr = 0;
  int64_t Size = 0;
  int64_t ModifiedSeconds = 0;
  bool IsDirectory = false;
};
bool ReadEntryFacts(const std::string& hostPath, std::string_view name, EntryFacts& facts);
uint8_t ParseStoredAttributes(std::string_view text, bool& valid);

// Forgets the current drive and directories, so that they are learnt anew
// from the host working directory (for tests that change it).
void ForgetCurrentDirectories();

// The byte at the read position of a binary file, or -1 at its end;
// nothing is consumed.
struct DosFile;
int PeekFileByte(DosFile& file, int& byte);
