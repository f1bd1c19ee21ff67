// The mailer's three binary layouts, each field at the offset where the
// mailer keeps it, written out here byte by byte: the tests' oracle of
// where VASK's readers must find a field and where a writer must put it,
// apart from the offsets the readers, the tests' writer and vask-station
// name. All numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct LaidField {
  const char* Name;
  std::size_t At;
  std::string Bytes;
  // What VASK reads of it, as text; empty where it reads nothing.
  std::string Read;
};

// SETUP.FD with netmail C:\FD\MAIL\, inbound C:\FD\IN\, own address
// 2:345/6.7, operator Joe Sysop. Each text ends with a 0 byte, which VASK
// drops, and each directory with its closing backslash, which VASK drops
// too.
inline const std::vector<LaidField> SetupLayout = {
    {"netmail directory", 9477, std::string("C:\\FD\\MAIL\\\0", 12), "C:\\FD\\MAIL"},
    {"inbound directory", 9761, std::string("C:\\FD\\IN\\\0", 10), "C:\\FD\\IN"},
    {"own zone", 9976, std::string("\x02\x00", 2), "2"},
    {"own net", 9978, std::string("\x59\x01", 2), "345"},
    {"own node", 9980, std::string("\x06\x00", 2), "6"},
    {"own point", 9982, std::string("\x07\x00", 2), "7"},
    {"operator name", 10069, std::string("Joe Sysop\0", 10), "Joe Sysop"},
};

// A session record of 102 bytes: 2026-12-22 09:30:07, from 2:345/67.5,
// 16909060 bytes received (01 02 03 04 in hex, so that each byte's place
// shows).
inline constexpr std::size_t HistoryRecordLength = 102;
inline const std::vector<LaidField> HistoryLayout = {
    {"year", 0, std::string("\xEA\x07", 2), "2026"},
    {"month", 2, std::string("\x0C\x00", 2), "12"},
    {"day", 4, std::string("\x16\x00", 2), "22"},
    {"hour", 6, std::string("\x09\x00", 2), "9"},
    {"minute", 8, std::string("\x1E\x00", 2), "30"},
    {"second", 10, std::string("\x07\x00", 2), "7"},
    {"remote zone", 12, std::string("\x02\x00", 2), "2"},
    {"remote net", 14, std::string("\x59\x01", 2), "345"},
    {"remote node", 16, std::string("\x43\x00", 2), "67"},
    {"remote point", 18, std::string("\x05\x00", 2), "5"},
    {"bytes received", 92, std::string("\x04\x03\x02\x01", 4), "16909060"},
};

// A PASSWORD.FD entry of 18 bytes for 2:345/67.5, password PW, active (flag
// bit 0 set). VASK reads the password's length, never its characters.
inline constexpr std::size_t PasswordEntryLength = 18;
inline const std::vector<LaidField> PasswordLayout = {
    {"zone", 0, std::string("\x02\x00", 2), "2"},        {"net", 2, std::string("\x59\x01", 2), "345"},
    {"node", 4, std::string("\x43\x00", 2), "67"},       {"point", 6, std::string("\x05\x00", 2), "5"},
    {"password length", 8, std::string("\x02", 1), "2"}, {"password", 9, std::string("PW"), ""},
    {"flags", 17, std::string("\x01", 1), "1"},
};

// SETUP.FD as vask-station and the tests' writer write it: room for every
// field VASK reads, and 0 in every byte it does not.
inline constexpr std::size_t WrittenSetupLength = 10240;

// size bytes of filler with the fields laid in.
inline std::vector<uint8_t> LaidOut(std::size_t size, uint8_t filler, const std::vector<LaidField>& fields) {
  std::vector<uint8_t> bytes(size, filler);
  for (const LaidField& field : fields)
    for (std::size_t i = 0; i < field.Bytes.size(); ++i) bytes.at(field.At + i) = static_cast<uint8_t>(field.Bytes[i]);
  return bytes;
}

// Equal bytes, or where the first difference lies and what each holds
// there, as a test's failure shows it.
inline ::testing::AssertionResult SameBytes(const std::vector<uint8_t>& got, const std::vector<uint8_t>& expected) {
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  if (at == got.size() && at == expected.size()) return ::testing::AssertionSuccess();
  auto byte = [at](const std::vector<uint8_t>& bytes) {
    return at < bytes.size() ? std::to_string(bytes[at]) : std::string("nothing (the end)");
  };
  return ::testing::AssertionFailure() << "the first difference is at offset " << at << ": " << byte(got) << " where "
                                       << byte(expected) << " was expected (" << got.size() << " bytes, "
                                       << expected.size() << " expected)";
}
