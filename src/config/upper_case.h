// Upper case in code page 437: letters with an upper-case form take it,
// the others lose their accent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

uint8_t UpperCaseChar(uint8_t c);
std::string UpperCaseText(std::string_view text);
