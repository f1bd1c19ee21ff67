// The mailer's binary layouts at their literal offsets (support/
// literal_layouts.h), read through VASK's own readers: each field is read
// from its place and from no other. The tests' writer lays out the same
// bytes, so that the tests' stations say what they mean to.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "config/mailer_setup.h"
#include "platform/files.h"
#include "session/history.h"
#include "session/passwords.h"
#include "support/literal_layouts.h"
#include "support/mailer_files.h"
#include "support/test_support.h"

namespace {

// The bytes that no field holds: a reader that looks a byte off, or takes
// a number in the wrong byte order, reads them.
constexpr uint8_t Filler = 0xEE;

struct LayoutsTest : ::testing::Test {
  TempDir Dir;
  std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = Dir / name;
    EXPECT_TRUE(WriteWholeFile(path, bytes));
    return path;
  }
};

std::vector<uint8_t> Joined(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const std::vector<uint8_t>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Each field of the layout as VASK read it, by the field's name: every
// field that VASK reads is checked, and only those.
void ExpectRead(const std::vector<LaidField>& layout, const std::map<std::string, std::string>& read) {
  std::size_t readFields = 0;
  for (const LaidField& field : layout) {
    if (field.Read.empty()) continue;
    ++readFields;
    ASSERT_TRUE(read.count(field.Name)) << field.Name;
    EXPECT_EQ(read.at(field.Name), field.Read) << field.Name << " at " << field.At;
  }
  EXPECT_EQ(read.size(), readFields);
}

std::string Number(long value) { return std::to_string(value); }

TEST_F(LayoutsTest, SetupFieldsAreReadFromTheirOffsets) {
  std::string path = Put("SETUP.FD", LaidOut(WrittenSetupLength, Filler, SetupLayout));
  MailerSetup setup;
  ASSERT_EQ(ReadSetupFile(path, ReadAccess::ReadOnly, setup).Error.Code, 0);
  ExpectRead(SetupLayout, {{"netmail directory", setup.NetmailDir.Text},
                           {"inbound directory", setup.InboundDir.Text},
                           {"own zone", Number(setup.OwnAddress.Zone)},
                           {"own net", Number(setup.OwnAddress.Net)},
                           {"own node", Number(setup.OwnAddress.Node)},
                           {"own point", Number(setup.OwnAddress.Point)},
                           {"operator name", setup.SysopName.Text}});
}

// The record read is the last whole one: a file of records of 102 bytes
// and part of another reads the second record.
TEST_F(LayoutsTest, HistoryFieldsAreReadFromTheLastWholeRecord) {
  std::string path = Put("INBOUND.HIS", Joined({std::vector<uint8_t>(HistoryRecordLength, 0x11),
                                                LaidOut(HistoryRecordLength, Filler, HistoryLayout),
                                                std::vector<uint8_t>(HistoryRecordLength / 2, 0x22)}));
  HistoryRecord record;
  ASSERT_EQ(ReadHistoryFile(path, ReadAccess::ReadOnly, record).Error.Code, 0);
  const DateTimeRec& t = record.SessionTime;
  ExpectRead(HistoryLayout, {{"year", Number(t.Year)},
                             {"month", Number(t.Month)},
                             {"day", Number(t.Day)},
                             {"hour", Number(t.Hour)},
                             {"minute", Number(t.Min)},
                             {"second", Number(t.Sec)},
                             {"remote zone", Number(record.Remote.Zone)},
                             {"remote net", Number(record.Remote.Net)},
                             {"remote node", Number(record.Remote.Node)},
                             {"remote point", Number(record.Remote.Point)},
                             {"bytes received", Number(record.BytesReceived)}});
}

// The bytes received are a signed number: a count of 2^31 or more, as a
// damaged record holds, is negative, and so no more than 100.
TEST_F(LayoutsTest, TheBytesReceivedAreSigned) {
  struct Case {
    std::string Bytes;  // at 92
    int32_t Read;
  };
  const Case cases[] = {
      {std::string("\x64\x00\x00\x00", 4), 100},       {std::string("\x65\x00\x00\x00", 4), 101},
      {std::string("\xFF\xFF\xFF\x7F", 4), INT32_MAX}, {std::string("\x00\x00\x00\x80", 4), INT32_MIN},
      {std::string("\xFF\xFF\xFF\xFF", 4), -1},
  };
  for (const Case& c : cases) {
    std::string path = Put("OUTBOUND.HIS", LaidOut(HistoryRecordLength, Filler, {{"bytes received", 92, c.Bytes, ""}}));
    HistoryRecord record;
    ASSERT_EQ(ReadHistoryFile(path, ReadAccess::ReadOnly, record).Error.Code, 0);
    EXPECT_EQ(record.BytesReceived, c.Read) << testing::PrintToString(c.Bytes);
  }
}

TEST_F(LayoutsTest, PasswordEntryFieldsAreReadFromTheirOffsets) {
  std::vector<uint8_t> entry = LaidOut(PasswordEntryLength, Filler, PasswordLayout);
  PasswordEntry read = DecodePasswordEntry(entry.data());
  ExpectRead(PasswordLayout, {{"zone", Number(read.Address.Zone)},
                              {"net", Number(read.Address.Net)},
                              {"node", Number(read.Address.Node)},
                              {"point", Number(read.Address.Point)},
                              {"password length", Number(read.PasswordLength)},
                              {"flags", Number(read.Flags)}});
}

// The list is read entry by entry, 18 bytes each, asked for the address of
// the laid entry, 2:345/67.5.
TEST_F(LayoutsTest, ThePasswordListIsReadByItsEntries) {
  const std::vector<uint8_t> entry = LaidOut(PasswordEntryLength, Filler, PasswordLayout);
  auto with = [&entry](std::size_t at, uint8_t value) {
    std::vector<uint8_t> changed = entry;
    changed[at] = value;
    return changed;
  };
  struct Case {
    const char* What;
    std::vector<uint8_t> Bytes;
    PasswordFinding Finding;
  };
  const Case cases[] = {
      {"the entry alone", entry, PasswordFinding::Protected},
      {"after an entry for 2:345/68.5", Joined({with(4, 0x44), entry}), PasswordFinding::Protected},
      {"its length byte 0", with(8, 0x00), PasswordFinding::EmptyPassword},
      {"its flag byte without bit 0", with(17, 0xFE), PasswordFinding::NotActive},
      {"its point another", with(6, 0x06), PasswordFinding::NoEntry},
  };
  for (const Case& c : cases) {
    std::string path = Put("PASSWORD.FD", c.Bytes);
    PasswordFinding finding = PasswordFinding::NoEntry;
    ASSERT_EQ(ReadPasswordList(path, ReadAccess::ReadOnly, NodeAddress{2, 345, 67, 5}, finding).Error.Code, 0)
        << c.What;
    EXPECT_EQ(finding, c.Finding) << c.What;
  }
}

// The tests' writer, laid out by offsets of its own, writes the same bytes
// as the layouts, with 0 in every byte they do not name.
TEST_F(LayoutsTest, TheTestsWriterLaysOutTheSameBytes) {
  EXPECT_TRUE(SameBytes(SetupFileBytes({"C:\\FD\\MAIL\\", "C:\\FD\\IN\\", NodeAddress{2, 345, 6, 7}, "Joe Sysop"}),
                        LaidOut(WrittenSetupLength, 0, SetupLayout)));
  EXPECT_TRUE(SameBytes(HistoryRecordBytes({DateTimeRec{2026, 12, 22, 9, 30, 7}, NodeAddress{2, 345, 67, 5}, 16909060}),
                        LaidOut(HistoryRecordLength, 0, HistoryLayout)));
  EXPECT_TRUE(SameBytes(PasswordEntryBytes({NodeAddress{2, 345, 67, 5}, "PW", 1}),
                        LaidOut(PasswordEntryLength, 0, PasswordLayout)));
  // At most 8 characters of a password are stored, and its length says so.
  std::vector<uint8_t> longest = LaidOut(PasswordEntryLength, 0, PasswordLayout);
  longest[8] = 8;
  for (std::size_t i = 0; i < 8; ++i) longest[9 + i] = static_cast<uint8_t>("SECRETLY"[i]);
  EXPECT_TRUE(SameBytes(PasswordEntryBytes({NodeAddress{2, 345, 67, 5}, "SECRETLYTOOLONG", 1}), longest));
}

}  // namespace
