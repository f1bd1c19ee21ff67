#include "config/mailer_files.h"

namespace {

void DropClosingBackslash(std::string& text) {
  if (!text.empty() && text.back() == '\\') text.pop_back();
}

}  // namespace

bool FindMailerFiles(std::string_view fd, MailerFiles& files) {
  files = MailerFiles{};
  std::string dir = MakeBounded(fd).Text;
  DropClosingBackslash(dir);
  if (dir.empty()) return false;
  DropClosingBackslash(dir);
  files.MailerDir = MakeBounded(dir);
  // Every file of the mailer and of VASK is the directory, a backslash and
  // its name.
  files.Setup = dir + "\\SETUP.FD";
  files.Config = dir + "\\VASK.CFG";
  files.InboundHistory = dir + "\\INBOUND.HIS";
  files.OutboundHistory = dir + "\\OUTBOUND.HIS";
  files.Passwords = dir + "\\PASSWORD.FD";
  files.Log = MakeBounded(dir + "\\VASK.LOG").Text;
  return true;
}
