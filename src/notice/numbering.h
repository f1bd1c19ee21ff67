// Stored netmail messages are named by their number: the next free number
// is one above the highest in the netmail directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report/stop.h"
#include "shared/bounded_string.h"

// The number a message file name stands for: the first five characters
// before its dot, as a signed 16-bit number; 0 when they are no number.
int16_t MessageNumberOf(std::string_view name);

// What the scan of the netmail directory found: the next free number, one
// above the highest (up to 32768).
struct NetmailScan {
  int32_t NextMsgNumber = 1;
  // The letter case of the newest messages: ".msg" when every message
  // counted with the highest number ends in exactly that, else ".MSG".
  std::string Extension = ".MSG";
};

// Scans netmailDir for the highest message number, leaving the current
// drive and directories as they were. A directory that cannot be entered
// is the early stop of level 99; one that cannot be made current again
// afterwards, a runtime error.
Stop ScanNetmailDirectory(const BoundedString& netmailDir, NetmailScan& scan);
