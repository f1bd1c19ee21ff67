// The fixed clock of the test build.
#pragma once

#include "platform/host.h"

void ReadTestClock(ClockReading& reading);
int32_t TestTickCount();
