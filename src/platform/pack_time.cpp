#include "platform/dos.h"

// Each half is a plain 16-bit sum of its shifted fields: a field out of
// range spills into its neighbour, as the DOS packing does.
PackedTime PackDateTime(const DateTimeRec& time) {
  uint16_t date = static_cast<uint16_t>((time.Year - 1980) * 512 + time.Month * 32 + time.Day);
  uint16_t clock = static_cast<uint16_t>(time.Hour * 2048 + time.Min * 32 + time.Sec / 2);
  return static_cast<PackedTime>((uint32_t{date} << 16) | clock);
}
