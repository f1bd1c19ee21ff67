// Stored netmail messages are named by their number: the next free number
// is one above the highest in the netmail directory.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/bounded_string.h"
#include "shared/locations.h"

// The number a message file name stands for: the first five characters
// before its dot, as a signed 16-bit number; 0 when they are no number.
int16_t MessageNumberOf(std::string_view name);

// The highest message number in netmailDir plus one (up to 32768). Ends
// the run with level 99 when the directory cannot be entered; leaves the
// current drive and directories as they were.
int32_t FindNextMsgNumber(const BoundedString& netmailDir);

// The same without ending the run: NotEntered when the directory cannot be
// entered, RestoreFailed (code, where) when changing back failed.
enum class NetmailScan { Found, NotEntered, RestoreFailed };
NetmailScan ScanNetmailDirectory(const BoundedString& netmailDir, int32_t& next, int& code, Location& where);
