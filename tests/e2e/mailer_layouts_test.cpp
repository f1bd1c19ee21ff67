// vask-station's writer of the mailer's files, run as the operator runs
// it, against the layouts at their literal offsets (support/
// literal_layouts.h): the station tool puts each field where the mailer
// keeps it, and 0 in every byte VASK does not read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/literal_layouts.h"
#include "support/station.h"

namespace {

std::vector<uint8_t> BytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> Twice(std::vector<uint8_t> bytes) {
  std::vector<uint8_t> copy = bytes;
  bytes.insert(bytes.end(), copy.begin(), copy.end());
  return bytes;
}

TEST(MailerLayouts, TheStationToolWritesEachFieldAtItsOffset) {
  TempDir dir;
  const std::string setup = dir / "SETUP.FD", history = dir / "INBOUND.HIS", passwords = dir / "PASSWORD.FD";
  const std::vector<uint8_t> record = LaidOut(HistoryRecordLength, 0, HistoryLayout);
  const std::vector<uint8_t> entry = LaidOut(PasswordEntryLength, 0, PasswordLayout);
  struct Case {
    std::vector<std::string> Arguments;
    std::string File;
    std::vector<uint8_t> Expected;
  };
  const Case cases[] = {
      // The inbound directory without its closing backslash: the tool adds it.
      {{"setup", setup, "--netmail", "C:\\FD\\MAIL\\", "--inbound", "C:\\FD\\IN", "--address", "2:345/6.7", "--sysop",
        "Joe Sysop"},
       setup,
       LaidOut(WrittenSetupLength, 0, SetupLayout)},
      {{"history", history, "2026-12-22 09:30:07", "2:345/67.5", "16909060"}, history, record},
      {{"history", history, "--append", "2026-12-22 09:30:07", "2:345/67.5", "0x01020304"}, history, Twice(record)},
      {{"password", passwords, "2:345/67.5", "PW", "1"}, passwords, entry},
      {{"password", passwords, "--append", "2:345/67.5", "PW", "0x01"}, passwords, Twice(entry)},
  };
  for (const Case& c : cases) {
    ProgramResult result = RunProgram(VASK_STATION_BINARY, c.Arguments, {}, dir.Path);
    EXPECT_EQ(result.ExitCode, 0) << testing::PrintToString(c.Arguments) << "\n" << result.Errors;
    EXPECT_TRUE(SameBytes(BytesOf(ReadWholeFile(c.File)), c.Expected)) << testing::PrintToString(c.Arguments);
  }
}

}  // namespace
