// Helpers for tests on real temporary directories: making and removing
// them, reading files back, and running a program with a given
// environment and working directory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

// A new directory under /tmp (on Windows, the user's temporary folder),
// removed with everything in it at the end.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path;
  std::string operator/(const std::string& name) const { return Path + "/" + name; }
};

std::string ReadWholeFile(const std::string& path);
bool FileExists(const std::string& path);
// A regular file itself, not a link, a folder or anything else.
bool IsPlainFile(const std::string& path);
void MakeDirectory(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> ListDirectory(const std::string& path);
// On Windows only the owner's write bit counts: without it, the file is
// read-only.
void SetFileMode(const std::string& path, unsigned mode);

// The host's separator of folders in a path, as its own paths spell them.
#ifdef _WIN32
inline constexpr char HostSeparator = '\\';
#else
inline constexpr char HostSeparator = '/';
#endif

// The process's own environment variable; no value removes it.
void SetVariable(const std::string& name, const char* value);
// The process's working directory, as the host names it, and a change of
// it; false when the folder cannot be entered.
std::string WorkingFolder();
bool EnterFolder(const std::string& path);
// Whether the host has a drive of that letter of its own (the POSIX host
// has none; Windows has the system's drives).
bool HostHasDrive(char letter);
// A regular expression that matches the text itself.
inline std::string LiteralPattern(std::string_view text) {
  std::string pattern;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}/").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// The host's own words for the failures the tests provoke (a missing file
// or folder, a bad handle, a full disk, a pipe whose reader has ended), as
// VASK quotes them on standard error: each a pattern, since some name the
// folder they are about.
std::vector<std::regex> HostErrorWords();

// Waits until the clock the file system stamps changes with has moved on:
// a file written in the present tick of that clock could be written again
// without its time changing, so VASK leaves it new. Whatever a test wrote
// before the call has settled after it.
void LetTheFileClockTick();

// The attribute byte a search finds for a file, as the next run would read
// it (what the layer knew of it forgotten first); -1 when none is found.
int AttributeOf(const std::string& path);
#ifndef _WIN32
// The value of an extended attribute of a file, or "<none>".
std::string ExtendedAttribute(const std::string& path, const char* name);
#endif
#ifdef _WIN32
// A path in the "\\?\" form (the tests' "/" taken as "\\"), in which the
// system takes every name as it stands: CON is the file CON, "FOO." keeps
// its dot. How the Windows tests make and read files whose names the
// Win32 rules would turn into a device or another name.
std::wstring LongPathOf(const std::string& path);
bool MakeFileAsNamed(const std::string& path, const std::string& text);
// The file's bytes, or "<missing>".
std::string ReadFileAsNamed(const std::string& path);
#endif
// Dates a file just ahead of the clock: in whole seconds, more than one
// second and less than two ahead, so that its time lies within the step of
// whole-second times ahead of the clock for more than a second, and a
// run's wait of at most two seconds does not end that.
void DateJustAheadOfTheClock(const std::string& path);
#ifndef _WIN32
// Sets a file's modification time seconds from now, in whole seconds.
void SetModified(const std::string& path, int64_t seconds);
#endif

// Whether a file whose archive bit is cleared keeps it cleared until it is
// written. Wine never does: every file there reads as new.
bool ArchiveBitStaysCleared();
#define SKIP_UNLESS_THE_ARCHIVE_BIT_STAYS_CLEARED()                                                   \
  if (!ArchiveBitStaysCleared())                                                                      \
  GTEST_SKIP() << "this file system (wine's) keeps no cleared archive bit: every file reads as new, " \
                  "so old files cannot be told from new ones"

struct ProgramResult {
  int ExitCode = -1;
  std::string Output;
  std::string Errors;
};

// Runs program with argv, in directory, with exactly the given
// environment (plus what sanitizers need).
// A program started and not yet waited for.
struct StartedProgram {
  // The process id; on Windows, the process handle.
  intptr_t Pid = -1;
  std::string OutputPath, ErrorsPath;
};
// closedStreams: standard streams (0, 1, 2) the program starts without.
StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::map<std::string, std::string>& environment, const std::string& directory,
                            long fileSizeLimit = 0, const std::vector<int>& closedStreams = {});
ProgramResult FinishProgram(const StartedProgram& started);

// fileSizeLimit, when not 0, is the largest file the program may write
// (RLIMIT_FSIZE), as a disk that fills up; POSIX hosts only.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const std::string& directory,
                         long fileSizeLimit = 0);
