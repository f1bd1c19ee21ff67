// The host's clock: local date and time, and the BIOS tick count derived
// from the time since local midnight.
#include <time.h>

#include "platform/dos.h"

// Both results come from one clock reading, so the fraction belongs to the same second as the
// broken-down fields.
static void LocalNow(struct tm& local, long& nanoseconds) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  localtime_r(&now.tv_sec, &local);
  nanoseconds = now.tv_nsec;
}

DateRec SystemDate() {
  struct tm local {};
  long nanoseconds = 0;
  LocalNow(local, nanoseconds);
  // tm_year counts from 1900 and tm_mon from 0; tm_wday already has Sunday as 0.
  return DateRec{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                 static_cast<uint16_t>(local.tm_mday), static_cast<uint16_t>(local.tm_wday)};
}

TimeRec SystemTime() {
  struct tm local {};
  long nanoseconds = 0;
  LocalNow(local, nanoseconds);
  // tm_sec can reach 60 on a leap second, so it is held at 59; 999999999 ns gives 99 hundredths.
  return TimeRec{static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
                 static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
                 static_cast<uint16_t>(nanoseconds / 10000000)};
}

int32_t TickCount() {
  struct tm local {};
  long nanoseconds = 0;
  LocalNow(local, nanoseconds);
  double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + nanoseconds / 1e9;
  // Noon is 43200 s, which gives 786520 ticks; the fraction is cut off.
  int32_t ticks = static_cast<int32_t>(seconds * 1193180.0 / 65536.0);
  // The last two milliseconds or so before midnight, or a leap second there, would reach
  // TicksPerDay; the cap keeps the count below it.
  return ticks < TicksPerDay ? ticks : TicksPerDay - 1;
}
