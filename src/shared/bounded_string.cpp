/*
 * Builds, extends and shortens strings held to BoundedCapacity, silently dropping text that does
 * not fit.
 */
#include "shared/bounded_string.h"

BoundedString MakeBounded(std::string_view text) {
  BoundedString value;
  AppendBounded(value, text);
  return value;
}

void AppendBounded(BoundedString& value, std::string_view more) {
  std::size_t room = BoundedCapacity - value.Text.size();
  value.Text.append(more.substr(0, room));
}

void CutBoundedEnd(BoundedString& value, std::size_t count) {
  // Cutting 5 from 3 characters keeps 0; the bare unsigned subtraction would wrap.
  std::size_t keep = value.Text.size() > count ? value.Text.size() - count : 0;
  value.Text.resize(keep);
}
