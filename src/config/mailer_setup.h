// The mailer's setup file SETUP.FD: the four values VASK takes from it.
#pragma once

#include <cstdint>

#include "shared/bounded_string.h"
#include "shared/locations.h"
#include "shared/number_text.h"

struct MailerSetup {
  BoundedString NetmailDir;
  BoundedString InboundDir;
  NodeAddress OwnAddress;
  BoundedString SysopName;
};

// Where the fields lie in SETUP.FD.
inline constexpr long NetmailDirOffset = 9477;
inline constexpr long InboundDirOffset = 9761;
inline constexpr long OwnAddressOffset = 9976;
inline constexpr long SysopNameOffset = 10069;

// Finishes mailerDir (one more closing backslash removed), fills setup and
// sets logPath. Ends the run itself: level 0 when mailerDir is empty, a
// runtime error when SETUP.FD cannot be read.
void ReadMailerSetup(BoundedString& mailerDir, MailerSetup& setup, BoundedString& logPath);

// Reads mailerDir\SETUP.FD as a run does: 0 or the code of the first
// failing operation (the open, a field, the close), with where saying
// which.
int ReadSetupFile(const BoundedString& mailerDir, MailerSetup& setup, Location& where);

struct DosFile;
// Reads the fields from an open SETUP.FD: 0 or the code of the first
// failing operation, with where saying which.
int ReadSetupFields(DosFile& file, MailerSetup& setup, Location& where);
