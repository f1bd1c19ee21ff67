#include "session/passwords.h"

#include "platform/dos.h"
#include "platform/files.h"

PasswordEntry DecodePasswordEntry(const uint8_t* bytes) {
  PasswordEntry entry;
  entry.Address = NodeAddress{LittleWord(bytes), LittleWord(bytes + 2), LittleWord(bytes + 4), LittleWord(bytes + 6)};
  entry.PasswordLength = bytes[PasswordLengthOffset];
  entry.Flags = bytes[PasswordFlagsOffset];
  return entry;
}

bool EntryProtects(const PasswordEntry& entry, const NodeAddress& address) {
  return entry.Address.Zone == address.Zone && entry.Address.Net == address.Net &&
         entry.Address.Node == address.Node && entry.Address.Point == address.Point && entry.PasswordLength != 0 &&
         (entry.Flags & 0x01) != 0;
}

int ScanPasswordList(DosFile& file, const NodeAddress& address, PasswordFinding& finding, Location& where) {
  int64_t length = 0;
  where = Location::PasswordLength;
  if (int code = FileLength(file, length)) return code;
  finding = PasswordFinding::NoEntry;
  // The first entry is read before any end test: an empty list is an error,
  // never an answer.
  where = Location::PasswordRead;
  for (;;) {
    uint8_t bytes[PasswordEntrySize];
    if (int code = ReadFileBytes(file, bytes, sizeof bytes)) return code;
    PasswordEntry entry = DecodePasswordEntry(bytes);
    if (EntryProtects(entry, address)) {
      finding = PasswordFinding::Protected;
      return 0;
    }
    const NodeAddress& a = entry.Address;
    bool forTheAddress = a.Zone == address.Zone && a.Net == address.Net && a.Node == address.Node &&
                         a.Point == address.Point;
    if (forTheAddress && finding == PasswordFinding::NoEntry)
      finding = entry.PasswordLength == 0 ? PasswordFinding::EmptyPassword : PasswordFinding::NotActive;
    if (FilePosition(file) >= length) return 0;
  }
}

int ReadPasswordList(std::string_view path, ReadAccess access, const NodeAddress& address, PasswordFinding& finding,
                     Location& where) {
  DosFile file;
  where = Location::PasswordOpen;
  if (int code = OpenToRead(path, access, file)) return code;
  if (int code = ScanPasswordList(file, address, finding, where)) return code;
  where = Location::PasswordClose;
  return CloseFile(file);
}
