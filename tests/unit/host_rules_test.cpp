// When a file's time vouches for it, the rule every host applies alike:
// a reading is kept for a later pass, and a stamp stored, only when a
// change after the moment is sure to show in the file's time; a run waits
// until it is, and a stamp stored for a time ahead of the clock vouches
// only until a change comes near that time.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/host_rules.h"

namespace {

struct Time {
  int64_t Seconds;
  uint32_t Nanoseconds;
};

constexpr int64_t Lag = FileClockLagMilliseconds * 1000000;

TEST(HostRules, ATimeVouchesALagAndAStepBehindTheClockOrAStepAheadOfIt) {
  struct Case {
    Time Changed, Moment;
    bool Settled;
    int64_t Wait;  // milliseconds until it vouches
  };
  const Case cases[] = {
      // Nanosecond times: the lag of the clock the file system stamps with.
      {{100, 123456789}, {100, 123456790}, false, 30},
      {{100, 123456789}, {100, 123456789 + Lag}, false, 1},
      {{100, 123456789}, {100, 123456790 + Lag}, true, 0},
      // Ahead of the clock by a step or more (a sender's clock ahead of
      // ours): a change now gives the present time, not that one.
      {{100, 123456789}, {100, 123456788}, true, 0},
      {{100, 123456789}, {99, 999999999}, true, 0},
      // Whole milliseconds (100.012): a millisecond and the lag.
      {{100, 12000000}, {100, 12999999 + Lag}, false, 1},
      {{100, 12000000}, {100, 13000000 + Lag}, true, 0},
      // Whole seconds count as a two-second step (as FAT keeps times).
      {{100, 0}, {100, 500000000}, false, 1530},
      {{100, 0}, {102, 0}, false, 30},
      {{100, 0}, {102, static_cast<uint32_t>(Lag) - 1}, false, 1},
      {{100, 0}, {102, static_cast<uint32_t>(Lag)}, true, 0},
      // A file written at the very start of a second and read at once:
      // the wait ends past the step's edge by the lag, never on it.
      {{100, 0}, {100, 2000000}, false, 2028},
      // Whole seconds ahead: two seconds or more vouch; less waits past it.
      {{102, 0}, {100, 500000000}, false, 3530},
      {{102, 0}, {100, 0}, true, 0},
      // Tenths and coarser steps count as a tenth.
      {{100, 500000000}, {100, 599999999 + Lag}, false, 1},
      {{100, 500000000}, {100, 600000000 + Lag}, true, 0},
      // Far dates, ahead and behind (a file dated 2400 or 5000 on ext4 or
      // tmpfs, or before 1970): no overflow, and they vouch.
      {{13569465600, 0}, {1800000000, 0}, true, 0},
      {{95617584000, 0}, {1800000000, 0}, true, 0},
      {{INT64_MAX, 999999999}, {1800000000, 0}, true, 0},
      {{-62135596800, 0}, {1800000000, 0}, true, 0},
      {{INT64_MIN, 0}, {1800000000, 0}, true, 0},
  };
  for (const Case& c : cases) {
    // A moment's nanoseconds past a second are carried into its seconds.
    Time moment{c.Moment.Seconds + c.Moment.Nanoseconds / 1000000000, c.Moment.Nanoseconds % 1000000000};
    EXPECT_EQ(IsSettledAt(c.Changed.Seconds, c.Changed.Nanoseconds, moment.Seconds, moment.Nanoseconds), c.Settled)
        << c.Changed.Seconds << "." << c.Changed.Nanoseconds << " at " << moment.Seconds << "." << moment.Nanoseconds;
    EXPECT_EQ(MillisecondsUntilSettled(c.Changed.Seconds, c.Changed.Nanoseconds, moment.Seconds, moment.Nanoseconds),
              c.Wait)
        << c.Changed.Seconds << "." << c.Changed.Nanoseconds << " at " << moment.Seconds << "." << moment.Nanoseconds;
  }
}

TEST(HostRules, AStampForATimeAheadVouchesUntilTheFileChangesNearThatTime) {
  struct Case {
    Time Stamp, Changed;
    bool Vouches;
  };
  const Case cases[] = {
      // Stored the usual way, a step or more after the time: every later
      // change lies later still.
      {{100, 0}, {102, 0}, true},
      {{100, 0}, {5000, 0}, true},
      {{100, 123456789}, {100, 123456790}, true},
      // Stored for a time 3 s ahead, nothing changed since: it vouches,
      // also once the clock has passed that time.
      {{103, 0}, {100, 0}, true},
      {{103, 0}, {101, 0}, true},
      // A change with the clock within a step of that time (a rewrite of
      // the same size in that very second keeps the time, on a file system
      // of whole seconds): no more.
      {{103, 0}, {102, 0}, false},
      {{103, 0}, {103, 0}, false},
      {{103, 0}, {104, 0}, false},
      // Where the file system keeps finer times, a write gives another
      // time, which the stamp tells: a sender's whole-second date, and a
      // fine time's chance zeros (a stamp another tool stored at once).
      {{103, 0}, {103, 123456789}, true},
      {{100, 821900000}, {100, 821929794}, true},
      // Stored again once the time has passed: it vouches again.
      {{103, 0}, {105, 0}, true},
      // Far apart: no overflow.
      {{95617584000, 0}, {1800000000, 0}, true},
      {{INT64_MAX, 0}, {INT64_MIN, 0}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsStampVouchedFor(c.Stamp.Seconds, c.Stamp.Nanoseconds, c.Changed.Seconds, c.Changed.Nanoseconds),
              c.Vouches)
        << c.Stamp.Seconds << "." << c.Stamp.Nanoseconds << " changed " << c.Changed.Seconds << "."
        << c.Changed.Nanoseconds;
}

}  // namespace
