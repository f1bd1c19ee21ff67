#include "config/config_file.h"

#include "config/twit_address.h"
#include "config/upper_case.h"
#include "platform/dos.h"
#include "platform/files.h"

namespace {

// A line that is empty or holds only blanks names no twit node: it would
// otherwise stand for the own node, which for a point is its boss.
bool IsBlankLine(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

// DOS pads a name with blanks and drops them from it, so the blanks at the
// end of a directory line are no part of the directory; a line of blanks
// alone names none. Gives how many were dropped.
std::size_t DropTrailingBlanks(std::string& line) {
  std::size_t kept = line.find_last_not_of(' ');
  std::size_t dropped = kept == std::string::npos ? line.size() : line.size() - kept - 1;
  line.resize(line.size() - dropped);
  return dropped;
}

}  // namespace

int ReadConfigLines(TextInput& input, const NodeAddress& own, VaskConfig& config, Location& where,
                    std::vector<TwitLine>* lines) {
  config = VaskConfig{};
  BoundedString line;
  where = Location::ConfigUnprotectedDir;
  if (int code = SkipByteOrderMark(input, config.ByteOrderMark)) return code;
  if (int code = ReadTextLine(input, line)) return code;
  config.UnprotectedBlanks = DropTrailingBlanks(line.Text);
  config.UnprotectedDir = MakeBounded(UpperCaseText(line.Text));
  where = Location::ConfigTwitDir;
  if (int code = ReadTextLine(input, line)) return code;
  config.TwitBlanks = DropTrailingBlanks(line.Text);
  config.TwitDir = MakeBounded(UpperCaseText(line.Text));

  bool atEnd = false;
  // The end test follows each address line, so one address line is always
  // read, also when the file ends after its second line.
  for (int number = 3; !atEnd; ++number) {
    // Only a look at the file's end tells a line that is there from the
    // empty one read past the end.
    bool pastTheEnd = false;
    if (lines && TextAtEnd(input, pastTheEnd) != 0) pastTheEnd = false;
    where = Location::ConfigTwitLine;
    if (int code = ReadTextLine(input, line)) return code;
    TwitLine note{number, line.Text, TwitLineKind::Blank, NodeAddress{}};
    if (!IsBlankLine(line.Text)) {
      if (config.Twits.Count < MostTwitEntries) {
        note.Kind = TwitLineKind::Entry;
        note.Address = ParseTwitAddress(line.Text, own);
        config.Twits.Entries[config.Twits.Count++] = note.Address;
      } else {
        note.Kind = TwitLineKind::Ignored;
        ++config.IgnoredTwitLines;
      }
    }
    if (lines && !pastTheEnd) lines->push_back(note);
    where = Location::ConfigEndTest;
    if (int code = TextAtEnd(input, atEnd)) return code;
  }
  return 0;
}

int OpenConfigFile(std::string_view path, TextInput& input) { return OpenTextInput(path, input); }

bool IsOnTwitList(const TwitList& twits, const NodeAddress& address) {
  for (uint16_t i = 0; i < twits.Count; ++i) {
    const NodeAddress& entry = twits.Entries[i];
    if (entry.Net == address.Net && entry.Node == address.Node && entry.Point == address.Point &&
        entry.Zone == address.Zone)
      return true;
  }
  return false;
}
