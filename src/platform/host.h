// The host primitives: every call the DOS layer makes to the system. Each
// host implements them once (src/platform/posix, src/platform/windows); the
// DOS rules above them are written once for all hosts. Paths given here are
// DOS paths that the layer has checked for length; each host finds the
// entries they name in its own way (drive letters, letter case), mapping
// them through the drive table (platform/drive_table.h), which the layer
// has learnt before it hands the host a path. In host form (dos.h's
// PathForm) they are the host's own paths instead, unchecked, and the
// drive table is not learnt. A host calls nothing of the layer above it.
//
// Every primitive that can fail gives its failure: a DOS error code with
// the host's own words for it (Code 0 for success). Every entry is there
// on every host but the own-drive group below, which a host without
// drives of its own leaves empty instead of stubbing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/host_file.h"
#include "platform/host_rules.h"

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
  bool IsLink = false;
  uint8_t Attr = 0;
  int64_t Size = 0;
  DateTimeRec Modified;  // local time
  EntryVersion Version;
  // As the fields of SearchEntry.
  bool Settled = false;
  int64_t SettlesIn = 0;
  bool DatedAhead = false;
};

struct ClockReading {
  uint16_t Year = 0, Month = 0, Day = 0, DayOfWeek = 0;
  uint16_t Hour = 0, Minute = 0, Second = 0;
  uint32_t Nanoseconds = 0;
};

struct HostCalls {
  // The process. Start runs before anything else: it makes the standard
  // streams safe to use and learns what the host needs from its start.
  void (*Start)();
  std::string (*EnvValue)(const std::string& name);
  DosError (*WriteOutput)(std::string_view bytes);
  void (*WriteError)(std::string_view bytes);
  // flush is called once when the process is ended by a signal or a
  // console interrupt, before it ends by it.
  void (*OnInterrupt)(void (*flush)());
  // While held, a signal or console interrupt that would end the process
  // waits, and ends it when let go: between a file's creation and its
  // registration for removal, none can leave it behind.
  void (*HoldInterrupts)(bool held);
  void (*Exit)(int level);
  void (*ReadClock)(ClockReading& reading);
  int32_t (*TickCount)();
  // Lets the given time pass, doing nothing.
  void (*Delay)(unsigned milliseconds);
  // The compatibility layer the program runs under, as its name and
  // version ("wine 8.0"); empty when it runs on the system itself.
  std::string (*CompatibilityLayer)();

  // Files. OpenFile opens an existing file as DOS does: 2 when there is
  // none, 5 for a directory or anything that is no file, 5 for a read-only
  // file wanted for writing. CreateFile makes a new file and never replaces
  // one: 80 when an entry of that name exists in any letter case. ReadAt
  // gives fewer bytes than asked only at the end of the file. Write writes
  // all or fails (101 for a short write), at the offset given, or at the
  // file's end when it was opened to append. CloseFile closes the handle;
  // the file is released after it, whatever it gives.
  DosError (*OpenFile)(std::string_view path, OpenAccess access, HostFilePtr& file);
  DosError (*CreateFile)(std::string_view path, HostFilePtr& file);
  DosError (*ReadAt)(HostFile& file, int64_t offset, void* bytes, std::size_t count, std::size_t& got);
  DosError (*Write)(HostFile& file, int64_t offset, const void* bytes, std::size_t count);
  DosError (*FileSize)(HostFile& file, int64_t& size);
  DosError (*Truncate)(HostFile& file, int64_t size);
  DosError (*CloseFile)(HostFile& file);
  DosError (*RemoveFile)(std::string_view path);
  // A file the run is making, removed if a signal or a console interrupt
  // ends the process before it is whole; an empty path forgets it.
  void (*RemoveWhenInterrupted)(std::string_view path);

  // Directories. ListDirectory reads a directory once, giving every name
  // but . and ..; ReadEntry reads the facts of one of them now (false when
  // it has gone, or is neither a regular file nor a directory; a link
  // counts as what it points to). With SearchDetail::Names only the
  // hidden, system and directory bits of Attr need be right.
  DosError (*ListDirectory)(std::string_view directory, std::shared_ptr<HostListing>& listing,
                            std::vector<ListedName>& names);
  bool (*ReadEntry)(HostListing& listing, std::size_t index, SearchDetail detail, EntryFacts& facts);
  // For the entry of a listing that ReadEntry read last, in full, from
  // that reading (the entry the search found).
  DosError (*SetEntryAttributes)(HostListing& listing, std::size_t index, uint8_t attr);
  // By path, for the station tool's release (expected given) and the test
  // build (none): only on the file itself, never through a link; with
  // expected given, only on that very file, and only while no other name
  // leads to it (5 otherwise).
  DosError (*SetAttributes)(std::string_view path, uint8_t attr, const FileId* expected);
  DosError (*Rename)(std::string_view oldPath, std::string_view newPath);
  DosError (*IdentifyDirectory)(std::string_view path, DirectoryId& id);
  DosError (*KeepsAttributes)(std::string_view directory, bool& keeps);
  // The station's lock (dos.h): waits while another process holds it, at
  // most waitMilliseconds, and takes off them the time it waited; holds
  // what the path names once it returns, locking anew what stands under
  // the path when it names another entry after the lock was taken.
  DosError (*LockEntry)(std::string_view path, bool directory, unsigned& waitMilliseconds);
  std::string (*HostPathOf)(std::string_view path);

  // Drives: what the layer's drive services (platform/drives.cpp) need of
  // the host; the host reads the drive table they keep
  // (platform/drive_table.h) to map a DOS path. StartFolder is the folder
  // the process started in. DriveFolders gives every letter's folder at
  // once, from its VASK_DRIVE_X text (texts, by letter from A:): empty for
  // none, or the host's own folder for a letter no text maps if it has one
  // (POSIX has its root for Z:); a relative text is taken from start; no
  // closing separator but a root's. FolderHolds tells whether inner is
  // folder or lies below it, with the names between. FindFolder walks
  // names below root, each a folder found as the host finds names, giving
  // the folder reached and each name as the host stores it (3 with the
  // host's words for the first that is none). EnterFolder makes a folder
  // the working directory.
  std::string (*StartFolder)();
  void (*DriveFolders)(const std::array<std::string, 26>& texts, const std::string& start,
                       std::array<std::string, 26>& folders);
  bool (*FolderHolds)(const std::string& folder, const std::string& inner, std::vector<std::string>& names);
  DosError (*FindFolder)(const std::string& root, const std::vector<std::string>& names, std::string& folder,
                         std::vector<std::string>& stored);
  DosError (*EnterFolder)(const std::string& folder);
  // Optional, as a group: the host's own drives, for the letters no
  // variable maps (the system's on Windows). A host without drives of its
  // own (POSIX) leaves all five empty, and the layer then has no drive but
  // the mapped ones. OwnCurrentDrive is the own drive the process works on
  // (0 for none). OwnDirectory gives X:\PATH of an own drive's current
  // directory, and in folder the host's own form of it.
  // ChangeOwnDirectory changes an own drive's directory as the system
  // does: to folder when it is given (a text OwnDirectory gave, back
  // exactly), else by path (no drive letter in it; empty selects the drive
  // in its own current directory). LeaveOwnDrive keeps the own drive's
  // directory the process works in, before it works elsewhere.
  char (*OwnCurrentDrive)() = nullptr;
  bool (*HasOwnDrive)(char letter) = nullptr;
  std::string (*OwnDirectory)(char letter, std::string& folder) = nullptr;
  DosError (*ChangeOwnDirectory)(char letter, std::string_view path, const std::string& folder) = nullptr;
  void (*LeaveOwnDrive)() = nullptr;

  // Optional, as a group: host paths (dos.h's PathForm::Host). A host that
  // takes DOS paths alone (Windows) leaves both empty, and the layer
  // refuses that form. TakeHostPaths, called once before any path reaches
  // the host, makes every path the host is given from then on its own, as
  // it stands: found exactly, else ignoring letter case; EnterFolder's
  // folder too, which is then the path ChangeDirectory was given.
  // CurrentFolder is the host path of the current directory, which a
  // relative path is taken from (where the process started, until
  // EnterFolder moves it).
  void (*TakeHostPaths)() = nullptr;
  std::string (*CurrentFolder)() = nullptr;
  // Optional too, with host paths: standard input read to its end, at most
  // most bytes (8 when more come), for what another program hands over
  // (binkd's session, from VASK's hook).
  DosError (*ReadInput)(std::string& bytes, std::size_t most) = nullptr;

  // For the station tool alone, which tells what a run would do without
  // doing it, and releases held files. EntryExists: whether an entry of
  // that name exists, in any letter case.
  bool (*EntryExists)(std::string_view path);
  DosError (*IdentifyFile)(std::string_view path, FileId& id);
  std::string (*FoldName)(std::string_view name);
  DosError (*FindWriteHindrance)(std::string_view path, WriteHindrance& hindrance);
  DosError (*IsEntryLocked)(std::string_view path, bool directory, bool& locked);

  // For the test build alone: its fault switch matches a file's calls by
  // the DOS path it was opened under, and an entry of a listing by the DOS
  // path of the entry (the directory as the search named it, and the
  // name); its tests forget the host's state.
  std::string_view (*OpenedPath)(const HostFile& file);
  std::string (*ListedPath)(const HostListing& listing, std::size_t index);
  void (*Reset)();
};

// The host this program is built for.
const HostCalls& NativeHost();
