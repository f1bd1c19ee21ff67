#include "config/mailer_setup.h"

#include "platform/dos.h"
#include "platform/files.h"
#include "shared/console.h"

namespace {

constexpr uint32_t Here = 0x0003'0000;

void Check(int code, uint32_t step) {
  if (code != 0) FatalStop(code, Here | step);
}

// A text field runs to its 0 byte, which it keeps; what does not fit the
// 255 characters is dropped while reading goes on to the 0 byte.
BoundedString ReadTextField(DosFile& file, long offset, uint32_t step) {
  Check(SeekFile(file, offset), step);
  BoundedString value;
  for (;;) {
    char byte = 0;
    Check(ReadFileBytes(file, &byte, 1), step);
    AppendBounded(value, std::string_view(&byte, 1));
    if (byte == 0) return value;
  }
}

uint16_t ReadWord(DosFile& file, uint32_t step) {
  uint8_t bytes[2] = {};
  Check(ReadFileBytes(file, bytes, 2), step);
  return LittleWord(bytes);
}

}  // namespace

void ReadMailerSetup(BoundedString& mailerDir, MailerSetup& setup, BoundedString& logPath) {
  if (mailerDir.Text.empty()) {
    ConsoleLine("Can't find variable FD", Here | 0x0001);
    ExitProgram(0);
  }
  if (mailerDir.Text.back() == '\\') mailerDir.Text.pop_back();

  DosFile file;
  Check(OpenExistingFile(mailerDir.Text + "\\SETUP.FD", file), 0x0002);
  // The mailer stores each directory with its closing backslash and a 0.
  setup.NetmailDir = ReadTextField(file, NetmailDirOffset, 0x0003);
  CutBoundedEnd(setup.NetmailDir, 2);
  setup.InboundDir = ReadTextField(file, InboundDirOffset, 0x0004);
  CutBoundedEnd(setup.InboundDir, 2);
  Check(SeekFile(file, OwnAddressOffset), 0x0005);
  setup.OwnAddress.Zone = ReadWord(file, 0x0005);
  Check(SeekFile(file, OwnAddressOffset + 2), 0x0005);
  setup.OwnAddress.Net = ReadWord(file, 0x0005);
  Check(SeekFile(file, OwnAddressOffset + 4), 0x0005);
  setup.OwnAddress.Node = ReadWord(file, 0x0005);
  setup.OwnAddress.Point = ReadWord(file, 0x0005);
  setup.SysopName = ReadTextField(file, SysopNameOffset, 0x0006);
  CutBoundedEnd(setup.SysopName, 1);
  Check(CloseFile(file), 0x0007);

  logPath = MakeBounded(mailerDir.Text + "\\VASK.LOG");
}
