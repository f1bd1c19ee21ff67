// The DOS and BIOS services the program uses, written once for every host.
// They keep the DOS rules (path lengths, search masks and wildcards, the
// current directory texts) and reach the system only through the host
// primitives of platform/host.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint8_t AttrReadOnly = 0x01;
inline constexpr uint8_t AttrHidden = 0x02;
inline constexpr uint8_t AttrSystem = 0x04;
inline constexpr uint8_t AttrVolumeLabel = 0x08;
inline constexpr uint8_t AttrDirectory = 0x10;
inline constexpr uint8_t AttrArchive = 0x20;
// The bits an entry's attributes can be set to.
inline constexpr uint8_t AttrSettable = AttrReadOnly | AttrHidden | AttrSystem | AttrArchive;
// A search mask that reaches every file, whatever its bits, and no
// directory.
inline constexpr uint8_t MaskEveryFile = AttrReadOnly | AttrHidden | AttrSystem | AttrVolumeLabel | AttrArchive;

// DOS error codes the callers look at, and those the hosts give.
inline constexpr int DosFileNotFound = 2;
inline constexpr int DosPathNotFound = 3;
inline constexpr int DosTooManyOpenFiles = 4;
inline constexpr int DosAccessDenied = 5;
inline constexpr int DosInvalidHandle = 6;
inline constexpr int DosNotEnoughMemory = 8;
inline constexpr int DosInvalidData = 13;
inline constexpr int DosInvalidDrive = 15;
inline constexpr int DosNotSameDevice = 17;
inline constexpr int DosNoMoreFiles = 18;
inline constexpr int DosWriteFault = 29;
// A file that is still being written: its attributes are left as they are.
inline constexpr int DosFileInUse = 32;
inline constexpr int DosLockViolation = 33;
inline constexpr int DosGeneralFailure = 31;
inline constexpr int DosNotSupported = 50;
inline constexpr int DosFileExists = 80;
inline constexpr int DosShortRead = 100;
inline constexpr int DosShortWrite = 101;
// An operation on a file that is not open.
inline constexpr int DosFileNotOpen = 103;

// What an operation that can fail gives: a DOS code (0 for success) with
// the host's own words for it where the host refused (strerror, the
// system's message, or a rule of the host's own). The words travel with
// the failure they belong to; no later call can overwrite them.
struct DosError {
  int Code = 0;
  std::string Words;
  explicit operator bool() const { return Code != 0; }
};
// A failure of a DOS rule, with no words of the host's.
inline DosError DosFailure(int code) { return DosError{code, {}}; }
// What a DOS code means, in a few words.
std::string MeaningOfCode(int code);

// The form of every path the layer takes and gives, chosen once for the
// process before any path is used.
//
// Dos, the default: a DOS path, led through the drive table (a drive
// letter, VASK_DRIVE_X), with "\" or "/" between its names and DOS's
// limits of length. Host: the host's own path, as it stands: "/" alone
// between names (a backslash and a colon are characters of a name), no
// drive, a relative path taken from the current directory, ".." as the
// host takes it, and no limit of length but the host's own. In both, a
// name is found exactly, else ignoring letter case where no entry has it
// exactly; creating and renaming never replace an entry. A POSIX host
// takes host paths; Windows takes DOS paths alone.
enum class PathForm : uint8_t { Dos, Host };
// 0 with the form chosen (or chosen already); else the form stays as it
// was: 50 on a host that takes no host paths, 31 once a path has been
// used in the form there is.
DosError ChoosePathForm(PathForm form);
PathForm ChosenPathForm();
// A name in a directory, as the chosen form writes it. DOS: the
// directory, a backslash and the name, as the mailer's programs join them
// (an empty directory gives "\NAME", on the current drive's root). Host:
// the directory and the name with one "/" between them, the directory's
// closing one if it has one; an empty directory gives the name alone.
std::string JoinPath(std::string_view directory, std::string_view name);
// The last name of a path: DOS, what follows its last backslash or slash;
// host, its last slash. The whole path when it has none.
std::string_view LastNameOf(std::string_view path);

// The longest DOS path a file operation takes, and the longest a change of
// directory takes. Longer paths are refused, never cut into another name.
inline constexpr std::size_t FilePathLimit = 79;
inline constexpr std::size_t DirectoryPathLimit = 127;
// The refusal of a path longer than limit, as every service here gives it:
// 3, with the words "the path is N characters long, longer than DOS
// allows (LIMIT)"; no failure for a path within the limit, nor for any in
// host form, where the host's own limit alone applies.
DosError CheckPathLength(std::string_view path, std::size_t limit);

// Called once by main before anything else.
void StartPlatform(int argc, char** argv);

std::string EnvValue(std::string_view name);
// Standard input read to its end, at most most bytes: what another
// program hands over (binkd's session, from VASK's hook). A host without
// host paths has no such input (50).
DosError ReadStandardInput(std::string& bytes, std::size_t most);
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
// Lets the given time pass.
void Delay(unsigned milliseconds);
// The longest step in which any file system keeps times (FAT's two
// seconds).
inline constexpr int64_t CoarsestTimeStepMilliseconds = 2000;
// How far the clock a file system stamps changes with may lag the host's
// real-time clock, which the layer reads: Linux stamps with its coarse
// clock (or, with multigrain times, the real one), which lags by up to a
// tick, and more right after a sleep (a tick of 4 ms at HZ 250 lagged
// 7.4 ms here; 10 ms at HZ 100); Windows' system time moves in steps of
// 15.6 ms.
inline constexpr int64_t FileClockLagMilliseconds = 30;
// The longest a file's time needs to vouch for it, and so the longest a
// run waits for the files written last.
inline constexpr int64_t LongestSettleMilliseconds = CoarsestTimeStepMilliseconds + FileClockLagMilliseconds;

struct DateTimeRec {
  uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0;
};
using PackedTime = int32_t;
PackedTime PackDateTime(const DateTimeRec& time);

// Which state of an entry a reading saw. Two readings of the same entry
// with equal versions saw the same file, unchanged: same size, same times,
// same stored attributes.
struct EntryVersion {
  uint64_t Parts[5] = {};
  bool operator==(const EntryVersion&) const = default;
};

struct SearchEntry {
  // A symbolic link (or another reparse point) counts as what it points
  // to; IsLink tells that the entry itself is one.
  bool IsLink = false;
  uint8_t Attr = 0;
  PackedTime Time = 0;
  int64_t Size = 0;
  std::string Name;
  EntryVersion Version;
  // Whether the reading vouches for the entry: its last change lies at
  // least one step of its file system's time stamps away from the
  // reading, so that any later change shows in its Version. A change
  // within the step of the last one may leave every time as it was.
  bool Settled = false;
  // How long from the reading, in milliseconds, until the entry's
  // modification time vouches for it the same way (0 when it does): its
  // attributes are stored only then. And whether that time lies a step
  // or more ahead of the clock (a sender's clock or zone ahead of ours).
  int64_t SettlesIn = 0;
  bool DatedAhead = false;
};

// How much of each entry a search reads. Names gives the name, and of the
// attribute byte only what the mask needs (hidden, system, directory):
// for a pass that looks at names alone, such as the message numbering.
enum class SearchDetail : uint8_t { Full, Names };

// The host's own reading of one directory; opaque above the host.
struct HostListing;

struct SearchRec;
// SearchFirst and SearchNext give the search's status, as DOS does: 0 with
// an entry found, else DosNoMoreFiles (or, for a directory that cannot be
// read, the code of search.Failure).
int SearchFirst(std::string_view pattern, uint8_t mask, SearchRec& search, SearchDetail detail = SearchDetail::Full);
int SearchNext(SearchRec& search);
// How many names of the directory the pattern matched: the most entries
// the search can give (the hidden, system and directory ones its mask
// leaves out, and those gone since, among them).
std::size_t MatchCount(const SearchRec& search);
// Sets the attribute byte of the entry the search found last (0 clears
// all), from what the search read of it. A link, or anything but a regular
// file, is never given attributes (5); an entry that already holds attr is
// not written again. A file written so recently that a later write could
// leave its time and size as they are is left as it is (DosFileInUse): no
// stamp is stored that such a write would not change, so the file counts
// as new until it has settled; and the stamp stored is that of the
// search's reading, so a file written since that reading still counts as
// written. A search that read names alone read too little to store from
// (5).
DosError SetFoundAttributes(const SearchRec& search, uint8_t attr);

// One directory search. SearchFirst reads the directory once; SearchNext
// walks that snapshot, so renames during a pass do not disturb it, and
// reads each entry's facts when it comes to it. A host may work in the
// searched directory while the pass goes on; once the search is over
// (SearchNext found no more, or the SearchRec is gone) the process works
// where the DOS current directory is again. A caller reads the search's
// status and what it found; the walk is the search's own.
struct SearchRec {
  int SearchStatus = DosNoMoreFiles;
  // Why the directory could not be read, when it could not.
  DosError Failure;
  SearchEntry Found;
  // Names in the directory that no path of the chosen form can carry
  // safely: never returned, never touched. In DOS form a name with a
  // backslash, a colon or a control character; in host form, which takes
  // a backslash and a colon as they stand, one with a control character,
  // which no console or log line carries whole.
  std::size_t PassedOver = 0;

 private:
  friend int SearchFirst(std::string_view pattern, uint8_t mask, SearchRec& search, SearchDetail detail);
  friend int SearchNext(SearchRec& search);
  friend std::size_t MatchCount(const SearchRec& search);
  friend DosError SetFoundAttributes(const SearchRec& search, uint8_t attr);
  // The directory the pattern named, as given (with its separator), and
  // the snapshot: the host's reading, and where in it the names that
  // match lie.
  std::string Directory;
  std::shared_ptr<HostListing> Listing;
  std::vector<std::size_t> Matches;
  std::vector<std::string> MatchNames;
  std::size_t NextMatch = 0;
  // Where in the host's reading the entry in Found lies.
  std::size_t FoundIndex = 0;
  uint8_t Mask = 0;
  SearchDetail Detail = SearchDetail::Full;
};

// Renames without ever replacing a file.
DosError RenameFile(std::string_view oldPath, std::string_view newPath);

// What identifies a directory whatever the spelling of its path: its
// volume and the object on it.
struct DirectoryId {
  uint64_t Volume = 0;
  uint64_t Object = 0;
  bool operator==(const DirectoryId&) const = default;
};
DosError IdentifyDirectory(std::string_view path, DirectoryId& id);
// Whether the file system of a directory keeps the attributes VASK stores;
// found without writing anything.
DosError KeepsAttributes(std::string_view directory, bool& keeps);

// The host's own name for a DOS path, for an operator to read: as far as
// the path leads, with what is missing of it as given; empty when its
// drive does not exist. A host path (host form) is its own name.
std::string HostPathOf(std::string_view path);
// The compatibility layer the program runs under, as its name and version
// ("wine 8.0"), or empty when it runs on the system itself.
std::string CompatibilityLayer();

// The station's locks: an exclusive lock tied to a file or a directory
// itself (nothing is made or changed in it), which goes with the process,
// so that a run that is killed leaves none behind. LockEntry takes one,
// waiting while another process holds it at most waitMilliseconds, and
// takes the time it waited off them, so that one wait bounds several
// locks: 0 when taken (or held by this process already), DosLockViolation
// when another holds it still, another code when it cannot be locked at
// all (2 or 3 when there is no such entry). A file is locked as it is open
// for reading and writing, so a process that may not write it cannot
// lock it. The lock is on the entry the path names when LockEntry
// returns: one renamed away and replaced while a process waited for it is
// let go, and what stands under the path now is locked, within the wait.
DosError LockEntry(std::string_view path, bool directory, unsigned& waitMilliseconds);

// The current drive and each drive's current directory, kept by the drive
// table (platform/drive_table.h). Drive 0 is the current drive, 1 is A:.
// Gives X:\PATH. In host form there are no drives: drive 0 gives the
// host path of the current directory, any other nothing.
std::string CurrentDirectory(int drive);
// A text CurrentDirectory gave restores exactly what it stood for,
// whatever its length and whatever the host names in it hold. In host
// form the path is the host's.
DosError ChangeDirectory(std::string_view path);

[[noreturn]] void ExitProgram(int level);
// "Runtime error ", the code as three digits, " at ", the location as
// SSSS:OOOO and a full stop, as DOS programs wrote it (without its line
// end); the one form of the line, for the console and for whoever quotes
// it.
std::string RuntimeErrorLine(int code, uint32_t location);
// Writes that line on the console with its CR LF, after the open text
// files have been written out, so that the log keeps what was written
// before it.
DosError WriteRuntimeErrorLine(int code, uint32_t location);

DosError WriteConsole(std::string_view text);
// A warning DOS had no line for: one line on standard error.
void WriteWarning(std::string_view text);

// For the station tool alone, which tells what a run would do without
// doing it, and releases held files.

// Whether an entry of that name exists, in any letter case.
bool EntryExists(std::string_view path);

// What identifies a file whatever its name: its volume, the object on it,
// and how many names lead to it.
struct FileId {
  uint64_t Volume = 0;
  uint64_t Object = 0;
  uint32_t Links = 0;
  bool IsSameFile(const FileId& other) const { return Volume == other.Volume && Object == other.Object; }
};
// The identity of the plain file a path names itself: a link, a directory
// or anything else is refused (5).
DosError IdentifyFile(std::string_view path, FileId& id);
// Sets the attribute byte of the file a path names (0 clears all) as
// SetFoundAttributes does without a search: a link, or anything but a
// regular file, is refused (5), a file written within a step of the clock
// is left as it is (DosFileInUse). And only for that very file, checked
// when the attributes are stored: 5 when the path leads to another file
// now, or another name leads to the file too (a hard link), which would
// change a file outside.
DosError SetAttributesOfFile(std::string_view path, const FileId& expected, uint8_t attr);

// The form under which the host's lookup takes two names for the same:
// names whose forms are equal are one DOS name.
std::string FoldName(std::string_view name);

// What would keep this process from writing to an entry (a file, or the
// names of a directory), found without writing anything.
enum class WriteHindrance : uint8_t { None, ReadOnlyFile, ReadOnlyFileSystem, Immutable, NoPermission };
DosError FindWriteHindrance(std::string_view path, WriteHindrance& hindrance);
// What a hindrance is, in a few words; empty for none.
std::string MeaningOfHindrance(WriteHindrance hindrance);

// Whether another process holds the lock on an entry now, asked of the
// lock itself; none is held afterwards.
DosError IsEntryLocked(std::string_view path, bool directory, bool& locked);

// For the test build alone.

// Forgets what the layer and its host have learnt (the current drive and
// directories, directory readings, the path form, which is DOS again),
// for tests that change the working directory or the drive settings.
void ResetPlatform();
// SetAttributesOfFile for whatever file the path names, for the tests of
// the hosts' attributes: the run stores attributes through its search,
// the release through SetAttributesOfFile.
DosError SetAttributes(std::string_view path, uint8_t attr);
