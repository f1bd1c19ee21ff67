#include "session/passwords.h"

#include "platform/dos.h"
#include "platform/files.h"

PasswordEntry DecodePasswordEntry(const uint8_t* bytes) {
  PasswordEntry entry;
  entry.Address = NodeAddress{LittleWord(bytes), LittleWord(bytes + 2), LittleWord(bytes + 4), LittleWord(bytes + 6)};
  entry.PasswordLength = bytes[8];
  entry.Flags = bytes[17];
  return entry;
}

bool EntryProtects(const PasswordEntry& entry, const NodeAddress& address) {
  return entry.Address.Zone == address.Zone && entry.Address.Net == address.Net &&
         entry.Address.Node == address.Node && entry.Address.Point == address.Point && entry.PasswordLength != 0 &&
         (entry.Flags & 0x01) != 0;
}

int ScanPasswordList(DosFile& file, const NodeAddress& address, bool& isProtected, Location& where) {
  int64_t length = 0;
  where = Location::PasswordLength;
  if (int code = FileLength(file, length)) return code;
  isProtected = false;
  // The first entry is read before any end test: an empty list is an error,
  // never an answer.
  where = Location::PasswordRead;
  for (;;) {
    uint8_t bytes[PasswordEntrySize];
    if (int code = ReadFileBytes(file, bytes, sizeof bytes)) return code;
    if (EntryProtects(DecodePasswordEntry(bytes), address)) {
      isProtected = true;
      return 0;
    }
    if (FilePosition(file) >= length) return 0;
  }
}

int ReadPasswordList(std::string_view path, const NodeAddress& address, bool& isProtected, Location& where) {
  DosFile file;
  where = Location::PasswordOpen;
  if (int code = OpenExistingFile(path, file)) return code;
  if (int code = ScanPasswordList(file, address, isProtected, where)) return code;
  where = Location::PasswordClose;
  return CloseFile(file);
}

bool IsPasswordProtected(std::string_view path, const NodeAddress& address) {
  bool isProtected = false;
  Location where = Location::PasswordOpen;
  int code = ReadPasswordList(path, address, isProtected, where);
  StopOnError(code, where);
  return isProtected;
}
