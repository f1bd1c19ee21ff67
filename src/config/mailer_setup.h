// The mailer's setup file SETUP.FD: the four values VASK takes from it.
#pragma once

#include <cstdint>
#include <string_view>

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

struct DosFile;
enum class ReadAccess : uint8_t;

// Reads SETUP.FD at path: 0 or the code of the first failing operation
// (the open, a field, the close), with where saying which.
int ReadSetupFile(std::string_view path, ReadAccess access, MailerSetup& setup, Location& where);

// Reads the fields from an open SETUP.FD: 0 or the code of the first
// failing operation, with where saying which.
int ReadSetupFields(DosFile& file, MailerSetup& setup, Location& where);
