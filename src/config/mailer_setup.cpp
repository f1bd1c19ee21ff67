#include "config/mailer_setup.h"

#include "platform/dos.h"
#include "platform/files.h"
#include "shared/console.h"

namespace {

constexpr uint32_t Here = 0x0003'0000;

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

int ReadSetupFields(DosFile& file, MailerSetup& setup, uint32_t& step) {
  // The mailer stores each directory with its closing backslash and a 0.
  step = 0x0003;
  if (int code = ReadTextField(file, NetmailDirOffset, setup.NetmailDir)) return code;
  CutBoundedEnd(setup.NetmailDir, 2);
  step = 0x0004;
  if (int code = ReadTextField(file, InboundDirOffset, setup.InboundDir)) return code;
  CutBoundedEnd(setup.InboundDir, 2);
  step = 0x0005;
  NodeAddress& own = setup.OwnAddress;
  if (int code = SeekFile(file, OwnAddressOffset)) return code;
  if (int code = ReadWord(file, own.Zone)) return code;
  if (int code = SeekFile(file, OwnAddressOffset + 2)) return code;
  if (int code = ReadWord(file, own.Net)) return code;
  if (int code = SeekFile(file, OwnAddressOffset + 4)) return code;
  if (int code = ReadWord(file, own.Node)) return code;
  if (int code = ReadWord(file, own.Point)) return code;
  step = 0x0006;
  if (int code = ReadTextField(file, SysopNameOffset, setup.SysopName)) return code;
  CutBoundedEnd(setup.SysopName, 1);
  return 0;
}

void ReadMailerSetup(BoundedString& mailerDir, MailerSetup& setup, BoundedString& logPath) {
  if (mailerDir.Text.empty()) {
    ConsoleLine("Can't find variable FD", Here | 0x0001);
    ExitProgram(0);
  }
  if (mailerDir.Text.back() == '\\') mailerDir.Text.pop_back();

  DosFile file;
  if (int code = OpenExistingFile(mailerDir.Text + "\\SETUP.FD", file)) FatalStop(code, Here | 0x0002);
  uint32_t step = 0;
  if (int code = ReadSetupFields(file, setup, step)) FatalStop(code, Here | step);
  if (int code = CloseFile(file)) FatalStop(code, Here | 0x0007);

  logPath = MakeBounded(mailerDir.Text + "\\VASK.LOG");
}
