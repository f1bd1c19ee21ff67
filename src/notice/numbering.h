// Stored netmail messages are named by their number: the next free number
// is one above the highest in the netmail directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/bounded_string.h"
#include "shared/locations.h"

// The number a message file name stands for: the first five characters
// before its dot, as a signed 16-bit number; 0 when they are no number.
int16_t MessageNumberOf(std::string_view name);

// What the scan of the netmail directory found: the next free number (one
// above the highest, up to 32768); or that the directory cannot be entered
// (Code), which ends a run with level 99; or that changing back failed
// (Code, Where, and the Directory that could not be made current again).
enum class NetmailOutcome { Found, NotEntered, RestoreFailed };
struct NetmailScan {
  NetmailOutcome Outcome = NetmailOutcome::Found;
  int32_t NextMsgNumber = 1;
  // The letter case of the newest messages: ".msg" when every message
  // with the highest number ends in exactly that, else ".MSG".
  std::string Extension = ".MSG";
  int Code = 0;
  Location Where = Location::NumberingRestoreCurrent;
  std::string Directory;
};

// Scans netmailDir for the highest message number, leaving the current
// drive and directories as they were.
NetmailScan ScanNetmailDirectory(const BoundedString& netmailDir);
