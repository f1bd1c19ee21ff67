// What the files of the platform share among themselves; not for callers
// outside src/platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The DOS code for a host errno value.
int DosCodeForErrno(int error);

// A DOS path turned into a host path: the directories on the way exist
// and were found case-blind; the last component is left as given, for the
// operation to try the exact name first.
struct HostPath {
  std::string Path;
  std::string Directory;
  std::string Name;
};

// 0, or 3 for a path over limit characters, a missing drive, or a missing
// directory on the way.
int ResolveDosParent(std::string_view dosPath, std::size_t limit, HostPath& resolved);
// The same for a path that must name an existing directory as a whole; an
// empty path is the current directory of the current drive.
int ResolveDosDirectory(std::string_view dosPath, std::size_t limit, HostPath& resolved);
std::string JoinHostPath(const std::string& directory, std::string_view name);

// The entry of hostDirectory that stands for name: the exact one, else the
// first in byte order that equals it ignoring ASCII letter case. Reads the
// directory once a run; the run's own changes are noted in the index.
bool FindEntry(const std::string& hostDirectory, std::string_view name, std::string& found);
// When the exact name is missing: takes the case-blind match in the same
// directory, if there is one; false when there is none.
bool TakeCaseVariant(HostPath& resolved);
void NoteEntryAdded(const std::string& hostDirectory, std::string_view name);
void NoteEntryRemoved(const std::string& hostDirectory, std::string_view name);
// What the directory reading tells of an entry's kind.
enum class EntryKind : uint8_t { Other, Link, Unknown };
// The names of a directory (without . and ..), read in large buffers;
// kinds, when given, gets the kind of each name.
bool ReadDirectoryNames(const std::string& hostDirectory, std::vector<std::string>& names,
                        std::vector<EntryKind>* kinds = nullptr);
// Takes a fresh reading of a directory as its index.
void LearnDirectory(const std::string& hostDirectory, const std::vector<std::string>& names);
// The subdirectory of hostParent that stands for name, exact or case-blind.
bool FindDirectory(const std::string& hostParent, std::string_view name, std::string& hostDirectory);
void ForgetDirectoryIndexes();

// ASCII upper case, as DOS compares names.
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

// The attribute byte of a host entry, formed from its permission, name and
// stored attributes. False when the entry is gone or is neither a regular
// file nor a directory.
struct EntryFacts {
  uint8_t Attr = 0;
  int64_t Size = 0;
  int64_t ModifiedSeconds = 0;
  bool IsDirectory = false;
  // What storage held: the byte itself, and whether the stamp matched.
  bool StoredValid = false;
  uint8_t Stored = 0;
  bool StampCurrent = false;
  bool OwnerWritable = false;
  // A symbolic link, whose target's attributes are never changed; Unknown
  // when the directory reading did not tell.
  EntryKind Kind = EntryKind::Unknown;
  // The reading the stamp is made of.
  uint32_t Mode = 0;
  int64_t ModifiedNanoseconds = 0;
};
bool ReadEntryFacts(const std::string& hostPath, std::string_view name, EntryFacts& facts);

// The entry the last search returned, whose reading SetAttributes uses.
void RememberSearchedEntry(const std::string& hostPath, const EntryFacts& facts);
uint8_t ParseStoredAttributes(std::string_view text, bool& valid);

// Finds an existing file as DOS opens it: the exact name first, then a
// case-blind match; 2 when there is none, 5 for a directory or anything
// else that is no file, 5 for a read-only file wanted for writing.
int FindExistingFile(std::string_view path, bool forWriting, HostPath& resolved);

// Forgets the current drive and directories, so that they are learnt anew
// from the host working directory (for tests that change it).
void ForgetCurrentDirectories();

// The byte at the read position of a binary file, or -1 at its end;
// nothing is consumed.
struct DosFile;
int PeekFileByte(DosFile& file, int& byte);
