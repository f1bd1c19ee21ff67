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

// What an entry is, read without following a link.
enum class HostEntryKind { Missing, File, Folder, Link, Other };
// True with the kind (Missing where nothing is there); false with the
// host's reason when the entry cannot be read.
bool ReadHostEntry(const std::string& path, HostEntryKind& kind, std::string& reason);
// Whether path names an entry, through any link.
bool HostPathExists(const std::string& path);
// Writes bytes as a new file: never over an entry that is there already,
// nor through a link. False with the host's reason.
bool WriteNewFile(const std::string& path, std::string_view bytes, std::string& reason);
// Attributes as a run of VASK leaves them: 0x0 with the stamp of the
// file's present modification time and size.
bool StoreClearedAttributes(const std::string& path);

// "zone:net/node.point"; false when the text is not of that form.
bool ParseAddress(std::string_view text, NodeAddress& address);
// "YYYY-MM-DD hh:mm:ss".
bool ParseDateTime(std::string_view text, DateTimeRec& time);
