/*
 * Converts numbers and addresses between their text, byte and integer forms, keeping no state. The
 * byte routines work by shifts, so neither the host's byte order nor alignment matters.
 */
#include "shared/number_text.h"

std::string AddressText(const NodeAddress& address) {
  return std::to_string(address.Zone) + ":" + std::to_string(address.Net) + "/" + std::to_string(address.Node) + "." +
         std::to_string(address.Point) + " ";
}

static int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

NumberResult TextToNumber(std::string_view text) {
  const NumberResult failure{0, true};
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  bool hex = at < text.size() && text[at] == '$';
  if (hex) ++at;
  // Catches empty text, blanks alone and a sign or "$" without digits, which would otherwise pass
  // as 0.
  if (at == text.size()) return failure;
  uint64_t value = 0;
  const uint64_t limit = hex ? (uint64_t{1} << 32) : (uint64_t{1} << 31);
  for (; at < text.size(); ++at) {
    int digit = hex ? HexDigitValue(text[at]) : (text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : -1);
    if (digit < 0) return failure;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Tested after each digit, so value is below 2^32 before the next multiplication and cannot
    // overflow 64 bits, however long the text.
    if (value >= limit) return failure;
  }
  uint32_t bits = static_cast<uint32_t>(value);
  // The sign is applied to unsigned bits, which wrap without overflow: "$FFFFFFFF" gives -1 and
  // "-$FFFFFFFF" gives 1. The limit came first, so "-2147483648" has already failed.
  if (negative) bits = 0u - bits;
  return NumberResult{static_cast<int32_t>(bits), false};
}

uint16_t LittleWord(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

int32_t LittleLong(const uint8_t* bytes) {
  uint32_t value =
      uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
  return static_cast<int32_t>(value);
}

void PutLittleWord(uint8_t* bytes, uint16_t value) {
  bytes[0] = static_cast<uint8_t>(value & 0xFF);
  bytes[1] = static_cast<uint8_t>(value >> 8);
}

// Lowest byte first: 0x12345678 is stored as 78 56 34 12, and LittleLong gives back the same
// value, negative ones included.
void PutLittleLong(uint8_t* bytes, int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>((bits >> (8 * i)) & 0xFF);
}
