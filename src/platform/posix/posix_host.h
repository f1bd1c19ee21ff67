// What the files of the POSIX host share among themselves; not for callers
// outside src/platform/posix. The host's files, by concern:
//   host_calls.cpp      the table of primitives and the state record
//   errors.cpp          errno as DOS codes, and the words of a refusal
//   process.cpp         start, environment, console, signals, clock, exit
//   paths.cpp           drives, current directories, DOS paths to host paths
//   host_path.cpp       a directory and a name as one host path
//   directory_index.cpp the names of each directory read, for case-blind
//                       lookups and free names
//   listing.cpp         a search's reading of a directory and its entries
//   readings.cpp        the attribute byte of an entry, and readings kept
//   attributes.cpp      storing attributes, and what keeps a write
//   files.cpp           opening, creating, reading and writing files
//   rename.cpp          renames that never replace a file
//   locks.cpp           the station's lock
//   linux.cpp           the calls that are Linux's own
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "shared/name_order.h"

// An open file: its descriptor, and how and under which DOS path it was
// opened (files.cpp).
struct HostFile {
  int Descriptor = -1;
  // Every write goes to the end of the file as it is at that moment.
  bool Appending = false;
  std::string Path;
};

// What a directory reading tells of an entry's kind.
enum class EntryKind : uint8_t { Regular, Directory, Link, Special, Unknown };

// One reading of an entry's attributes, with the facts of the stat it was
// made with: while those facts are unchanged, so is the reading (writing a
// file changes its times, storing attributes changes its change time).
struct EntryReading {
  // False for a reading not (or no longer) taken.
  bool Valid = false;
  uint8_t Attr = 0;
  bool IsDirectory = false;
  // What storage held: the byte itself, and whether there was a stamp and
  // it matched.
  bool StoredValid = false;
  uint8_t Stored = 0;
  bool StampPresent = false;
  bool StampCurrent = false;
  bool OwnerWritable = false;
  // What the directory reading told of the entry.
  EntryKind Kind = EntryKind::Unknown;
  mode_t Mode = 0;
  dev_t Device = 0;
  ino_t Inode = 0;
  int64_t Size = 0;
  struct timespec Modified = {};
  struct timespec Changed = {};
  // Kept for a later pass over the directory: read in a pass that began a
  // time-stamp step away from the entry's last change, and not changed by
  // the run since.
  bool Reusable = false;
};

// The host's reading of one directory (listing.cpp).
struct HostListing {
  // The DOS directory the search named, with its closing separator, and
  // the host directory it stands for.
  std::string DosDirectory;
  std::string Directory;
  std::vector<std::string> Names;
  std::vector<EntryKind> Kinds;
  // What ReadEntry read of each entry in full, for storing its attributes.
  std::vector<EntryReading> Readings;
  // The file system's clock just before the directory was read: no entry
  // read in this pass has been changed since.
  struct timespec ReadSince = {};
  // The run's last reading of the same directory before this one, whose
  // readings this pass takes over where they still hold, and where this
  // pass's next name is looked for in its names.
  std::shared_ptr<HostListing> Earlier;
  NameOrder EarlierOrder;
};

using NamesByUpperCase = std::unordered_map<std::string, std::vector<std::string>>;

// The names a search read of a directory, and whether one was looked up in
// them since: the first lookup goes over the names, and only a second
// makes an index of them (directory_index.cpp).
struct ListedNames {
  std::shared_ptr<const std::vector<std::string>> Names;
  bool LookedUp = false;
};

// A DOS path turned into a host path: the directories on the way exist
// and were found case-blind; the last component is left as given, for the
// operation to try the exact name first.
struct HostPath {
  std::string Path;
  std::string Directory;
  std::string Name;
};

// The POSIX host's process-wide state, all of it; Reset empties it (but
// the station's lock, which stays with the process). Each field is the
// concern of the file named beside it.
struct PosixState {
  // paths.cpp: the working directory the process started in, from which a
  // drive folder given as a relative path is taken; the host folder of
  // each drive, read once from VASK_DRIVE_X (Z: is the host's root unless
  // set), empty for a drive that does not exist; the current drive and
  // each drive's current directory below its root as host names, learnt
  // from the working directory when first needed.
  std::string StartDirectory;
  bool DrivesKnown = false;
  std::array<std::string, 26> DriveRoots;
  bool CurrentKnown = false;
  char CurrentDrive = 'Z';
  std::array<std::vector<std::string>, 26> Directories;
  // paths.cpp: texts CurrentDirectory handed out, with the drive and
  // directory each stood for: given back, they restore exactly that,
  // whatever the names hold (a backslash in a host name, for one).
  std::vector<std::pair<std::string, std::pair<char, std::vector<std::string>>>> HandedOutDirectories;
  // paths.cpp: the host directory each DOS directory text (with its
  // closing separator) stands for, while the current directory stays.
  std::unordered_map<std::string, std::string> ResolvedDirectories;
  // host_path.cpp: the host directory the process works in, as the host
  // last made it so (empty while unknown): a pass over a directory works
  // in it, a change of the DOS current directory in that.
  std::string WorkingDirectory;
  // directory_index.cpp: the names of each directory this run has read,
  // by upper-case form, kept current with the run's own creations and
  // renames; the names of directories a search has read, gone over at the
  // first lookup and indexed at the second (a pass that looks up one name
  // there, or none, builds no index);
  // directories found on the way along paths, parent and name to path.
  std::unordered_map<std::string, NamesByUpperCase> Indexes;
  std::unordered_map<std::string, ListedNames> Listed;
  std::unordered_map<std::string, std::string> KnownDirectories;
  // listing.cpp and readings.cpp: this run's last reading of each
  // directory by a search, by host directory, with the readings of its
  // entries: a later pass reads no attribute again for an entry whose stat
  // is unchanged, and takes the reading of one that was clear without a
  // look. And the modification time last turned into local time, with what
  // it gave.
  std::unordered_map<std::string, std::shared_ptr<HostListing>> LastListings;
  int64_t LocalTimeSeconds = -1;
  DateTimeRec LocalTime;
  // linux.cpp: the buffer directories are read through.
  std::vector<char> DirectoryBuffer;
  // process.cpp: what a signal that ends the process writes out first,
  // and the host path of a file it removes then, made by the run and not
  // yet whole (set by files.cpp).
  void (*InterruptFlush)() = nullptr;
  std::string UnfinishedPath;
  // locks.cpp: the descriptors that hold the station's locks, for the rest
  // of the process.
  std::vector<int> StationLocks;
};

PosixState& HostState();

// errors.cpp. The DOS code for a host errno value; the failure of a host
// errno value, with strerror's words; a refusal by one of the host's own
// rules, with its words.
int DosCodeForErrno(int error);
DosError ErrorOfErrno(int error);
DosError Refuse(int code, std::string words);

// paths.cpp. 0, or 3 for a missing drive or a missing directory on the
// way; ResolveDosDirectory for a path that must name an existing directory
// as a whole (an empty path is the current directory of the current
// drive).
DosError ResolveDosParent(std::string_view dosPath, HostPath& resolved);
DosError ResolveDosDirectory(std::string_view dosPath, HostPath& resolved);
// Where the drive folders and the current directories come from.
void LearnDrives();

// host_path.cpp. JoinHostPath gives the full host path of a name in a
// directory; EntryPath names it for a call, relative to the working
// directory when that is its directory, so that the call looks up one
// component instead of every one on the way. EnterHostDirectory makes a
// directory the working directory (a DOS code when it cannot be entered);
// WorkIn does so for the pass over a directory, unless it is already.
std::string JoinHostPath(const std::string& directory, std::string_view name);
std::string EntryPath(const std::string& directory, std::string_view name);
DosError EnterHostDirectory(const std::string& hostDirectory);
void WorkIn(const std::string& hostDirectory);

// directory_index.cpp. The entry of hostDirectory that stands for name:
// the exact one, else the first in byte order that equals it ignoring
// ASCII letter case. Reads the directory once a run; the run's own changes
// are noted in the index.
bool FindEntry(const std::string& hostDirectory, std::string_view name, std::string& found);
// When the exact name is missing: changes resolved to the case-blind match
// in the same directory, if there is one; false when there is none.
bool ResolveToCaseVariant(HostPath& resolved);
void NoteEntryAdded(const std::string& hostDirectory, std::string_view name);
void NoteEntryRemoved(const std::string& hostDirectory, std::string_view name);
// The names of a directory (without . and ..), with the kind of each as
// the reading tells it.
bool ReadDirectoryNames(const std::string& hostDirectory, std::vector<std::string>& names,
                        std::vector<EntryKind>* kinds = nullptr);
// Takes a fresh reading of a directory as its index.
void LearnDirectory(const std::string& hostDirectory, const std::vector<std::string>& names);
// A search's fresh reading of a directory, to be indexed when needed.
void NoteDirectoryListed(const std::string& hostDirectory, std::shared_ptr<const std::vector<std::string>> names);
// The subdirectory of hostParent that stands for name, exact or case-blind.
bool FindDirectory(const std::string& hostParent, std::string_view name, std::string& hostDirectory);

// readings.cpp. The stored byte and the stamp, as Samba and Wine keep the
// first: "0x" and hexadecimal digits; "<seconds>.<nanoseconds, 9 digits>
// <size>" of the modification time and size it was stored for.
inline constexpr const char* StoredAttributesName = "user.DOSATTRIB";
inline constexpr const char* StampName = "user.vask.stamp";
std::string StampText(int64_t seconds, int64_t nanoseconds, int64_t size);
uint8_t ParseStoredAttributes(std::string_view text, bool& valid);
// The entry's stored byte; false when none could be read, errno saying
// why.
bool ReadStoredByte(const std::string& hostPath, EntryReading& reading);
// The attribute byte of what storage holds, the permission and the name.
uint8_t FormAttributes(const EntryReading& reading, std::string_view name);
DateTimeRec LocalDateTime(int64_t seconds);
int64_t Nanoseconds(const struct timespec& time);
// What a search tells of the pass an entry is read in: the reading of the
// entry an earlier pass over the directory kept (none when it kept none),
// and the moment the search read the directory.
struct PassOfSearch {
  const EntryReading* Earlier;
  struct timespec ReadSince;
};
// Reads an entry's attributes (following a link) by hostPath, which may
// name it relative to the working directory; false when it is gone or is
// neither a regular file nor a directory. Read in a search's pass, what
// storage held is kept for later passes when the entry's last change lies
// a time-stamp step before the pass began, and taken from an earlier pass
// while the entry's stat is unchanged; an entry an earlier pass found
// clear (stored byte 0, stamp current, writable) is taken from that pass
// without a look: any change since shows by itself in the next run (a
// write in the stamp, a stored byte in itself), and nothing is stored for
// a clear entry.
bool ReadEntryReading(const std::string& hostPath, std::string_view name, EntryReading& reading,
                      const PassOfSearch* pass = nullptr);
// What was kept of an entry of hostDirectory no longer holds: its
// attributes were stored. Given the listing whose reading of the entry
// was used, that reading is no longer kept; any later reading of the
// directory is not kept at all.
void ForgetReading(const std::string& hostDirectory, HostListing* listing = nullptr, std::size_t index = 0);
// The rules of platform/host_rules.h for the host's times: whether a time
// vouches for its entry from moment on, and how long until it does.
bool IsSettledAt(const struct timespec& changed, const struct timespec& moment);
int64_t MillisecondsUntilSettled(const struct timespec& changed, const struct timespec& moment);

// files.cpp. Finds an existing file as DOS opens it: the exact name
// first, then a case-blind match; 2 when there is none, 5 for a directory
// or anything else that is no file, 5 for a read-only file wanted for
// writing.
DosError FindExistingFile(std::string_view path, bool forWriting, HostPath& resolved);

// linux.cpp: the calls that are Linux's own, so that another POSIX system
// is one more file in its place.
// The clock the file system stamps changes with (the kernel's coarse one).
void ReadFileSystemClock(struct timespec& now);
// The times of a stat.
struct timespec ModifiedTime(const struct stat& status);
struct timespec ChangedTime(const struct stat& status);
// Every name of an open directory with its kind, read in large buffers;
// false on a read error.
bool ReadDirectoryEntries(int directory, std::vector<std::string>& names, std::vector<EntryKind>* kinds);
// Renames without ever replacing: 0, or the errno (EINVAL, ENOSYS or
// ENOTSUP when the file system refuses to promise it).
int RenameWithoutReplacing(const std::string& source, const std::string& target);
// An extended attribute of an entry, following a link: its length, or -1
// with errno (ERANGE when buffer is too small; size 0 asks the length).
ssize_t ReadExtendedAttribute(const std::string& hostPath, const char* name, void* buffer, std::size_t size);
// Stores an extended attribute on the entry itself, never following a
// link: 0, or the errno (EPERM for a link, which takes no user attribute).
int StoreExtendedAttribute(const std::string& hostPath, const char* name, const std::string& value);
// Whether the file system of a directory has user extended attributes at
// all, asked without storing one.
bool HasUserAttributes(const std::string& hostDirectory);
// An entry opened without following a link, to change it through what was
// opened: its descriptor (-1 when it could not be opened, errno saying
// why; ELOOP for a link), and the path to change it through when the file
// could be opened only as a path (one its owner may not read).
struct OpenedEntry {
  int Descriptor = -1;
  std::string ThroughPath;
  OpenedEntry() = default;
  OpenedEntry(const OpenedEntry&) = delete;
  OpenedEntry& operator=(const OpenedEntry&) = delete;
  ~OpenedEntry();
};
void OpenEntryItself(const std::string& hostPath, OpenedEntry& entry);
// Through an opened entry: its mode changed, an extended attribute read
// (its length, or -1) or stored (0, or the errno).
int ChangeModeOf(const OpenedEntry& entry, mode_t mode);
ssize_t ReadExtendedAttributeOf(const OpenedEntry& entry, const char* name, void* buffer, std::size_t size);
int StoreExtendedAttributeOf(const OpenedEntry& entry, const char* name, const std::string& value);
// The immutable or append-only flag (chattr +i, +a).
bool IsImmutable(const std::string& hostPath, bool directory);

// The host primitives, by the concern of their file.
DosError PosixOpenFile(std::string_view path, OpenAccess access, HostFilePtr& file);
DosError PosixCreateFile(std::string_view path, HostFilePtr& file);
DosError PosixReadAt(HostFile& file, int64_t offset, void* bytes, std::size_t count, std::size_t& got);
DosError PosixWrite(HostFile& file, int64_t offset, const void* bytes, std::size_t count);
DosError PosixFileSize(HostFile& file, int64_t& size);
DosError PosixTruncate(HostFile& file, int64_t size);
DosError PosixCloseFile(HostFile& file);
std::string_view PosixOpenedPath(const HostFile& file);
DosError PosixRemoveFile(std::string_view path);
void PosixRemoveWhenInterrupted(std::string_view path);
DosError PosixListDirectory(std::string_view directory, std::shared_ptr<HostListing>& listing,
                       std::vector<ListedName>& names);
bool PosixReadEntry(HostListing& listing, std::size_t index, SearchDetail detail, EntryFacts& facts);
DosError PosixSetAttributes(std::string_view path, uint8_t attr, const FileId* expected);
DosError PosixIdentifyFile(std::string_view path, FileId& id);
DosError PosixSetEntryAttributes(HostListing& listing, std::size_t index, uint8_t attr);
DosError PosixRename(std::string_view oldPath, std::string_view newPath);
bool PosixEntryExists(std::string_view path);
DosError PosixIdentifyDirectory(std::string_view path, DirectoryId& id);
DosError PosixKeepsAttributes(std::string_view directory, bool& keeps);
DosError PosixFindWriteHindrance(std::string_view path, WriteHindrance& hindrance);
std::string PosixCurrentDirectory(int drive);
DosError PosixChangeDirectory(std::string_view path);
std::string PosixHostPathOf(std::string_view path);
std::string PosixFoldName(std::string_view name);
DosError PosixLockEntry(std::string_view path, bool directory, unsigned waitSeconds);
DosError PosixIsEntryLocked(std::string_view path, bool directory, bool& locked);
void PosixStart();
std::string PosixEnvValue(const std::string& name);
DosError PosixWriteOutput(std::string_view bytes);
void PosixWriteError(std::string_view bytes);
void PosixOnInterrupt(void (*flush)());
void PosixHoldInterrupts(bool held);
void PosixExit(int level);
void PosixReadClock(ClockReading& reading);
int32_t PosixTickCount();
void PosixDelay(unsigned milliseconds);
