#include "config/config_file.h"

#include "config/twit_address.h"
#include "config/upper_case.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "shared/console.h"

namespace {

constexpr uint32_t Here = 0x0004'0000;

void Check(int code, uint32_t step) {
  if (code != 0) FatalStop(code, Here | step);
}

// A line that is empty or holds only blanks names no twit node: it would
// otherwise stand for the own node, which for a point is its boss.
bool IsBlankLine(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

void ReadConfig(const BoundedString& mailerDir, const NodeAddress& own, VaskConfig& config) {
  config = VaskConfig{};
  TextInput input;
  if (OpenTextInput(mailerDir.Text + "\\VASK.CFG", input) != 0) {
    ConsoleLine("Can't find VASK.CFG, read the fucking manual ;-)", Here | 0x0001);
    ConsoleLine("", Here | 0x0001);
    ExitProgram(98);
  }
  BoundedString line;
  Check(ReadTextLine(input, line), 0x0002);
  config.UnprotectedDir = MakeBounded(UpperCaseText(line.Text));
  Check(ReadTextLine(input, line), 0x0003);
  config.TwitDir = MakeBounded(UpperCaseText(line.Text));

  bool warned = false;
  bool atEnd = false;
  // The end test follows each address line, so one address line is always
  // read, also when the file ends after its second line.
  do {
    Check(ReadTextLine(input, line), 0x0004);
    if (!IsBlankLine(line.Text)) {
      if (config.Twits.Count < MostTwitEntries) {
        config.Twits.Entries[config.Twits.Count++] = ParseTwitAddress(line.Text, own);
      } else if (!warned) {
        warned = true;
        WriteWarning("VASK.CFG lists more than 200 twit nodes; the lines after the 200th are ignored");
      }
    }
    Check(TextAtEnd(input, atEnd), 0x0005);
  } while (!atEnd);
  Check(CloseTextInput(input), 0x0006);
}

bool IsOnTwitList(const TwitList& twits, const NodeAddress& address) {
  for (uint16_t i = 0; i < twits.Count; ++i) {
    const NodeAddress& entry = twits.Entries[i];
    if (entry.Net == address.Net && entry.Node == address.Node && entry.Point == address.Point &&
        entry.Zone == address.Zone)
      return true;
  }
  return false;
}
