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
// moment; negative when it lies before. Counted from changedSeconds, which
// no overflow reaches.
inline int64_t NanosecondsAfter(int64_t changedSeconds, uint32_t changedNanoseconds, int64_t momentSeconds,
                                uint32_t momentNanoseconds) {
  return (changedSeconds - momentSeconds) * 1000000000 + int64_t{changedNanoseconds} - momentNanoseconds;
}

// Whether the time an entry's last change left (changed) vouches for the
// entry from moment on: a change made then gives it another time. That
// holds when changed lies at least one step before moment, and also when
// it lies a step or more after it (a sender's clock or zone ahead of
// ours): a change now gives the present time, not that one. Within one
// step of moment, on either side, a change may leave the time as it was.
inline bool IsSettledAt(int64_t changedSeconds, uint32_t changedNanoseconds, int64_t momentSeconds,
                        uint32_t momentNanoseconds) {
  int64_t after = NanosecondsAfter(changedSeconds, changedNanoseconds, momentSeconds, momentNanoseconds);
  int64_t step = TimeStepOf(changedNanoseconds);
  return after <= -step || after >= step;
}

// How long from moment until the change lies a step behind the clock, in
// whole milliseconds rounded up; 0 for a time that vouches already.
inline int64_t MillisecondsUntilSettled(int64_t changedSeconds, uint32_t changedNanoseconds, int64_t momentSeconds,
                                        uint32_t momentNanoseconds) {
  if (IsSettledAt(changedSeconds, changedNanoseconds, momentSeconds, momentNanoseconds)) return 0;
  int64_t after = NanosecondsAfter(changedSeconds, changedNanoseconds, momentSeconds, momentNanoseconds);
  int64_t wait = after + TimeStepOf(changedNanoseconds);
  return (wait + 999999) / 1000000;
}
