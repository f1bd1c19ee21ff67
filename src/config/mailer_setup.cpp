/*
 * Takes four values out of a setup file of fixed layout by seeking to each field's offset and
 * reading only what that field needs. ReadSetupFile has ReadMailerFile open and close the file
 * around ReadSetupFields, which works through the fields in order and ends at the first failure. A
 * failure is reported with the Location of its field, and the values read before it stay in setup.
 */
#include "config/mailer_setup.h"

#include "platform/dos.h"
#include "platform/files.h"
#include "report/mailer_file.h"

namespace {

// A text field runs to its 0 byte, which it keeps; what does not fit the
// 255 characters is dropped while reading goes on to the 0 byte.
DosError ReadTextField(DosFile& file, long offset, BoundedString& value) {
  if (DosError error = SeekFile(file, offset)) return error;
  value = BoundedString{};
  for (;;) {
    char byte = 0;
    if (DosError error = ReadFileBytes(file, &byte, 1)) return error;
    AppendBounded(value, std::string_view(&byte, 1));
    if (byte == 0) return {};
  }
}

DosError ReadWord(DosFile& file, uint16_t& value) {
  uint8_t bytes[2] = {};
  if (DosError error = ReadFileBytes(file, bytes, 2)) return error;
  value = LittleWord(bytes);
  return {};
}

DosError ReadAddress(DosFile& file, NodeAddress& own) {
  if (DosError error = SeekFile(file, OwnAddressOffset)) return error;
  if (DosError error = ReadWord(file, own.Zone)) return error;
  if (DosError error = SeekFile(file, OwnAddressOffset + 2)) return error;
  if (DosError error = ReadWord(file, own.Net)) return error;
  if (DosError error = SeekFile(file, OwnAddressOffset + 4)) return error;
  if (DosError error = ReadWord(file, own.Node)) return error;
  // Point needs no seek: it lies at 9982, right after the node's two bytes at 9980, where the last
  // read left the file.
  return ReadWord(file, own.Point);
}

}  // namespace

Stop ReadSetupFields(DosFile& file, MailerSetup& setup) {
  // The mailer stores each directory with its closing backslash and a 0.
  if (Stop stop = StopAt(ReadTextField(file, NetmailDirOffset, setup.NetmailDir), Location::SetupNetmailDir))
    return stop;
  CutBoundedEnd(setup.NetmailDir, 2);
  if (Stop stop = StopAt(ReadTextField(file, InboundDirOffset, setup.InboundDir), Location::SetupInboundDir))
    return stop;
  CutBoundedEnd(setup.InboundDir, 2);
  if (Stop stop = StopAt(ReadAddress(file, setup.OwnAddress), Location::SetupAddress)) return stop;
  if (Stop stop = StopAt(ReadTextField(file, SysopNameOffset, setup.SysopName), Location::SetupSysopName)) return stop;
  // A name has no closing backslash, so only its 0 byte goes.
  CutBoundedEnd(setup.SysopName, 1);
  return {};
}

Stop ReadSetupFile(std::string_view path, ReadAccess access, MailerSetup& setup) {
  return ReadMailerFile(path, {access, Location::SetupOpen, Location::SetupClose},
                        [&setup](DosFile& file) { return ReadSetupFields(file, setup); });
}
