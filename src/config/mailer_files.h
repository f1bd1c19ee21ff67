// The mailer's directory, as FD names it, and the path of every file VASK
// reads or writes there.
#pragma once

#include <string>
#include <string_view>

#include "shared/bounded_string.h"

struct MailerFiles {
  BoundedString MailerDir;
  std::string Setup;            // SETUP.FD
  std::string Config;           // VASK.CFG
  std::string InboundHistory;   // INBOUND.HIS
  std::string OutboundHistory;  // OUTBOUND.HIS
  std::string Passwords;        // PASSWORD.FD
  std::string Log;              // VASK.LOG
};

// Takes FD as the DOS program took it: one closing backslash is removed
// when FD is read and one more before SETUP.FD is looked for, so that
// "C:\FD\" and "C:\FD\\" both name C:\FD, and "\\" the root of the
// current drive. False when FD names no directory: unset, empty or a
// lone backslash. In host form (platform/dos.h's PathForm) fd is a host
// path, taken whole (the file paths are not cut to 255 characters; the
// MailerDir text is): false only when it is empty.
bool FindMailerFiles(std::string_view fd, MailerFiles& files);
