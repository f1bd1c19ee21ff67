#include "support/mailer_files.h"

#include <cstring>

namespace {

// Where the mailer keeps what VASK reads, all little-endian. SETUP.FD:
// each directory and the operator's name a text ended by a 0 byte; the
// own address four words: zone, net, node, point.
constexpr std::size_t SetupNetmailDirAt = 9477;
constexpr std::size_t SetupInboundDirAt = 9761;
constexpr std::size_t SetupOwnAddressAt = 9976;
constexpr std::size_t SetupSysopNameAt = 10069;
// Room for every field, as vask-station writes the file.
constexpr std::size_t SetupFileSize = 10240;

// A session record: when the session began, six words (year, month, day,
// hour, minute, second) at 0; the remote system, four words, at 12; the
// bytes received, a signed 32-bit number, at 92.
constexpr std::size_t HistoryRecordSize = 102;
constexpr std::size_t HistoryTimeAt = 0;
constexpr std::size_t HistoryRemoteAt = 12;
constexpr std::size_t HistoryBytesReceivedAt = 92;

// A password entry: the address, four words, at 0; the password's length,
// a byte, at 8, its characters after it, at most 8; the flag byte at 17.
constexpr std::size_t PasswordEntrySize = 18;
constexpr std::size_t PasswordAddressAt = 0;
constexpr std::size_t PasswordLengthAt = 8;
constexpr std::size_t PasswordTextAt = 9;
constexpr std::size_t PasswordTextWidth = 8;
constexpr std::size_t PasswordFlagsAt = 17;

void PutWord(Bytes& bytes, std::size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutLong(Bytes& bytes, std::size_t at, int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

void PutAddress(Bytes& bytes, std::size_t at, const NodeAddress& address) {
  PutWord(bytes, at, address.Zone);
  PutWord(bytes, at + 2, address.Net);
  PutWord(bytes, at + 4, address.Node);
  PutWord(bytes, at + 6, address.Point);
}

// A text and its 0 byte; a name at the end of the file may make it longer.
void PutText(Bytes& bytes, std::size_t at, std::string_view text) {
  if (bytes.size() < at + text.size() + 1) bytes.resize(at + text.size() + 1, 0);
  std::memcpy(bytes.data() + at, text.data(), text.size());
  bytes[at + text.size()] = 0;
}

}  // namespace

Bytes SetupFileBytes(const SetupFields& fields) {
  Bytes bytes(SetupFileSize, 0);
  PutText(bytes, SetupNetmailDirAt, fields.NetmailDir);
  PutText(bytes, SetupInboundDirAt, fields.InboundDir);
  PutAddress(bytes, SetupOwnAddressAt, fields.OwnAddress);
  PutText(bytes, SetupSysopNameAt, fields.SysopName);
  return bytes;
}

Bytes HistoryRecordBytes(const HistoryFields& fields) {
  Bytes bytes(HistoryRecordSize, 0);
  const DateTimeRec& t = fields.SessionTime;
  const uint16_t time[6] = {t.Year, t.Month, t.Day, t.Hour, t.Min, t.Sec};
  for (std::size_t i = 0; i < 6; ++i) PutWord(bytes, HistoryTimeAt + 2 * i, time[i]);
  PutAddress(bytes, HistoryRemoteAt, fields.Remote);
  PutLong(bytes, HistoryBytesReceivedAt, fields.BytesReceived);
  return bytes;
}

Bytes PasswordEntryBytes(const PasswordFields& fields) {
  Bytes bytes(PasswordEntrySize, 0);
  PutAddress(bytes, PasswordAddressAt, fields.Address);
  std::size_t length = fields.Password.size() < PasswordTextWidth ? fields.Password.size() : PasswordTextWidth;
  bytes[PasswordLengthAt] = static_cast<uint8_t>(length);
  std::memcpy(bytes.data() + PasswordTextAt, fields.Password.data(), length);
  bytes[PasswordFlagsAt] = fields.Flags;
  return bytes;
}

std::string DosTextLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}
