#include "session/passwords.h"

#include "platform/dos.h"
#include "platform/files.h"

namespace {

constexpr uint32_t Here = 0x0006'0000;

void Check(int code, uint32_t step) {
  if (code != 0) FatalStop(code, Here | step);
}

}  // namespace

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

int ScanPasswordList(DosFile& file, const NodeAddress& address, bool& isProtected, uint32_t& step) {
  int64_t length = 0;
  step = 0x0002;
  if (int code = FileLength(file, length)) return code;
  isProtected = false;
  // The first entry is read before any end test: an empty list is an error,
  // never an answer.
  step = 0x0003;
  for (;;) {
    uint8_t bytes[PasswordEntrySize];
    if (int code = ReadFileBytes(file, bytes, sizeof bytes)) return code;
    if (EntryProtects(DecodePasswordEntry(bytes), address)) {
      isProtected = true;
      return 0;
    }
    if (file.Position >= length) return 0;
  }
}

bool IsPasswordProtected(std::string_view path, const NodeAddress& address) {
  DosFile file;
  Check(OpenExistingFile(path, file), 0x0001);
  bool isProtected = false;
  uint32_t step = 0;
  int code = ScanPasswordList(file, address, isProtected, step);
  Check(code, step);
  Check(CloseFile(file), 0x0004);
  return isProtected;
}
