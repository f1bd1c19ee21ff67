/*
 * Finds what the password list says of one address by reading its entries in file order.
 * ReadPasswordList supplies the open file, and ScanPasswordList decodes one entry at a time,
 * stopping early only for one that protects the address. The password's own bytes are never looked
 * at, just its length and flags.
 */
#include "session/passwords.h"

#include "platform/dos.h"
#include "platform/files.h"
#include "report/mailer_file.h"

PasswordEntry DecodePasswordEntry(const uint8_t* bytes) {
  PasswordEntry entry;
  entry.Address = NodeAddress{LittleWord(bytes), LittleWord(bytes + 2), LittleWord(bytes + 4), LittleWord(bytes + 6)};
  entry.PasswordLength = bytes[PasswordLengthOffset];
  entry.Flags = bytes[PasswordFlagsOffset];
  return entry;
}

bool EntryProtects(const PasswordEntry& entry, const NodeAddress& address) {
  return entry.Address == address && entry.PasswordLength != 0 && (entry.Flags & 0x01) != 0;
}

Stop ScanPasswordList(DosFile& file, const NodeAddress& address, PasswordFinding& finding) {
  int64_t length = 0;
  if (Stop stop = StopAt(FileLength(file, length), Location::PasswordLength)) return stop;
  finding = PasswordFinding::NoEntry;
  // The first entry is read before any end test: an empty list is an error,
  // never an answer.
  for (;;) {
    uint8_t bytes[PasswordEntrySize];
    if (Stop stop = StopAt(ReadFileBytes(file, bytes, sizeof bytes), Location::PasswordRead)) return stop;
    PasswordEntry entry = DecodePasswordEntry(bytes);
    if (EntryProtects(entry, address)) {
      finding = PasswordFinding::Protected;
      return {};
    }
    // Only the first entry for the address sets the reason, but the scan goes on: an empty
    // password followed by an active one still ends as Protected.
    if (entry.Address == address && finding == PasswordFinding::NoEntry)
      finding = entry.PasswordLength == 0 ? PasswordFinding::EmptyPassword : PasswordFinding::NotActive;
    // A 36-byte list ends here after two entries; at 40 bytes the position 36 is short of the end,
    // so a third read is tried.
    if (FilePosition(file) >= length) return {};
  }
}

Stop ReadPasswordList(std::string_view path, ReadAccess access, const NodeAddress& address, PasswordFinding& finding) {
  return ReadMailerFile(path, {access, Location::PasswordOpen, Location::PasswordClose},
                        [&](DosFile& file) { return ScanPasswordList(file, address, finding); });
}
