// Numbers as the program reads and writes them, and FidoNet addresses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct NodeAddress {
  uint16_t Zone = 0;
  uint16_t Net = 0;
  uint16_t Node = 0;
  uint16_t Point = 0;
  // The same node: zone, net, node and point all equal.
  bool operator==(const NodeAddress&) const = default;
};

// zone:net/node.point followed by one blank, unsigned decimal numbers.
std::string AddressText(const NodeAddress& address);

struct NumberResult {
  int32_t Value = 0;
  bool Failed = false;
};

// Leading blanks, an optional sign, then decimal digits or "$" and hex
// digits, and nothing else. Decimal values from 2^31 and hex values from
// 2^32 on fail; a failure gives 0 and the flag.
NumberResult TextToNumber(std::string_view text);

// Little-endian fields of the mailer's binary files.
uint16_t LittleWord(const uint8_t* bytes);
int32_t LittleLong(const uint8_t* bytes);
void PutLittleWord(uint8_t* bytes, uint16_t value);
void PutLittleLong(uint8_t* bytes, int32_t value);
