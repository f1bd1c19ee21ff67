// When a time vouches for its entry (the POSIX host keeps a reading of an
// entry's stored attributes for a later pass only then, and stores a
// stamp only then): when a change after the moment is sure to show in the
// entry's time, because the time lies a step of its file system's times
// away from the moment, before or after it.
#include <gtest/gtest.h>

#include "platform/posix/posix_host.h"

namespace {

TEST(Readings, AreKeptOnlyWhenTheLastChangeLiesAStepOfTheClockAwayFromThePass) {
  struct Case {
    struct timespec Changed, PassBegan;
    bool Kept;
  };
  const Case cases[] = {
      // Nanosecond times (the kernel's clock tick, as the pass reads it too):
      // any time before the pass.
      {{100, 123456789}, {100, 123456790}, true},
      {{100, 123456789}, {100, 123456789}, false},
      // Ahead of the clock by more than a step (a sender's clock ahead of
      // ours): a change now gives the present time, not that one.
      {{100, 123456789}, {99, 999999999}, true},
      {{100, 123456789}, {100, 123456788}, true},
      // A time kept in whole milliseconds (100.012): a millisecond before.
      {{100, 12000000}, {100, 12999999}, false},
      {{100, 12000000}, {100, 13000000}, true},
      // Whole seconds, as a file system with coarse times keeps them: two
      // seconds before, for one that keeps even seconds.
      {{100, 0}, {100, 500000000}, false},
      {{100, 0}, {101, 999999999}, false},
      {{100, 0}, {102, 0}, true},
      // Whole seconds ahead: two seconds or more.
      {{102, 0}, {100, 500000000}, false},
      {{102, 0}, {100, 0}, true},
      {{3000000000, 0}, {100, 0}, true},
      // Tenths and coarser steps count as a tenth.
      {{100, 500000000}, {100, 599999999}, false},
      {{100, 500000000}, {100, 600000000}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsSettledAt(c.Changed, c.PassBegan), c.Kept)
        << c.Changed.tv_sec << "." << c.Changed.tv_nsec << " / " << c.PassBegan.tv_sec << "." << c.PassBegan.tv_nsec;
}

}  // namespace
