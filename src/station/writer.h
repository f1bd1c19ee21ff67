// Writes the files of a mailer directory ("station"): the mailer's own
// binary files with every byte VASK does not read set to zero, VASK.CFG,
// and inbound files with or without stored DOS attributes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "shared/number_text.h"

using Bytes = std::vector<uint8_t>;

struct SetupFields {
  // As the mailer stores them: a directory with its closing backslash.
  std::string NetmailDir;
  std::string InboundDir;
  NodeAddress OwnAddress;
  std::string SysopName;
};

struct HistoryFields {
  DateTimeRec SessionTime;
  NodeAddress Remote;
  int32_t BytesReceived = 0;
};

struct PasswordFields {
  NodeAddress Address;
  std::string Password;  // at most 8 characters are stored
  uint8_t Flags = 1;
};

// The size of SETUP.FD as written: room for every field read, and zeros.
inline constexpr std::size_t SetupFileSize = 10240;

Bytes SetupFileBytes(const SetupFields& fields);
// Why the fields do not fit where SETUP.FD keeps them (a directory that
// would run into the next field, or past what VASK reads of it), or ""
// when they fit.
std::string SetupFieldsProblem(const SetupFields& fields);
Bytes HistoryRecordBytes(const HistoryFields& fields);
Bytes PasswordEntryBytes(const PasswordFields& fields);
// The lines of a DOS text file, each ended with CR LF.
std::string DosTextLines(const std::vector<std::string>& lines);

// File writing on the host; false with a message on standard error when
// the file cannot be written.
bool WriteWholeFile(const std::string& path, std::string_view bytes);
bool WriteWholeFile(const std::string& path, const Bytes& bytes);
bool AppendToFile(const std::string& path, const Bytes& bytes);
// Stores the DOS attribute byte: on a POSIX host as Samba and Wine do
// (user.DOSATTRIB); on Windows as the file's own attribute bits, where a
// file with the archive bit alone has nothing stored.
bool StoreAttributes(const std::string& path, uint8_t attr);
std::optional<std::string> StoredAttributes(const std::string& path);
// What VASK's host gives as the identity of the folder a host path names
// (its volume and the object on it), read on the host: 0, or 3 when there
// is no such folder, 5 when it cannot be reached.
int IdentifyHostFolder(const std::string& path, DirectoryId& id);
// A host path made absolute from the working directory.
std::string HostPathFromHere(const std::string& path);

// What an entry is, read without following a link: its kind, its number
// of links, and where it lies (the file system's volume and, on Linux,
// the mount), so that making a station anew never goes through a link nor
// into another file system.
enum class HostEntryKind { Missing, File, Folder, Link, Other };
struct HostEntry {
  HostEntryKind Kind = HostEntryKind::Missing;
  uint64_t Links = 0;
  uint64_t Volume = 0;
  uint64_t Mount = 0;
};
// True with the facts (Missing where nothing is there); false with the
// host's reason when the entry cannot be read.
bool ReadHostEntry(const std::string& path, HostEntry& facts, std::string& reason);
// Whether path names an entry, through any link.
bool HostPathExists(const std::string& path);
// Reads at most most bytes of a plain file with one link, never through a
// link: false with what the entry is instead, or the host's reason.
bool ReadPlainFile(const std::string& path, std::size_t most, std::string& text, std::string& reason);
// Writes text as the whole of a plain file with one link, made where
// nothing is: never through a link, so that no other file is written.
// False with a message on standard error.
bool RewritePlainFile(const std::string& path, std::string_view text);
// Attributes as a run of VASK leaves them: 0x0 with the stamp of the
// file's present modification time and size.
bool StoreClearedAttributes(const std::string& path);

enum class StationOutcome { Unprotected, Protected, Twit, Outbound };

struct StationCounts {
  long Messages = 10;
  long NewFiles = 3;
  long OldFiles = 0;
  long Passwords = 1;
  long Twits = 1;
  long HistoryRecords = 1;
  StationOutcome Outcome = StationOutcome::Unprotected;
  // A drive letter: SETUP.FD and VASK.CFG name the folders (then in upper
  // case, FD, NETMAIL, ...) as DOS paths on that drive, mapped to DIR, as a
  // mailer in an emulator names them. 0: by their host paths.
  char Drive = 0;
};

// The file that marks a folder as a station vask-station made, and lists
// every folder and file it made there (relative, "/" between names, a
// folder with a closing "/"), after the line StationListHeading. Only a
// folder that holds it is ever made anew, and only what it lists, and
// what a run of VASK made of that, is removed then.
inline constexpr const char* StationMarkerName = "MADE-BY-VASK-STATION";
inline constexpr const char* StationListHeading = "Made by vask-station:";

// Makes a whole station for the counts in dir, a folder that does not
// exist yet, is empty, or is a station made before (marked, and neither
// the working directory nor a folder that holds it): dir/fd holds the
// mailer's files and VASK.CFG, and every directory is written as an
// absolute host path, so that VASK finds them wherever it runs. A station
// made before is made anew only while it holds nothing but what its
// marker lists and what a run of VASK leaves of that (fd/VASK.LOG, the
// notices in netmail, the made inbound files moved into unprot or twit),
// each as it was made (a folder a real folder, a file a plain file with
// one link), all on the file system of dir. Gives the exit status: 0
// made, with one line on standard output that says how to run VASK on it
// (and a warning on standard error where a run would compose DOS paths
// longer than DOS takes); 1 a file or folder could not be written or
// removed; 2 refused, with what dir holds on standard error and nothing
// touched.
int MakeStation(const std::string& dir, const StationCounts& counts);
// The command line that runs VASK on the station in folder, in the host's
// shell: cd to it, FD=fd.
std::string RunRecipe(const std::string& folder, char drive = 0);

#ifdef _WIN32
// Texts of the OEM code page and the system's UTF-16, both ways, as VASK's
// Windows host turns them: the one conversion of the station writer and
// of the tests. WidePathOf also takes "/" as "\\", as VASK does.
std::wstring WideOf(std::string_view oem);
std::wstring WidePathOf(std::string_view path);
std::string OemOf(std::wstring_view wide);
#endif

// "zone:net/node.point"; false when the text is not of that form.
bool ParseAddress(std::string_view text, NodeAddress& address);
// "YYYY-MM-DD hh:mm:ss".
bool ParseDateTime(std::string_view text, DateTimeRec& time);
