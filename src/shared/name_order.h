// Finding the entries of an earlier reading of a directory in a later one.
// A directory gives its entries in the same order from one reading to the
// next while they stay: entries removed meanwhile drop out, ones added come
// in between. So each name is looked for first just past where the last
// one was found, with a few names more for those that went; only a name
// out of that order is looked up in an index of every earlier name, made
// the first time one is. A pass over a directory of many thousand entries
// thus finds each in a few comparisons, without a table of them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct NameOrder {
  // Where the next name is looked for first.
  std::size_t Next = 0;
  // Every earlier name by its place, once one was found out of order.
  bool Indexed = false;
  std::unordered_map<std::string, std::size_t> Index;
};

inline constexpr std::size_t NameNotFound = SIZE_MAX;

// For another pass over the same directory: its names are looked for
// from the first one again.
inline void RestartNameOrder(NameOrder& order) { order.Next = 0; }

// How many earlier names past the last one found are compared before the
// index is asked: room for the entries that went between two that stayed.
inline constexpr std::size_t NamesLookedAhead = 16;

// Where name stands among the earlier names (compared exactly, as the
// directory gave them), or NameNotFound. The names are those order was
// begun on; they must not change while it is used.
std::size_t FindNameInOrder(NameOrder& order, const std::vector<std::string>& names, std::string_view name);
