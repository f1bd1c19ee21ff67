// VASK's configuration file VASK.CFG: the directory for the files of
// sessions without password, the directory for the files of twit nodes,
// and the twit node addresses, one a line.
#pragma once

#include <cstdint>

#include "shared/bounded_string.h"
#include "shared/locations.h"
#include "shared/number_text.h"

inline constexpr uint16_t MostTwitEntries = 200;

struct TwitList {
  uint16_t Count = 0;
  NodeAddress Entries[MostTwitEntries];  // entry i of the list is Entries[i - 1]
};

struct VaskConfig {
  BoundedString UnprotectedDir;
  BoundedString TwitDir;
  TwitList Twits;
};

// Reads mailerDir\VASK.CFG. Ends the run with level 98 when it cannot be
// opened.
void ReadConfig(const BoundedString& mailerDir, const NodeAddress& own, VaskConfig& config);

struct TextInput;
// Reads the lines of an open VASK.CFG: 0 or the code of the first failing
// read, with where saying which.
int ReadConfigLines(TextInput& input, const NodeAddress& own, VaskConfig& config, Location& where);

bool IsOnTwitList(const TwitList& twits, const NodeAddress& address);
