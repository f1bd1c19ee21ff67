/*
 * Pins down the small conversions by their edges: text to a number, an address to text, strings
 * held to 255 characters, and a date and time packed into 32 bits. Each test calls the functions
 * directly on literal values and needs no files or shared state.
 */
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "shared/bounded_string.h"
#include "shared/number_text.h"

struct NumberCase {
  const char* Text;
  int32_t Value;
  bool Failed;
};

// Blanks may lead but not follow, and a tab is not a blank. Decimal digits are judged before the
// sign, so -2147483648 fails though it would fit, while hexadecimal may fill all 32 bits and
// $FFFFFFFF is -1. A failure leaves the value 0.
TEST(TextToNumber, FollowsTheNumberRules) {
  const NumberCase cases[] = {
      {"0", 0, false},         {"42", 42, false},
      {"   7", 7, false},      {"+5", 5, false},
      {"-1", -1, false},       {"$10", 16, false},
      {"$ff", 255, false},     {"$FFFFFFFF", -1, false},
      {"-$10", -16, false},    {"2147483647", 2147483647, false},
      {"2147483648", 0, true}, {"-2147483648", 0, true},
      {"$100000000", 0, true}, {"", 0, true},
      {"   ", 0, true},        {"7 ", 0, true},
      {"1a", 0, true},         {"$", 0, true},
      {"-", 0, true},          {"+-1", 0, true},
      {"\t1", 0, true},        {"65537", 65537, false},
      {"00042", 42, false},    {"99999999999999999999", 0, true},
  };
  for (const NumberCase& c : cases) {
    NumberResult result = TextToNumber(c.Text);
    EXPECT_EQ(result.Value, c.Value) << '"' << c.Text << '"';
    EXPECT_EQ(result.Failed, c.Failed) << '"' << c.Text << '"';
  }
}

TEST(AddressText, WritesUnsignedNumbersAndOneBlank) {
  EXPECT_EQ(AddressText(NodeAddress{2, 345, 67, 0}), "2:345/67.0 ");
  EXPECT_EQ(AddressText(NodeAddress{65535, 65535, 65535, 65535}), "65535:65535/65535.65535 ");
}

// An append that does not fit is cut, not refused: 250 characters leave room for 5 of the 7.
// Cutting more than there is leaves an empty string.
TEST(BoundedString, KeepsWhatFitsAndDropsTheRest) {
  BoundedString value = MakeBounded(std::string(300, 'x'));
  EXPECT_EQ(value.Text.size(), 255u);
  value = MakeBounded(std::string(250, 'a'));
  AppendBounded(value, "bcdefgh");
  EXPECT_EQ(value.Text, std::string(250, 'a') + "bcdef");
  CutBoundedEnd(value, 3);
  EXPECT_EQ(value.Text.size(), 252u);
  CutBoundedEnd(value, 1000);
  EXPECT_EQ(value.Text, "");
}

TEST(PackDateTime, PacksAndSpillsOutOfRangeFields) {
  EXPECT_EQ(PackDateTime(DateTimeRec{1980, 1, 1, 0, 0, 0}), 0x00210000);
  // 10:00:00 and 10:00:01 pack alike: seconds go in steps of two.
  EXPECT_EQ(PackDateTime(DateTimeRec{2026, 12, 22, 10, 0, 0}), PackDateTime(DateTimeRec{2026, 12, 22, 10, 0, 1}));
  // A minute of 64 spills into the hour; a day of 32 into the month.
  EXPECT_EQ(PackDateTime(DateTimeRec{1980, 1, 1, 0, 64, 0}), PackDateTime(DateTimeRec{1980, 1, 1, 1, 0, 0}));
  // This holds because the fields are added: day 32 is worth one month, and 1 + 1 gives month 2.
  // Joined by a bitwise or, the month would stay 1.
  EXPECT_EQ(PackDateTime(DateTimeRec{1980, 1, 32, 0, 0, 0}), PackDateTime(DateTimeRec{1980, 2, 0, 0, 0, 0}));
  // A session dated 2044 has the top bit set: negative as a signed value.
  EXPECT_LT(PackDateTime(DateTimeRec{2044, 1, 1, 0, 0, 0}), 0);
  // Year 0 is 1980 below the base, and -1980 modulo 128 is 68, which in the top seven bits gives
  // 0x88000000.
  EXPECT_EQ(static_cast<uint32_t>(PackDateTime(DateTimeRec{0, 0, 0, 0, 0, 0})), 0x88000000u);
}
