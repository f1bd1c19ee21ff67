// VASK's configuration file VASK.CFG: the directory for the files of
// sessions without password, the directory for the files of twit nodes,
// and the twit node addresses, one a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  // Address lines after the 200th: not read into the list.
  int IgnoredTwitLines = 0;
  // What a modern editor left that the reading dropped: a byte order mark
  // at the start, blanks at the end of each directory line.
  bool ByteOrderMark = false;
  std::size_t UnprotectedBlanks = 0;
  std::size_t TwitBlanks = 0;
};

// What became of one line after the two directory lines.
enum class TwitLineKind { Entry, Blank, Ignored };
struct TwitLine {
  int Number = 0;  // line number in the file, from 1
  std::string Text;
  TwitLineKind Kind = TwitLineKind::Entry;
  NodeAddress Address;
};

struct TextInput;
// Opens VASK.CFG at path, for reading only: 0 or the code of the failing
// open, which ends a run with level 98.
int OpenConfigFile(std::string_view path, TextInput& input);
// Reads the lines of an open VASK.CFG: 0 or the code of the first failing
// read, with where saying which. lines, when given, gets what became of
// each line after the two directory lines.
int ReadConfigLines(TextInput& input, const NodeAddress& own, VaskConfig& config, Location& where,
                    std::vector<TwitLine>* lines = nullptr);

bool IsOnTwitList(const TwitList& twits, const NodeAddress& address);
