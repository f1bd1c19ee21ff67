// What a directory search returns, for tests of the search itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/dos.h"

// Each name the search returns, with its attribute byte.
inline std::map<std::string, uint8_t> Search(const std::string& pattern, uint8_t mask) {
  std::map<std::string, uint8_t> found;
  SearchRec search;
  for (SearchFirst(pattern, mask, search); search.SearchStatus == 0; SearchNext(search))
    found[search.Found.Name] = search.Found.Attr;
  return found;
}
