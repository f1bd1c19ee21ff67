#include "config/twit_address.h"

#include <string>

namespace {

// The text before the first separator (empty when there is none); the
// rest loses the text up to and including it.
std::string TakePart(std::string& rest, char separator) {
  std::size_t at = rest.find(separator);
  if (at == std::string::npos) return "";
  std::string part = rest.substr(0, at);
  rest.erase(0, at + 1);
  return part;
}

uint16_t PartValue(const std::string& part, uint16_t fallback) {
  NumberResult number = TextToNumber(part);
  return number.Failed ? fallback : static_cast<uint16_t>(number.Value);
}

}  // namespace

NodeAddress ParseTwitAddress(std::string_view line, const NodeAddress& own) {
  std::string rest(line);
  if (rest.find('.') == std::string::npos) rest += ".0";
  NodeAddress address;
  address.Zone = PartValue(TakePart(rest, ':'), own.Zone);
  address.Net = PartValue(TakePart(rest, '/'), own.Net);
  address.Node = PartValue(TakePart(rest, '.'), own.Node);
  address.Point = PartValue(rest, 0);
  return address;
}
