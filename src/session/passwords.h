// The mailer's session password list PASSWORD.FD: 18-byte entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "report/stop.h"
#include "shared/number_text.h"

inline constexpr std::size_t PasswordEntrySize = 18;
// Where an entry holds its password's length byte (the password follows
// it, 8 bytes) and its flag byte.
inline constexpr std::size_t PasswordLengthOffset = 8;
inline constexpr std::size_t PasswordFlagsOffset = 17;

struct PasswordEntry {
  NodeAddress Address;
  uint8_t PasswordLength = 0;
  uint8_t Flags = 0;
};

PasswordEntry DecodePasswordEntry(const uint8_t* bytes);
// An entry protects an address when it is for exactly that address, holds
// a password and has its bit 0 set.
bool EntryProtects(const PasswordEntry& entry, const NodeAddress& address);

// What the list says of an address: an entry protects it; or none does,
// and the first entry for the address had an empty password, or its
// password is not active (bit 0 clear); or there is no entry for it.
enum class PasswordFinding : uint8_t { NoEntry, EmptyPassword, NotActive, Protected };

enum class ReadAccess : uint8_t;
// Scans the list at path up to the first entry that protects the address:
// the runtime error of the first failing step, if any.
Stop ReadPasswordList(std::string_view path, ReadAccess access, const NodeAddress& address, PasswordFinding& finding);
struct DosFile;
// Scans an open password list: the runtime error of the first failing
// step, if any (without a path).
Stop ScanPasswordList(DosFile& file, const NodeAddress& address, PasswordFinding& finding);
