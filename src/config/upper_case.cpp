#include "config/upper_case.h"

namespace {

// Upper-case forms of 0x81 to 0xA7.
constexpr uint8_t UpperFrom81[] = {
    0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80,  // 81 ü, 82 é, 83 â, 84 ä, 85 à, 86 å, 87 ç
    0x45, 0x45, 0x45, 0x49, 0x49, 0x49,        // 88 ê, 89 ë, 8A è, 8B ï, 8C î, 8D ì
    0x8E, 0x8F, 0x90, 0x92, 0x92,              // 8E Ä, 8F Å, 90 É, 91 æ, 92 Æ
    0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59,        // 93 ô, 94 ö, 95 ò, 96 û, 97 ù, 98 ÿ
    0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 99 Ö, 9A Ü, 9B to 9F
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,        // A0 á, A1 í, A2 ó, A3 ú, A4 ñ, A5 Ñ
    0x41, 0x4F,                                // A6 ª, A7 º
};
static_assert(sizeof UpperFrom81 == 0xA7 - 0x81 + 1);

}  // namespace

uint8_t UpperCaseChar(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 0x20);
  if (c >= 0x81 && c <= 0xA7) return UpperFrom81[c - 0x81];
  return c;
}

std::string UpperCaseText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(UpperCaseChar(static_cast<uint8_t>(c)));
  return upper;
}
