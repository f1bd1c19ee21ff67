// What the files of the Windows host share among themselves; not for
// callers outside src/platform/windows. It declares no system type, and
// each file of the host includes it before <windows.h>: the system's
// macros (CreateFile among them) must not rename the members of the table
// of primitives.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/host.h"

// An open file: its handle, and how and under which DOS path it was opened
// (files.cpp). A HANDLE is a pointer; no system type is named here.
struct HostFile {
  void* Handle = nullptr;
  // Every write goes to the end of the file as it is at that moment.
  bool Appending = false;
  std::string Path;
};

// The facts of an entry as the system gives them, for ReadEntry and for
// SetAttributes to see whether the entry changed between the two.
struct EntryReading {
  uint32_t Attributes = 0;
  uint64_t Size = 0;
  uint64_t Created = 0;
  uint64_t Written = 0;
};

// The Windows host's process-wide state, all of it; Reset empties it. The
// current directory of each of the system's own drives is the system's
// (the process directory and the "=X:" variables), not kept here; that of
// each drive VASK_DRIVE_X maps is the DOS layer's drive table's.
struct WindowsState {
  // The directory VASK started in: a drive folder given as a relative path
  // is taken from it.
  std::wstring StartDirectory;
  // What a console interrupt writes out before the process ends, and the
  // thread it stops first so that no buffer changes while it is written.
  void (*InterruptFlush)() = nullptr;
  void* MainThread = nullptr;
  // A file the run makes and that an interrupt removes, not yet whole;
  // and whether an interrupt waits, while that file is being created.
  std::wstring UnfinishedPath;
  // Read by the interrupt's thread and written by the main one, through
  // the Interlocked calls only.
  long InterruptsHeld = 0;
  // The mutexes that hold the station's locks, for the rest of the
  // process, and what each is named for (locks.cpp).
  std::vector<std::pair<void*, std::wstring>> StationLocks;
};

WindowsState& HostState();

// The DOS code for a system error code; the failure of a system error
// code, and of the calling thread's last error (a failure that left no
// code is a general failure, never success), with the system's words; a
// refusal by one of the host's own rules, with its words.
int DosCodeFor(uint32_t error);
DosError ErrorOf(uint32_t error);
DosError ErrorOfLastError();
DosError Refuse(int code, std::string words);

// DOS texts are bytes of the OEM code page; the system's are UTF-16.
std::wstring WideFromOem(std::string_view text);
// A DOS path for the system: as WideFromOem, with "/" taken as "\".
std::wstring WidePath(std::string_view path);
// False when a character has no OEM byte of its own; oem then holds a
// stand-in that names no file.
bool OemFromWide(std::wstring_view text, std::string& oem);
std::string OemText(std::wstring_view text);

// The system's full path for a system path, relative ones taken from the
// current directory of their drive; empty when there is none.
std::wstring FullPathOf(const std::wstring& path);
std::wstring WorkingDirectory();
bool IsDirectory(const std::wstring& path);
bool Exists(const std::wstring& path);
// 2 for a missing file whose directory exists, else 3: the system (and
// wine, for a drive that does not exist) gives 2 for both. The path is
// one SystemEntryPath gave.
int NotFoundCode(const std::wstring& path);

// The system's path of the entry a DOS path names, in the "\\?\" form in
// which the system takes every name as it stands: the directory part
// resolved through the drives, the last name appended as it is. So a name
// a listing gave (CON, NUL.MSG, one that ends in a dot or a blank) reaches
// that very file, never a device or another name. Empty when the
// directory part names nothing.
std::wstring SystemEntryPath(std::string_view dosPath);
// The same for a DOS path that names a directory as a whole (an empty one
// is the current directory), without a closing backslash but a root's.
std::wstring SystemDirectoryPath(std::string_view dosPath);
// A "\\?\" path as an operator writes it.
std::wstring PlainPath(const std::wstring& path);
// Whether the program runs under wine, which keeps no cleared archive bit.
bool RunsUnderWine();

// The host primitives, by the concern of their file.
void WindowsStart();
std::string WindowsEnvValue(const std::string& name);
DosError WindowsWriteOutput(std::string_view bytes);
void WindowsWriteError(std::string_view bytes);
void WindowsOnInterrupt(void (*flush)());
void WindowsHoldInterrupts(bool held);
void WindowsExit(int level);
void WindowsReadClock(ClockReading& reading);
int32_t WindowsTickCount();
void WindowsDelay(unsigned milliseconds);
std::string WindowsCompatibilityLayer();
DosError WindowsOpenFile(std::string_view path, OpenAccess access, HostFilePtr& file);
DosError WindowsCreateFile(std::string_view path, HostFilePtr& file);
DosError WindowsReadAt(HostFile& file, int64_t offset, void* bytes, std::size_t count, std::size_t& got);
DosError WindowsWrite(HostFile& file, int64_t offset, const void* bytes, std::size_t count);
DosError WindowsFileSize(HostFile& file, int64_t& size);
DosError WindowsTruncate(HostFile& file, int64_t size);
DosError WindowsCloseFile(HostFile& file);
std::string_view WindowsOpenedPath(const HostFile& file);
void WindowsRemoveWhenInterrupted(std::string_view path);
DosError WindowsRemoveFile(std::string_view path);
DosError WindowsListDirectory(std::string_view directory, std::shared_ptr<HostListing>& listing,
                              std::vector<ListedName>& names);
bool WindowsReadEntry(HostListing& listing, std::size_t index, SearchDetail detail, EntryFacts& facts);
std::string WindowsListedPath(const HostListing& listing, std::size_t index);
DosError WindowsSetAttributes(std::string_view path, uint8_t attr, const FileId* expected);
DosError WindowsIdentifyFile(std::string_view path, FileId& id);
DosError WindowsSetEntryAttributes(HostListing& listing, std::size_t index, uint8_t attr);
DosError WindowsRename(std::string_view oldPath, std::string_view newPath);
bool WindowsEntryExists(std::string_view path);
DosError WindowsIdentifyDirectory(std::string_view path, DirectoryId& id);
DosError WindowsKeepsAttributes(std::string_view directory, bool& keeps);
std::string WindowsHostPathOf(std::string_view path);
std::string WindowsFoldName(std::string_view name);
DosError WindowsFindWriteHindrance(std::string_view path, WriteHindrance& hindrance);
DosError WindowsLockEntry(std::string_view path, bool directory, unsigned& waitMilliseconds);
DosError WindowsIsEntryLocked(std::string_view path, bool directory, bool& locked);
std::string WindowsStartFolder();
void WindowsDriveFolders(const std::array<std::string, 26>& texts, const std::string& start,
                         std::array<std::string, 26>& folders);
bool WindowsFolderHolds(const std::string& folder, const std::string& inner, std::vector<std::string>& names);
DosError WindowsFindFolder(const std::string& root, const std::vector<std::string>& names, std::string& folder,
                           std::vector<std::string>& stored);
DosError WindowsEnterFolder(const std::string& folder);
char WindowsOwnCurrentDrive();
bool WindowsHasOwnDrive(char letter);
std::string WindowsOwnDirectory(char letter, std::string& folder);
DosError WindowsChangeOwnDirectory(char letter, std::string_view path, const std::string& folder);
void WindowsLeaveOwnDrive();
