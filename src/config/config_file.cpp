#include "config/config_file.h"

#include "config/twit_address.h"
#include "config/upper_case.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "report/mailer_file.h"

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

Stop ReadConfigLines(TextInput& input, const NodeAddress& own, VaskConfig& config, std::vector<TwitLine>* lines) {
  config = VaskConfig{};
  BoundedString line;
  Location where = Location::ConfigUnprotectedDir;
  if (Stop stop = StopAt(SkipByteOrderMark(input, config.ByteOrderMark), where)) return stop;
  // A DOS directory is upper-cased, as DOS names are; a host's own path
  // (binkd's station) is taken as written.
  bool dos = ChosenPathForm() == PathForm::Dos;
  if (Stop stop = StopAt(ReadTextLine(input, line), where)) return stop;
  config.UnprotectedBlanks = dos ? DropTrailingBlanks(line.Text) : 0;
  config.UnprotectedDir = MakeBounded(dos ? UpperCaseText(line.Text) : line.Text);
  if (Stop stop = StopAt(ReadTextLine(input, line), Location::ConfigTwitDir)) return stop;
  config.TwitBlanks = dos ? DropTrailingBlanks(line.Text) : 0;
  config.TwitDir = MakeBounded(dos ? UpperCaseText(line.Text) : line.Text);

  bool atEnd = false;
  // The end test follows each address line, so one address line is always
  // read, also when the file ends after its second line.
  for (int number = 3; !atEnd; ++number) {
    // Only a look at the file's end tells a line that is there from the
    // empty one read past the end.
    bool pastTheEnd = false;
    if (lines && TextAtEnd(input, pastTheEnd)) pastTheEnd = false;
    if (Stop stop = StopAt(ReadTextLine(input, line), Location::ConfigTwitLine)) return stop;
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
    if (Stop stop = StopAt(TextAtEnd(input, atEnd), Location::ConfigEndTest)) return stop;
  }
  config.SawCrLf = input.SawCrLf;
  config.SawLf = input.SawLf;
  config.SawCr = input.SawCr;
  return {};
}

Stop ReadConfigFile(std::string_view path, const NodeAddress& own, VaskConfig& config, std::vector<TwitLine>* lines) {
  // A DOS text file is opened for reading alone.
  MailerFileSteps steps{ReadAccess::ReadOnly, Location::RunConsole, Location::ConfigClose, StopKind::NoConfig};
  return ReadMailerFile(path, steps, [&](DosFile& file) {
    // Read as DOS text input, over the file as it was opened.
    TextInput input;
    input.File = std::move(file);
    Stop stop = ReadConfigLines(input, own, config, lines);
    file = std::move(input.File);
    return stop;
  });
}

bool IsOnTwitList(const TwitList& twits, const NodeAddress& address) {
  for (uint16_t i = 0; i < twits.Count; ++i)
    if (twits.Entries[i] == address) return true;
  return false;
}
