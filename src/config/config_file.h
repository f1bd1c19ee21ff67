// VASK's configuration file VASK.CFG: the directory for the files of
// sessions without password, the directory for the files of twit nodes,
// and the twit node addresses, one a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/stop.h"
#include "shared/bounded_string.h"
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
  // The line ends met: CR LF, an LF alone, a CR alone.
  bool SawCrLf = false, SawLf = false, SawCr = false;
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
// Reads VASK.CFG at path, opened for reading only: an open that fails is
// the early stop of level 98, a read or close that fails a runtime error.
// lines, when given, gets what became of each line after the two
// directory lines.
Stop ReadConfigFile(std::string_view path, const NodeAddress& own, VaskConfig& config,
                    std::vector<TwitLine>* lines = nullptr);
// Reads the lines of an open VASK.CFG: the runtime error of the first
// failing read, if any (without a path).
Stop ReadConfigLines(TextInput& input, const NodeAddress& own, VaskConfig& config,
                     std::vector<TwitLine>* lines = nullptr);

bool IsOnTwitList(const TwitList& twits, const NodeAddress& address);
