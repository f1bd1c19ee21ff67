#include "config/mailer_setup.h"

#include "platform/dos.h"
#include "platform/files.h"

namespace {

// A text field runs to its 0 byte, which it keeps; what does not fit the
// 255 characters is dropped while reading goes on to the 0 byte.
int ReadTextField(DosFile& file, long offset, BoundedString& value) {
  if (int code = SeekFile(file, offset)) return code;
  value = BoundedString{};
  for (;;) {
    char byte = 0;
    if (int code = ReadFileBytes(file, &byte, 1)) return code;
    AppendBounded(value, std::string_view(&byte, 1));
    if (byte == 0) return 0;
  }
}

int ReadWord(DosFile& file, uint16_t& value) {
  uint8_t bytes[2] = {};
  if (int code = ReadFileBytes(file, bytes, 2)) return code;
  value = LittleWord(bytes);
  return 0;
}

}  // namespace

int ReadSetupFields(DosFile& file, MailerSetup& setup, Location& where) {
  // The mailer stores each directory with its closing backslash and a 0.
  where = Location::SetupNetmailDir;
  if (int code = ReadTextField(file, NetmailDirOffset, setup.NetmailDir)) return code;
  CutBoundedEnd(setup.NetmailDir, 2);
  where = Location::SetupInboundDir;
  if (int code = ReadTextField(file, InboundDirOffset, setup.InboundDir)) return code;
  CutBoundedEnd(setup.InboundDir, 2);
  where = Location::SetupAddress;
  NodeAddress& own = setup.OwnAddress;
  if (int code = SeekFile(file, OwnAddressOffset)) return code;
  if (int code = ReadWord(file, own.Zone)) return code;
  if (int code = SeekFile(file, OwnAddressOffset + 2)) return code;
  if (int code = ReadWord(file, own.Net)) return code;
  if (int code = SeekFile(file, OwnAddressOffset + 4)) return code;
  if (int code = ReadWord(file, own.Node)) return code;
  if (int code = ReadWord(file, own.Point)) return code;
  where = Location::SetupSysopName;
  if (int code = ReadTextField(file, SysopNameOffset, setup.SysopName)) return code;
  CutBoundedEnd(setup.SysopName, 1);
  return 0;
}

int ReadSetupFile(std::string_view path, ReadAccess access, MailerSetup& setup, Location& where) {
  DosFile file;
  where = Location::SetupOpen;
  if (int code = OpenToRead(path, access, file)) return code;
  if (int code = ReadSetupFields(file, setup, where)) return code;
  where = Location::SetupClose;
  return CloseFile(file);
}
