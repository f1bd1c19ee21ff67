// Texts of the DOS program: at most 255 bytes of code page 437.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t BoundedCapacity = 255;

// A text that never holds more than BoundedCapacity bytes: every assignment
// keeps what fits and drops the rest.
struct BoundedString {
  std::string Text;
};

BoundedString MakeBounded(std::string_view text);
void AppendBounded(BoundedString& value, std::string_view more);
// Removes up to count bytes from the end; a cut longer than the value
// leaves it empty.
void CutBoundedEnd(BoundedString& value, std::size_t count);
