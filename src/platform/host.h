// The host primitives: every call the DOS layer makes to the system. Each
// host implements them once (src/platform/posix, src/platform/windows); the
// DOS rules above them are written once for all hosts. Paths given here are
// DOS paths that the layer has checked for length; each host finds the
// entries they name in its own way (drive letters, letter case).
//
// Every primitive that can fail gives 0 or a DOS error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

// A host's handle of an open file: a descriptor or a HANDLE.
struct HostHandle {
  intptr_t Value = -1;
};
inline bool IsOpen(HostHandle handle) { return handle.Value != -1; }

enum class OpenAccess : uint8_t {
  Read,       // read only
  ReadWrite,  // as DOS opens every existing binary file
  Append,     // read and write, every write at the end of the file
};

// One name of a directory reading.
struct ListedName {
  std::string Name;
  // False when the host has no DOS text for the name (a Windows name the
  // OEM code page cannot carry): such an entry is never touched.
  bool Representable = true;
};

// What a reading of an entry gives.
struct EntryFacts {
  uint8_t Attr = 0;
  int64_t Size = 0;
  DateTimeRec Modified;  // local time
  EntryVersion Version;
};

struct ClockReading {
  uint16_t Year = 0, Month = 0, Day = 0, DayOfWeek = 0;
  uint16_t Hour = 0, Minute = 0, Second = 0;
  uint32_t Nanoseconds = 0;
};

// The PC timer's count for a time of day: seconds since midnight times
// 1193180 / 65536, about 18.2 a second.
inline int32_t TicksOfDay(unsigned hour, unsigned minute, unsigned second, uint32_t nanoseconds) {
  double seconds = hour * 3600.0 + minute * 60.0 + second + nanoseconds / 1e9;
  int32_t ticks = static_cast<int32_t>(seconds * 1193180.0 / 65536.0);
  return ticks < TicksPerDay ? ticks : TicksPerDay - 1;
}

struct HostCalls {
  // The process. Start runs before anything else: it makes the standard
  // streams safe to use and learns what the host needs from its start.
  void (*Start)();
  std::string (*EnvValue)(const std::string& name);
  int (*WriteOutput)(std::string_view bytes);
  void (*WriteError)(std::string_view bytes);
  // flush is called once when the process is ended by a signal or a
  // console interrupt, before it ends by it.
  void (*OnInterrupt)(void (*flush)());
  void (*Exit)(int level);
  void (*ReadClock)(ClockReading& reading);
  int32_t (*TickCount)();
  // The compatibility layer the program runs under, as its name and
  // version ("wine 8.0"); empty when it runs on the system itself.
  std::string (*CompatibilityLayer)();

  // Files. OpenFile opens an existing file as DOS does: 2 when there is
  // none, 5 for a directory or anything that is no file, 5 for a read-only
  // file wanted for writing. CreateFile makes a new file and never replaces
  // one: 80 when an entry of that name exists in any letter case. ReadAt
  // gives fewer bytes than asked only at the end of the file. Write writes
  // all or fails (101 for a short write), at the file's own position, or at
  // its end when opened to append.
  int (*OpenFile)(std::string_view path, OpenAccess access, HostHandle& handle);
  int (*CreateFile)(std::string_view path, HostHandle& handle);
  int (*ReadAt)(HostHandle handle, int64_t offset, void* bytes, std::size_t count, std::size_t& got);
  int (*Write)(HostHandle handle, const void* bytes, std::size_t count);
  int (*FileSize)(HostHandle handle, int64_t& size);
  int (*Truncate)(HostHandle handle, int64_t size);
  int (*CloseFile)(HostHandle handle);
  int (*RemoveFile)(std::string_view path);

  // Directories. ListDirectory reads a directory once, giving every name
  // but . and ..; ReadEntry reads the facts of one of them now (false when
  // it has gone, or is neither a regular file nor a directory; a link
  // counts as what it points to). With SearchDetail::Names only the
  // hidden, system and directory bits of Attr need be right.
  int (*ListDirectory)(std::string_view directory, std::shared_ptr<HostListing>& listing,
                       std::vector<ListedName>& names);
  bool (*ReadEntry)(HostListing& listing, std::size_t index, SearchDetail detail, EntryFacts& facts);
  int (*SetAttributes)(std::string_view path, uint8_t attr);
  int (*Rename)(std::string_view oldPath, std::string_view newPath);
  bool (*EntryExists)(std::string_view path);
  int (*IdentifyDirectory)(std::string_view path, DirectoryId& id);
  int (*KeepsAttributes)(std::string_view directory, bool& keeps);
  std::string (*HostPathOf)(std::string_view path);
  std::string (*CurrentDirectory)(int drive);
  int (*ChangeDirectory)(std::string_view path);

  // Forgets the host's process-wide state.
  void (*Reset)();
};

// The host this program is built for.
const HostCalls& NativeHost();
// The calls the DOS layer makes: the native host in the shipped program; in
// the test build, a wrapper around it that can make chosen calls fail.
const HostCalls& Host();
