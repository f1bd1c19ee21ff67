// The mailer's setup file SETUP.FD: the four values VASK takes from it.
#pragma once

#include <cstdint>
#include <string_view>

#include "report/stop.h"
#include "shared/bounded_string.h"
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

// Reads SETUP.FD at path: the runtime error of the first failing
// operation (the open, a field, the close), if any.
Stop ReadSetupFile(std::string_view path, ReadAccess access, MailerSetup& setup);

// Reads the fields from an open SETUP.FD: the runtime error of the first
// failing operation, if any (without a path).
Stop ReadSetupFields(DosFile& file, MailerSetup& setup);
