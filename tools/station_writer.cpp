/*
 * Builds fixed-layout binary records, text files and extended attributes, and parses the text
 * forms of addresses and times. The record builders start from zeroed buffers and place each value
 * at a fixed offset, so bytes that no field covers stay zero. The bytes then go to disk through
 * one shared write loop, which either replaces a file or adds to its end. The parsers consume a
 * string view from the left, number by number, and set their result only when the whole text has
 * been accepted.
 */
#include "station_writer.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Grows the buffer when the text and its closing zero don't fit, but doesn't know where the next
// field begins. Callers must keep the text shorter than the gap to it: in SetupFileBytes,
// NetmailDir has 9761 - 9477 = 284 bytes, so 283 characters and the zero.
void PutField(Bytes& bytes, std::size_t offset, std::string_view text) {
  if (bytes.size() < offset + text.size() + 1) bytes.resize(offset + text.size() + 1, 0);
  std::memcpy(bytes.data() + offset, text.data(), text.size());
  bytes[offset + text.size()] = 0;
}

bool WriteOut(const std::string& path, const void* data, std::size_t size, int flags) {
  int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
  if (handle < 0) {
    std::fprintf(stderr, "vask-station: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  const char* at = static_cast<const char*>(data);
  std::size_t left = size;
  // write may take only part of the data, so the loop moves on by what was accepted until nothing
  // is left. With size 0 it is skipped, which leaves an empty file under O_TRUNC.
  while (left > 0) {
    ssize_t n = write(handle, at, left);
    if (n <= 0) {
      std::fprintf(stderr, "vask-station: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      close(handle);
      return false;
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  // close can still report a failed write, so its result decides success.
  return close(handle) == 0;
}

// Takes digits up to the separator and drops both from the text: "345/67" read until '/' gives 345
// and leaves "67". A zero separator means the rest of the text. On failure the text isn't
// advanced.
bool ReadNumber(std::string_view& text, char until, unsigned long& value) {
  std::size_t end = until ? text.find(until) : text.size();
  if (end == std::string_view::npos || end == 0) return false;
  value = 0;
  for (char c : text.substr(0, end)) {
    // Tested before the multiplication, so the result can reach 100000 * 10 + 9 = 1000009 but
    // never overflow. Callers that need 16 bits must check the range themselves.
    if (c < '0' || c > '9' || value > 100000) return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  text.remove_prefix(until ? end + 1 : end);
  return true;
}

}  // namespace

Bytes SetupFileBytes(const SetupFields& fields) {
  Bytes bytes(SetupFileSize, 0);
  PutField(bytes, 9477, fields.NetmailDir);
  PutField(bytes, 9761, fields.InboundDir);
  PutLittleWord(bytes.data() + 9976, fields.OwnAddress.Zone);
  PutLittleWord(bytes.data() + 9978, fields.OwnAddress.Net);
  PutLittleWord(bytes.data() + 9980, fields.OwnAddress.Node);
  PutLittleWord(bytes.data() + 9982, fields.OwnAddress.Point);
  PutField(bytes, 10069, fields.SysopName);
  return bytes;
}

Bytes HistoryRecordBytes(const HistoryFields& fields) {
  Bytes bytes(102, 0);
  const DateTimeRec& t = fields.SessionTime;
  const uint16_t words[10] = {t.Year, t.Month, t.Day, t.Hour, t.Min, t.Sec,
                              fields.Remote.Zone, fields.Remote.Net, fields.Remote.Node, fields.Remote.Point};
  for (int i = 0; i < 10; ++i) PutLittleWord(bytes.data() + 2 * i, words[i]);
  PutLittleLong(bytes.data() + 92, fields.BytesReceived);
  return bytes;
}

Bytes PasswordEntryBytes(const PasswordFields& fields) {
  Bytes bytes(18, 0);
  PutLittleWord(bytes.data(), fields.Address.Zone);
  PutLittleWord(bytes.data() + 2, fields.Address.Net);
  PutLittleWord(bytes.data() + 4, fields.Address.Node);
  PutLittleWord(bytes.data() + 6, fields.Address.Point);
  // The length byte at 8 is followed by eight password bytes, 9 to 16, right before the flags at
  // 17. A ten-character password is stored as its first eight with length 8.
  std::size_t length = fields.Password.size() > 8 ? 8 : fields.Password.size();
  bytes[8] = static_cast<uint8_t>(length);
  std::memcpy(bytes.data() + 9, fields.Password.data(), length);
  bytes[17] = fields.Flags;
  return bytes;
}

std::string DosTextLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  return WriteOut(path, bytes.data(), bytes.size(), O_TRUNC);
}

bool WriteWholeFile(const std::string& path, const Bytes& bytes) {
  return WriteOut(path, bytes.data(), bytes.size(), O_TRUNC);
}

// O_CREAT applies here too, so appending to a file that doesn't exist starts it.
bool AppendToFile(const std::string& path, const Bytes& bytes) {
  return WriteOut(path, bytes.data(), bytes.size(), O_APPEND);
}

bool StoreAttributes(const std::string& path, uint8_t attr) {
  char text[8];
  // The attribute is kept as hex text, not as a raw byte: 32 becomes "0x20". The longest form,
  // "0xff", fits easily, and strlen leaves the closing zero out of the stored value.
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(attr));
  if (setxattr(path.c_str(), "user.DOSATTRIB", text, std::strlen(text), 0) != 0) {
    std::fprintf(stderr, "vask-station: cannot store attributes on %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

std::optional<std::string> StoredAttributes(const std::string& path) {
  char text[64];
  ssize_t length = getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text);
  // Covers a missing file, an absent attribute and a value longer than the buffer alike; the
  // caller can't tell them apart.
  if (length < 0) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(length));
}

bool ParseAddress(std::string_view text, NodeAddress& address) {
  unsigned long zone = 0, net = 0, node = 0, point = 0;
  if (!ReadNumber(text, ':', zone) || !ReadNumber(text, '/', net)) return false;
  // The point is optional. Zone and net are already consumed here, so "2:345/67.8" has become
  // "67.8" and yields node 67, point 8, while "67" alone leaves point 0.
  if (text.find('.') != std::string_view::npos) {
    if (!ReadNumber(text, '.', node) || !ReadNumber(text, 0, point)) return false;
  } else if (!ReadNumber(text, 0, node)) {
    return false;
  }
  if (!text.empty() || zone > 65535 || net > 65535 || node > 65535 || point > 65535) return false;
  address = NodeAddress{static_cast<uint16_t>(zone), static_cast<uint16_t>(net), static_cast<uint16_t>(node),
                        static_cast<uint16_t>(point)};
  return true;
}

bool ParseDateTime(std::string_view text, DateTimeRec& time) {
  unsigned long year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Leading zeros aren't required: "1995-6-7 8:09:10" parses as well as the padded form. Each
  // separator must appear, and a sign or a stray space fails the digit test.
  if (!ReadNumber(text, '-', year) || !ReadNumber(text, '-', month) || !ReadNumber(text, ' ', day) ||
      !ReadNumber(text, ':', hour) || !ReadNumber(text, ':', minute) || !ReadNumber(text, 0, second) ||
      !text.empty() || year > 65535)
    return false;
  time = DateTimeRec{static_cast<uint16_t>(year),   static_cast<uint16_t>(month),  static_cast<uint16_t>(day),
                     static_cast<uint16_t>(hour),   static_cast<uint16_t>(minute), static_cast<uint16_t>(second)};
  return true;
}
