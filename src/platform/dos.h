// The DOS and BIOS services the program uses. This directory is the only
// place that talks to the host; everything here behaves as the DOS call it
// stands for, on a POSIX host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint8_t AttrReadOnly = 0x01;
inline constexpr uint8_t AttrHidden = 0x02;
inline constexpr uint8_t AttrSystem = 0x04;
inline constexpr uint8_t AttrVolumeLabel = 0x08;
inline constexpr uint8_t AttrDirectory = 0x10;
inline constexpr uint8_t AttrArchive = 0x20;

// DOS error codes the callers look at.
inline constexpr int DosFileNotFound = 2;
inline constexpr int DosPathNotFound = 3;
inline constexpr int DosTooManyOpenFiles = 4;
inline constexpr int DosAccessDenied = 5;
inline constexpr int DosInvalidDrive = 15;
inline constexpr int DosNotSameDevice = 17;
inline constexpr int DosNoMoreFiles = 18;
inline constexpr int DosGeneralFailure = 31;
inline constexpr int DosFileExists = 80;
inline constexpr int DosShortRead = 100;
inline constexpr int DosShortWrite = 101;

// The longest DOS path a file operation takes, and the longest a change of
// directory takes. Longer paths are refused, never cut into another name.
inline constexpr std::size_t FilePathLimit = 79;
inline constexpr std::size_t DirectoryPathLimit = 127;

// Called once by main before anything else.
void StartPlatform(int argc, char** argv);

std::string EnvValue(std::string_view name);
std::string FirstArgument();

struct DateRec {
  uint16_t Year = 0, Month = 0, Day = 0, DayOfWeek = 0;
};
struct TimeRec {
  uint16_t Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};
DateRec SystemDate();
TimeRec SystemTime();
// The BIOS timer count since midnight, about 18.2 ticks a second.
int32_t TickCount();
inline constexpr int32_t TicksPerDay = 1573040;

struct DateTimeRec {
  uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0;
};
using PackedTime = int32_t;
PackedTime PackDateTime(const DateTimeRec& time);

struct SearchEntry {
  uint8_t Attr = 0;
  PackedTime Time = 0;
  int64_t Size = 0;
  std::string Name;
};

// One directory search. SearchFirst reads the directory once; SearchNext
// walks that snapshot, so renames during a pass do not disturb it.
struct SearchRec {
  int SearchStatus = DosNoMoreFiles;
  SearchEntry Found;
  std::string HostDirectory;
  std::vector<std::string> Names;
  std::vector<uint8_t> Kinds;  // of each name, as the directory reading told
  std::size_t NextName = 0;
  uint8_t Mask = 0;
};

int SearchFirst(std::string_view pattern, uint8_t mask, SearchRec& search);
int SearchNext(SearchRec& search);

int SetAttributes(std::string_view path, uint8_t attr);
int RenameFile(std::string_view oldPath, std::string_view newPath);

// Drive 0 is the current drive, 1 is A:. Gives X:\PATH.
std::string CurrentDirectory(int drive);
int ChangeDirectory(std::string_view path);

[[noreturn]] void ExitProgram(int level);
// Ends the run with "Runtime error ", the code, " at " and the location as
// SSSS:OOOO, writing out the open text files first.
[[noreturn]] void FatalStop(int code, uint32_t location);

int WriteConsole(std::string_view text);
// A warning DOS had no line for: one line on standard error.
void WriteWarning(std::string_view text);
