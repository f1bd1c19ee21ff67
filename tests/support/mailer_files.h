// The tests' own writer of a station's files: the mailer's binary files
// (SETUP.FD, the session history files, PASSWORD.FD) laid out by offsets
// and widths written in the writer itself, never by VASK's readers, so
// that a reader that takes a field from the wrong place reads what these
// bytes do not say; VASK.CFG's DOS text lines; and inbound files written
// and given DOS attributes through plain host calls. It links nothing of
// the program: NodeAddress and DateTimeRec are plain records of its
// headers.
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

// SETUP.FD of 10240 bytes, every byte VASK does not read 0.
Bytes SetupFileBytes(const SetupFields& fields);
// One session record of 102 bytes.
Bytes HistoryRecordBytes(const HistoryFields& fields);
// One entry of 18 bytes.
Bytes PasswordEntryBytes(const PasswordFields& fields);
// The lines of a DOS text file, each ended with CR LF.
std::string DosTextLines(const std::vector<std::string>& lines);

// A file written whole (made, or emptied first) or added to; false with a
// line on standard error when it cannot be written.
bool WriteWholeFile(const std::string& path, std::string_view bytes);
bool WriteWholeFile(const std::string& path, const Bytes& bytes);
bool AppendToFile(const std::string& path, const Bytes& bytes);

// The DOS attribute byte of a file: on a POSIX host stored as Samba and
// Wine store it (user.DOSATTRIB, "0x" and hex digits); on Windows as the
// file's own attribute bits, where a file with the archive bit alone has
// nothing stored, as a file the mailer has just received.
bool StoreAttributes(const std::string& path, uint8_t attr);
// What is stored, in that text form; none when nothing is.
std::optional<std::string> StoredAttributes(const std::string& path);
// Attributes as a run of VASK leaves an old file: 0x0, and on a POSIX host
// the stamp of the file's present modification time and size beside it
// (user.vask.stamp, "<seconds>.<9-digit nanoseconds> <size>"), by which a
// run tells a file written since.
bool StoreClearedAttributes(const std::string& path);
