/*
 * Checks by tables how an address line is completed from the own address and how letters of code
 * page 437 are raised to capitals. Each row gives an input and its expected result, and a failure
 * shows the input.
 */
#include <gtest/gtest.h>

#include "config/twit_address.h"
#include "config/upper_case.h"

namespace {

// The point 5 is there to be left out: no expected address carries it, as a missing point becomes
// 0.
const NodeAddress Own{1, 100, 200, 5};

struct AddressCase {
  const char* Line;
  NodeAddress Expected;
};

TEST(ParseTwitAddress, CompletesPartsFromTheOwnAddress) {
  // Numbers wrap at 65536, so -1 becomes 65535 and 65537 becomes 1, and $ begins a hexadecimal
  // one. A blank behind the last part spoils it: "3:300/400 " falls back to the own node 200.
  const AddressCase cases[] = {
      {"3:300/400.6", {3, 300, 400, 6}},
      {"3:300/400", {3, 300, 400, 0}},
      {"300/400", {1, 300, 400, 0}},
      {"400", {1, 100, 400, 0}},
      {".6", {1, 100, 200, 6}},
      {"300/400.6", {1, 300, 400, 6}},
      {"", {1, 100, 200, 0}},
      {"   ", {1, 100, 200, 0}},
      {"3:300/400 ", {3, 300, 200, 0}},
      {"3:300/400.6 ", {3, 300, 400, 0}},
      {" 3:300/400", {3, 300, 400, 0}},
      {"3 : 300 / 400", {1, 100, 400, 0}},
      {"3:300/x", {3, 300, 200, 0}},
      {"3:300/400.6.7", {3, 300, 400, 0}},
      {"-1:300/400", {65535, 300, 400, 0}},
      {"65537:1/2", {1, 1, 2, 0}},
      {"$10:$FF/1.2", {16, 255, 1, 2}},
  };
  for (const AddressCase& c : cases) {
    NodeAddress got = ParseTwitAddress(c.Line, Own);
    EXPECT_EQ(AddressText(got), AddressText(c.Expected)) << '"' << c.Line << '"';
  }
}

TEST(UpperCase, MapsCodePage437) {
  EXPECT_EQ(UpperCaseText("c:\\files\\unprot"), "C:\\FILES\\UNPROT");
  EXPECT_EQ(UpperCaseText("\x84\x83\xE1"), "\x8E\x41\xE1");
  const std::pair<uint8_t, uint8_t> cases[] = {
      {'a', 'A'},   {'z', 'Z'},   {'{', '{'},   {0x80, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x85, 0x41},
      {0x86, 0x8F}, {0x87, 0x80}, {0x8A, 0x45}, {0x8D, 0x49}, {0x8E, 0x8E}, {0x91, 0x92}, {0x94, 0x99},
      {0x97, 0x55}, {0x98, 0x59}, {0x9B, 0x9B}, {0xA0, 0x41}, {0xA3, 0x55}, {0xA4, 0xA5}, {0xA6, 0x41},
      {0xA7, 0x4F}, {0xA8, 0xA8}, {0xFF, 0xFF}, {'A', 'A'},   {'1', '1'},
  };
  for (auto [from, to] : cases) EXPECT_EQ(UpperCaseChar(from), to) << std::hex << int{from};
}

}  // namespace
