// A later reading of a directory finds each entry of an earlier one, in
// order or out of it, and never one that was not there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/name_order.h"

namespace {

TEST(NameOrder, EachLaterNameIsFoundExactlyWhereverTheEarlierReadingHadIt) {
  std::vector<std::string> earlier;
  // A name's number is also its position in the earlier reading, so the Found columns can be read
  // off the names: F21.PKT is expected at 21.
  for (int i = 0; i < 100; ++i) earlier.push_back("F" + std::to_string(i) + ".PKT");
  struct Case {
    const char* What;
    std::vector<std::string> Later;
    std::vector<std::size_t> Found;
    // Whether the search had gone over to an index by the end of the list. A gap of 14 passed-over
    // names, F5 to F20, is still bridged without one, while the 59 between F0 and F60 are not.
    bool Indexed;
  };
  const std::size_t none = NameNotFound;
  const std::vector<Case> cases = {
      {"the same order", {"F0.PKT", "F1.PKT", "F2.PKT"}, {0, 1, 2}, false},
      {"entries gone in between", {"F0.PKT", "F5.PKT", "F20.PKT", "F21.PKT"}, {0, 5, 20, 21}, false},
      {"an entry come in between, and one in another case",
       {"F0.PKT", "NEW.PKT", "f1.pkt", "F1.PKT"},
       {0, none, none, 1},
       true},
      {"more gone than are looked ahead", {"F0.PKT", "F60.PKT", "F61.PKT"}, {0, 60, 61}, true},
      {"another order", {"F9.PKT", "F3.PKT", "F4.PKT", "F99.PKT", "F0.PKT"}, {9, 3, 4, 99, 0}, true},
      {"nothing found twice out of place", {"F1.PKT", "F1.PKT", "F2.PKT"}, {1, 1, 2}, true},
  };
  for (const Case& c : cases) {
    // One NameOrder serves the whole list, because each search starts from what the one before
    // left in it.
    NameOrder order;
    std::vector<std::size_t> found;
    for (const std::string& name : c.Later) found.push_back(FindNameInOrder(order, earlier, name));
    EXPECT_EQ(found, c.Found) << c.What;
    EXPECT_EQ(order.Indexed, c.Indexed) << c.What;
  }
}

}  // namespace
