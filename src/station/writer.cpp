/*
 * Builds the bytes of a mailer's setup file, session history record and password entry, joins
 * lines into DOS text, and parses typed addresses and dates. Each record starts as a zeroed buffer
 * of fixed size, and small helpers then place strings, words and longs at offsets. Parsing works
 * the other way: a view is eaten from the front, number by number, and the result is assigned only
 * once the whole text has passed. Nothing here writes to disk; the functions return their results
 * to the caller.
 */
#include "station/writer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "config/mailer_setup.h"
#include "session/history.h"
#include "session/passwords.h"

namespace {

// Grows the buffer when the text and its ending 0 byte would run past the end, so a pointer into
// bytes taken before this call may no longer hold afterwards.
void PutField(Bytes& bytes, std::size_t offset, std::string_view text) {
  if (bytes.size() < offset + text.size() + 1) bytes.resize(offset + text.size() + 1, 0);
  std::memcpy(bytes.data() + offset, text.data(), text.size());
  bytes[offset + text.size()] = 0;
}

// Takes digits up to the separator and drops both from the front of text, so calls chain. An until
// of 0 means the number runs to the end. On failure text stays as it was, though value may have
// changed.
bool ReadNumber(std::string_view& text, char until, unsigned long& value) {
  std::size_t end = until ? text.find(until) : text.size();
  if (end == std::string_view::npos || end == 0) return false;
  value = 0;
  for (char c : text.substr(0, end)) {
    // Tested before each multiplication, which keeps value from overflowing: 999999 still passes,
    // a seventh digit after it fails. Callers check the real range themselves.
    if (c < '0' || c > '9' || value > 100000) return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  text.remove_prefix(until ? end + 1 : end);
  return true;
}

// Zone, net, node and point: four little-endian words.
void PutAddress(uint8_t* at, const NodeAddress& address) {
  const uint16_t words[4] = {address.Zone, address.Net, address.Node, address.Point};
  for (int i = 0; i < 4; ++i) PutLittleWord(at + 2 * i, words[i]);
}

}  // namespace

// The layouts are those VASK's readers read, by the readers' own names
// for the places; every other byte is the mailer's, and left 0.
Bytes SetupFileBytes(const SetupFields& fields) {
  Bytes bytes(SetupFileSize, 0);
  PutField(bytes, NetmailDirOffset, fields.NetmailDir);
  PutField(bytes, InboundDirOffset, fields.InboundDir);
  PutAddress(bytes.data() + OwnAddressOffset, fields.OwnAddress);
  PutField(bytes, SysopNameOffset, fields.SysopName);
  return bytes;
}

// A directory runs to its 0 byte: one that reached the next field would be
// overwritten by it, and VASK keeps no more than BoundedCapacity bytes of
// a field, its 0 byte among them.
std::string SetupFieldsProblem(const SetupFields& fields) {
  struct Field {
    const char* What;
    const std::string& Text;
    long Room;
  };
  for (const Field& field : {Field{"the netmail directory", fields.NetmailDir, InboundDirOffset - NetmailDirOffset},
                             Field{"the inbound directory", fields.InboundDir, OwnAddressOffset - InboundDirOffset}}) {
    // The 0 byte takes one place of the smaller limit: a room of 66 bytes under a larger capacity
    // leaves 65 characters.
    std::size_t most = std::min<std::size_t>(static_cast<std::size_t>(field.Room), BoundedCapacity) - 1;
    if (field.Text.size() > most)
      return std::string(field.What) + " " + field.Text + " is " + std::to_string(field.Text.size()) +
             " characters long, and SETUP.FD holds at most " + std::to_string(most);
  }
  return "";
}

Bytes HistoryRecordBytes(const HistoryFields& fields) {
  Bytes bytes(HistoryRecordSize, 0);
  const DateTimeRec& t = fields.SessionTime;
  const uint16_t time[6] = {t.Year, t.Month, t.Day, t.Hour, t.Min, t.Sec};
  for (int i = 0; i < 6; ++i) PutLittleWord(bytes.data() + 2 * i, time[i]);
  PutAddress(bytes.data() + RemoteOffset, fields.Remote);
  PutLittleLong(bytes.data() + BytesReceivedOffset, fields.BytesReceived);
  return bytes;
}

Bytes PasswordEntryBytes(const PasswordFields& fields) {
  Bytes bytes(PasswordEntrySize, 0);
  PutAddress(bytes.data(), fields.Address);
  // Characters lie between the length byte and the flags byte; a longer password is cut here so
  // that it cannot reach the flags.
  std::size_t room = PasswordFlagsOffset - PasswordLengthOffset - 1;
  std::size_t length = fields.Password.size() > room ? room : fields.Password.size();
  bytes[PasswordLengthOffset] = static_cast<uint8_t>(length);
  std::memcpy(bytes.data() + PasswordLengthOffset + 1, fields.Password.data(), length);
  bytes[PasswordFlagsOffset] = fields.Flags;
  return bytes;
}

std::string DosTextLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// "2:345/67.8" is eaten as 2, 345, 67 and 8; "2:345/67" has no dot, so its point stays 0.
bool ParseAddress(std::string_view text, NodeAddress& address) {
  unsigned long zone = 0, net = 0, node = 0, point = 0;
  if (!ReadNumber(text, ':', zone) || !ReadNumber(text, '/', net)) return false;
  if (text.find('.') != std::string_view::npos) {
    if (!ReadNumber(text, '.', node) || !ReadNumber(text, 0, point)) return false;
  } else if (!ReadNumber(text, 0, node)) {
    return false;
  }
  // Checked before the casts below, which would turn 65536 into 0.
  if (!text.empty() || zone > 65535 || net > 65535 || node > 65535 || point > 65535) return false;
  address = NodeAddress{static_cast<uint16_t>(zone), static_cast<uint16_t>(net), static_cast<uint16_t>(node),
                        static_cast<uint16_t>(point)};
  return true;
}

// The separators alone split the text, so "1994-3-5 8:05:09" is taken too, without leading zeros.
// On failure time is left unchanged.
bool ParseDateTime(std::string_view text, DateTimeRec& time) {
  unsigned long year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadNumber(text, '-', year) || !ReadNumber(text, '-', month) || !ReadNumber(text, ' ', day) ||
      !ReadNumber(text, ':', hour) || !ReadNumber(text, ':', minute) || !ReadNumber(text, 0, second) || !text.empty() ||
      year > 65535 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    return false;
  time = DateTimeRec{static_cast<uint16_t>(year), static_cast<uint16_t>(month),  static_cast<uint16_t>(day),
                     static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), static_cast<uint16_t>(second)};
  return true;
}

// The path need not exist, and links in it are not resolved. If the host reports an error, the
// path comes back as given.
std::string HostPathFromHere(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}
