// The rules every host applies to what its system gives in the same way:
// the PC timer's count for a time of day, and when a file's time can
// vouch for the file. Written once, used by each host's own times.
#pragma once

#include <cstdint>

#include "platform/dos.h"

// The PC timer's count for a time of day: seconds since midnight times
// 1193180 / 65536, about 18.2 a second.
inline int32_t TicksOfDay(unsigned hour, unsigned minute, unsigned second, uint32_t nanoseconds) {
  double seconds = hour * 3600.0 + minute * 60.0 + second + nanoseconds / 1e9;
  int32_t ticks = static_cast<int32_t>(seconds * 1193180.0 / 65536.0);
  return ticks < TicksPerDay ? ticks : TicksPerDay - 1;
}

// A file system keeps times in steps of its own (a clock tick, a second
// or two), and a change within the step of the last one may leave the
// time as it was. The step is the coarsest the time's own digits allow:
// two seconds for a whole second (as FAT keeps times), else the largest
// power of ten that divides its nanoseconds, up to a tenth of a second.
inline int64_t TimeStepOf(uint32_t nanoseconds) {
  if (nanoseconds == 0) return CoarsestTimeStepMilliseconds * 1000000;
  int64_t step = 1;
  while (step < 100000000 && nanoseconds % (step * 10) == 0) step *= 10;
  return step;
}

// How far, in nanoseconds, the time a change left (changed) lies after
// moment; negative when it lies before. Times more than a day apart are as
// far apart as any rule here asks: whole seconds are compared first, so
// that times centuries apart (a file dated 2400, or 5000) overflow nothing.
inline int64_t NanosecondsAfter(int64_t changedSeconds, uint32_t changedNanoseconds, int64_t momentSeconds,
                                uint32_t momentNanoseconds) {
  constexpr uint64_t Day = 86400;
  // The difference of two 64-bit counts, taken without a signed overflow.
  if (changedSeconds >= momentSeconds) {
    if (static_cast<uint64_t>(changedSeconds) - static_cast<uint64_t>(momentSeconds) > Day)
      return int64_t{Day} * 1000000000;
  } else if (static_cast<uint64_t>(momentSeconds) - static_cast<uint64_t>(changedSeconds) > Day) {
    return -int64_t{Day} * 1000000000;
  }
  return (changedSeconds - momentSeconds) * 1000000000 + int64_t{changedNanoseconds} - momentNanoseconds;
}

// Whether the time an entry's last change left (changed) vouches for the
// entry from moment on, moment being a reading of the clock no file
// system's times pass (the host's real-time clock): a change made then
// gives it another time. A time behind moment vouches once it lies a step
// behind the clock the file system stamps with, which may lag moment's by
// up to FileClockLagMilliseconds. A time a step or more ahead of moment
// vouches too (a sender's clock or zone ahead of ours): a change now gives
// the present time, not that one. Within those bounds a change may leave
// the time as it was.
inline bool IsSettledAt(int64_t changedSeconds, uint32_t changedNanoseconds, int64_t momentSeconds,
                        uint32_t momentNanoseconds) {
  int64_t after = NanosecondsAfter(changedSeconds, changedNanoseconds, momentSeconds, momentNanoseconds);
  int64_t step = TimeStepOf(changedNanoseconds);
  return after <= -(step + FileClockLagMilliseconds * 1000000) || after >= step;
}

// How long from moment until the change lies far enough behind the clock
// to vouch, in whole milliseconds rounded up; 0 for a time that vouches
// already. A wait of that long ends past the edge, by the lag allowed for.
inline int64_t MillisecondsUntilSettled(int64_t changedSeconds, uint32_t changedNanoseconds, int64_t momentSeconds,
                                        uint32_t momentNanoseconds) {
  if (IsSettledAt(changedSeconds, changedNanoseconds, momentSeconds, momentNanoseconds)) return 0;
  int64_t after = NanosecondsAfter(changedSeconds, changedNanoseconds, momentSeconds, momentNanoseconds);
  int64_t wait = after + TimeStepOf(changedNanoseconds) + FileClockLagMilliseconds * 1000000;
  return (wait + 999999) / 1000000;
}

// Whether a stamp stored for a file (the modification time it had) still
// vouches that no write since kept that time, given the time of the
// file's last change of any kind (changed: every write, and every store,
// moves it). A stamp is only ever stored for a time a step away from the
// clock, behind it or ahead of it. One stored for a time ahead vouches
// until the clock comes within a step of that time: a write then may keep
// it, and also gives the change time. So a change time within a step of
// the stamp's time, on either side, leaves the stamp vouching for nothing:
// the file counts as written, until a run stores it again once the time
// has passed.
inline bool IsStampVouchedFor(int64_t stampSeconds, uint32_t stampNanoseconds, int64_t changedSeconds,
                              uint32_t changedNanoseconds) {
  int64_t after = NanosecondsAfter(changedSeconds, changedNanoseconds, stampSeconds, stampNanoseconds);
  int64_t step = TimeStepOf(stampNanoseconds);
  return after <= -step || after >= step;
}
