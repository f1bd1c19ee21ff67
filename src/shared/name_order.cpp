/*
 * Tries a short window from Next, then the index; either hit moves Next just past it, a miss
 * leaves it alone.
 */
#include "shared/name_order.h"

#include <algorithm>

std::size_t FindNameInOrder(NameOrder& order, const std::vector<std::string>& names, std::string_view name) {
  // With Next at 5, places 5 to 20 are compared.
  std::size_t end = std::min(names.size(), order.Next + NamesLookedAhead);
  for (std::size_t at = order.Next; at < end; ++at)
    if (names[at] == name) {
      order.Next = at + 1;
      return at;
    }
  if (!order.Indexed) {
    order.Index.reserve(names.size());
    // emplace keeps the first place of a repeated name.
    for (std::size_t at = 0; at < names.size(); ++at) order.Index.emplace(names[at], at);
    order.Indexed = true;
  }
  auto found = order.Index.find(std::string(name));
  if (found == order.Index.end()) return NameNotFound;
  order.Next = found->second + 1;
  return found->second;
}
