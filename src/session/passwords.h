// The mailer's session password list PASSWORD.FD: 18-byte entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/locations.h"
#include "shared/number_text.h"

inline constexpr std::size_t PasswordEntrySize = 18;

struct PasswordEntry {
  NodeAddress Address;
  uint8_t PasswordLength = 0;
  uint8_t Flags = 0;
};

PasswordEntry DecodePasswordEntry(const uint8_t* bytes);
// An entry protects an address when it is for exactly that address, holds
// a password and has its bit 0 set.
bool EntryProtects(const PasswordEntry& entry, const NodeAddress& address);
// Scans the list at path up to the first entry that protects the address;
// every failure ends the run.
bool IsPasswordProtected(std::string_view path, const NodeAddress& address);
// The same, giving 0 or the code of the first failing step.
int ReadPasswordList(std::string_view path, const NodeAddress& address, bool& isProtected, Location& where);
struct DosFile;
// Scans an open password list: 0 or the code of the first failing step.
int ScanPasswordList(DosFile& file, const NodeAddress& address, bool& isProtected, Location& where);
