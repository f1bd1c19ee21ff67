// What the files of the POSIX host share among themselves; not for callers
// outside src/platform/posix. The host's files, by concern:
//   host_calls.cpp      the table of primitives and the state record
//   errors.cpp          errno as DOS codes, and the words of a refusal
//   process.cpp         start, environment, console, signals, clock, exit
//   paths.cpp           the drives' folders, DOS paths to host paths,
//                       and host paths taken as they stand (host form)
//   host_path.cpp       a directory and a name as one host path, and the
//                       directory the process works in
//   directories.cpp     the run's one record of each host directory
//   listing.cpp         a search's pass over a directory and its entries
//   readings.cpp        the attribute byte of an entry
//   attributes.cpp      storing attributes, and what keeps a write
//   files.cpp           opening, creating, reading and writing files
//   rename.cpp          renames that never replace a file
//   locks.cpp           the station's lock
//   linux.cpp           the calls that are Linux's own
//
// Three contracts hold the host together.
//
// The directory cache: what the run knows of a host directory is one
// record (directories.cpp), and every change the run makes to an entry or
// to the current directory passes through NoteChange, which keeps the
// record true to what the run did. A record holds the names of the
// directory's last reading in their order with the names the run added
// since, an index of them by upper case made at the second lookup, what
// the last passes read of its entries, and the subdirectories found on
// the way along paths. What another process changes is not in it; the
// next reading of the directory finds it, and since no create or rename
// ever replaces an entry, a name missing from the record never costs a
// file. A reading of an entry is kept for a later pass only while it
// vouches for the entry (the settle rule of platform/host_rules.h, at the
// moment the pass read the directory) and the run has not changed the
// entry since. Per entry a record keeps what a later pass needs and no
// more: the name, its kind, and 32 bytes of a kept reading. A reading that
// served one lookup and no more is given up when a pass reads another
// directory (the run looks a name up right after it read the directory:
// the notice's after the numbering).
//
// The working directory: between passes the process works where the DOS
// current directory is (where it started, until ChangeDirectory moves it).
// A search's pass works in the directory it reads, so that its calls look
// up one component instead of every one on the way: it enters the
// directory when the directory is read and goes back when the pass ends
// (its listing is let go: SearchNext found no more, or the search was
// dropped). A change of the DOS current directory during a pass moves
// the process for good; the pass then goes back nowhere. Only one pass at
// a time is away: one that begins while another is names its entries by
// full paths.
//
// Host paths (dos.h's PathForm::Host, paths.cpp): a path's directory part
// is taken as it stands, absolute from the current folder
// (PosixState::CurrentFolder, where EnterFolder last went), with one look
// at it (a walk from the root that finds each folder case-blind only where
// a name on the way is missing exactly), noted for the paths that name it
// the same way until the current directory changes; "." and ".." stay in
// the path for the system to take. The records of the host's directories,
// the passes and the lookups are the same as for DOS paths.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/host.h"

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
  // The stamp matched the file, but was stored for a time ahead of the
  // clock and the file changed once the clock came near it: it vouches
  // for nothing (StampCurrent is false).
  bool StampUnvouched = false;
  bool OwnerWritable = false;
  // What the directory reading told of the entry.
  EntryKind Kind = EntryKind::Unknown;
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

// The names of one reading of a directory (without . and ..), in the
// directory's order, then the names the run added there since; each with
// its kind as the reading told it, and whether the run removed it since.
// A pass over the directory and its record share one: the pass counts
// only the names the reading gave. The names lie end to end in one text,
// each closed by a NUL, so that a directory of many thousand names costs
// little more than their bytes.
struct DirectoryNames {
  std::string Text;
  // Where each name begins in Text, and one past the last.
  std::vector<uint32_t> Starts{0};
  std::vector<EntryKind> Kinds;
  std::vector<bool> Gone;
  std::size_t Count() const { return Kinds.size(); }
  std::string_view Name(std::size_t slot) const {
    return std::string_view(Text.data() + Starts[slot], Starts[slot + 1] - Starts[slot] - 1);
  }
  void Add(std::string_view name, EntryKind kind) {
    Text.append(name);
    Text.push_back('\0');
    Starts.push_back(static_cast<uint32_t>(Text.size()));
    Kinds.push_back(kind);
    Gone.push_back(false);
  }
};

// The run's record of one host directory; its fields are directories.cpp's
// alone.
struct HostDirectory;

// One search's pass over a directory (listing.cpp): the names its reading
// gave, and the reading of the entry it read last, for storing that
// entry's attributes. When it is let go, the pass is over.
struct HostListing {
  // The host directory the search named, and the DOS text it named it by.
  std::string Directory;
  std::string SearchedAs;
  std::shared_ptr<HostDirectory> Record;
  std::shared_ptr<const DirectoryNames> Names;
  std::size_t Count = 0;
  // The file system's clock just before the directory was read: no entry
  // read in this pass has been changed since.
  struct timespec ReadSince = {};
  EntryReading Last;
  std::size_t LastIndex = SIZE_MAX;
  // Where the process worked before the pass entered the directory (a
  // descriptor of it, -1 when the pass did not leave it, and its host path
  // as far as known), to go back there when the pass is over.
  int HomeDescriptor = -1;
  std::string Home;
  HostListing() = default;
  HostListing(const HostListing&) = delete;
  HostListing& operator=(const HostListing&) = delete;
  ~HostListing();
};

// A path the layer gave, turned into a host path: the directories on the
// way exist and were found exactly, else case-blind; the last component
// is left as given, for the operation to try the exact name first.
struct HostPath {
  std::string Path;
  std::string Directory;
  std::string Name;
};

// The POSIX host's process-wide state, all of it; Reset empties it (but
// the station's lock, which stays with the process). Each field is the
// concern of the file named beside it.
struct PosixState {
  // paths.cpp: the working directory the process started in, learnt at
  // its start: a drive folder given as a relative path is taken from it.
  std::string StartDirectory;
  // paths.cpp: whether every path the layer hands the host is the host's
  // own, as it stands (TakeHostPaths), not a DOS one; and then the host
  // path of the current directory, which a relative path is taken from,
  // as EnterFolder last made it so (the process is there between passes).
  bool HostPaths = false;
  std::string CurrentFolder;
  // host_path.cpp: the host directory the process works in, as the host
  // last made it so (empty while unknown), and the pass that entered it,
  // which goes back when it is over (none while the process is where the
  // DOS current directory is).
  std::string WorkingDirectory;
  HostListing* AwayPass = nullptr;
  // directories.cpp: the record of each host directory the run has met,
  // by its host path; and the host directory each DOS directory text (with
  // its closing separator) stands for, while the current directories stay.
  std::unordered_map<std::string, std::shared_ptr<HostDirectory>> HostDirectories;
  std::unordered_map<std::string, std::string> ResolvedDirectories;
  // readings.cpp: the modification time last turned into local time, with
  // what it gave.
  int64_t LocalTimeSeconds = -1;
  DateTimeRec LocalTime;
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

// paths.cpp. A path the layer gave, as a host path: a DOS path through
// the drive table (platform/drive_table.h), or in host form the host's
// own, made absolute from the current folder. 0, or 3 for a missing
// drive or a missing directory on the way (in host form also the host's
// own refusal, ENAMETOOLONG or EACCES); ResolveDirectory for a path that
// must name an existing directory as a whole (an empty path is the
// current directory of the current drive).
DosError ResolvePath(std::string_view path, HostPath& resolved);
DosError ResolveDirectory(std::string_view path, HostPath& resolved);

// host_path.cpp. JoinHostPath gives the full host path of a name in a
// directory; EntryPath names it for a call, relative to the working
// directory when that is its directory, so that the call looks up one
// component instead of every one on the way. EnterHostDirectory makes a
// directory the working directory for good (a DOS code when it cannot be
// entered). EnterForPass enters the directory of a pass, unless the
// process works there already, or another pass has left the process's
// own directory (its entries are then named by full paths); LeaveAfterPass
// goes back where the pass found the process.
std::string JoinHostPath(const std::string& directory, std::string_view name);
std::string EntryPath(const std::string& directory, std::string_view name);
DosError EnterHostDirectory(const std::string& hostDirectory);
void EnterForPass(HostListing& pass);
void LeaveAfterPass(HostListing& pass);

// directories.cpp: the one record of each host directory.
//
// The entry of hostDirectory that stands for name: the exact one, else the
// first in byte order that equals it ignoring ASCII letter case. The
// directory is read when the run has no names of it; the first lookup
// after a reading goes over the names, a second makes the index.
bool FindEntry(const std::string& hostDirectory, std::string_view name, std::string& found);
// When the exact name is missing: changes resolved to the case-blind match
// in the same directory, if there is one; false when there is none.
bool ResolveToCaseVariant(HostPath& resolved);
// The subdirectory of hostParent that stands for name, exact or case-blind.
bool FindDirectory(const std::string& hostParent, std::string_view name, std::string& hostDirectory);
// The host directory a DOS directory text stood for when last resolved
// (false when it is not known), and the noting of one.
bool FindResolvedDirectory(const std::string& dosDirectory, std::string& hostDirectory);
void NoteResolvedDirectory(std::string dosDirectory, const std::string& hostDirectory);
// A fresh reading of a directory for a search's pass: its names are the
// record's from now on, and what earlier passes kept of the entries that
// stayed goes over to them. False when the directory cannot be read.
bool ReadDirectoryForPass(const std::string& hostDirectory, std::shared_ptr<HostDirectory>& record,
                          std::shared_ptr<const DirectoryNames>& names);
// What an earlier pass kept of the entry at slot of a pass's names (false
// when nothing, or the record has been read anew since); and the keeping
// of what the pass read of it (nullptr: it is gone, or is no file).
bool FindKeptReading(HostDirectory& record, const DirectoryNames& names, std::size_t slot, EntryReading& earlier);
void KeepReading(HostDirectory& record, const DirectoryNames& names, std::size_t slot, const EntryReading* reading);
// Every change the run makes passes here: an entry it added to a
// directory (or found there when it wanted to add one), one it removed,
// one it changed (opened for writing, or stored attributes on, or tried
// to), and a change of the DOS current directory, after which a DOS
// directory text may stand for another directory.
enum class Change : uint8_t { Added, Removed, Changed, CurrentDirectory };
void NoteChange(Change change, const std::string& hostDirectory = {}, std::string_view name = {});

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
// The rules of platform/host_rules.h for the host's times: whether a time
// vouches for its entry from moment on, and how long until it does.
bool IsSettledAt(const struct timespec& changed, const struct timespec& moment);
int64_t MillisecondsUntilSettled(const struct timespec& changed, const struct timespec& moment);

// files.cpp. Finds an existing file as DOS opens it: the exact name
// first, then a case-blind match; 2 when there is none, 5 for a directory
// or anything else that is no file, 5 for a read-only file wanted for
// writing.
DosError FindExistingFile(std::string_view path, bool forWriting, HostPath& resolved);

// process.cpp: the clock a file's times are compared with when they are
// to vouch for it. Linux stamps a change with its coarse clock, or with
// the real one where it keeps multigrain times (a file read right after
// its write is dated past the coarse clock then): the real clock is the
// one no file's time passes.
void ReadRealTimeClock(struct timespec& now);

// linux.cpp: the calls that are Linux's own, so that another POSIX system
// is one more file in its place.
// Has large blocks of memory given back to the system when they are freed.
void GiveBackLargeBlocks();
// The times of a stat.
struct timespec ModifiedTime(const struct stat& status);
struct timespec ChangedTime(const struct stat& status);
// Every name of a directory with its kind, read in large buffers; false
// when it cannot be opened or read.
bool ReadDirectoryEntries(const std::string& hostDirectory, DirectoryNames& names);
// Renames without ever replacing: 0, or the errno (EINVAL, ENOSYS or
// ENOTSUP when the file system refuses to promise it).
int RenameWithoutReplacing(const std::string& source, const std::string& target);
// An extended attribute of an entry, following a link: its length, or -1
// with errno (ERANGE when buffer is too small; size 0 asks the length).
ssize_t ReadExtendedAttribute(const std::string& hostPath, const char* name, void* buffer, std::size_t size);
// Stores an extended attribute on the entry itself, never following a
// link: 0, or the errno (EPERM for a link, which takes no user attribute).
int StoreExtendedAttribute(const std::string& hostPath, const char* name, const std::string& value);
// Removes an extended attribute from the entry itself: 0, or the errno.
int RemoveExtendedAttribute(const std::string& hostPath, const char* name);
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
int RemoveExtendedAttributeOf(const OpenedEntry& entry, const char* name);
// A descriptor of the directory the process works in, to come back to it
// exactly (-1 when none can be had).
int OpenWorkingDirectory();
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
std::string PosixListedPath(const HostListing& listing, std::size_t index);
DosError PosixSetAttributes(std::string_view path, uint8_t attr, const FileId* expected);
DosError PosixIdentifyFile(std::string_view path, FileId& id);
DosError PosixSetEntryAttributes(HostListing& listing, std::size_t index, uint8_t attr);
DosError PosixRename(std::string_view oldPath, std::string_view newPath);
bool PosixEntryExists(std::string_view path);
DosError PosixIdentifyDirectory(std::string_view path, DirectoryId& id);
DosError PosixKeepsAttributes(std::string_view directory, bool& keeps);
DosError PosixFindWriteHindrance(std::string_view path, WriteHindrance& hindrance);
std::string PosixStartFolder();
void PosixDriveFolders(const std::array<std::string, 26>& texts, const std::string& start,
                       std::array<std::string, 26>& folders);
bool PosixFolderHolds(const std::string& folder, const std::string& inner, std::vector<std::string>& names);
DosError PosixFindFolder(const std::string& root, const std::vector<std::string>& names, std::string& folder,
                         std::vector<std::string>& stored);
DosError PosixEnterFolder(const std::string& folder);
void PosixTakeHostPaths();
std::string PosixCurrentFolder();
std::string PosixHostPathOf(std::string_view path);
std::string PosixFoldName(std::string_view name);
DosError PosixLockEntry(std::string_view path, bool directory, unsigned& waitMilliseconds);
DosError PosixIsEntryLocked(std::string_view path, bool directory, bool& locked);
void PosixStart();
std::string PosixEnvValue(const std::string& name);
DosError PosixWriteOutput(std::string_view bytes);
void PosixWriteError(std::string_view bytes);
DosError PosixReadInput(std::string& bytes, std::size_t most);
void PosixOnInterrupt(void (*flush)());
void PosixHoldInterrupts(bool held);
void PosixExit(int level);
void PosixReadClock(ClockReading& reading);
int32_t PosixTickCount();
void PosixDelay(unsigned milliseconds);
