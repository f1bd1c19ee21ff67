#include "config/mailer_files.h"

#include "platform/dos.h"

namespace {

void DropClosingBackslash(std::string& text) {
  if (!text.empty() && text.back() == '\\') text.pop_back();
}

}  // namespace

bool FindMailerFiles(std::string_view fd, MailerFiles& files) {
  files = MailerFiles{};
  // A host path is taken whole, as it stands: a backslash at its end is
  // part of its last name, and a closing "/" the join leaves single.
  bool dos = ChosenPathForm() == PathForm::Dos;
  std::string dir = dos ? MakeBounded(fd).Text : std::string(fd);
  if (dos) DropClosingBackslash(dir);
  if (dir.empty()) return false;
  if (dos) DropClosingBackslash(dir);
  files.MailerDir = MakeBounded(dir);
  // Every file of the mailer and of VASK is the directory, the form's
  // separator and its name.
  files.Setup = JoinPath(dir, "SETUP.FD");
  files.Config = JoinPath(dir, "VASK.CFG");
  files.InboundHistory = JoinPath(dir, "INBOUND.HIS");
  files.OutboundHistory = JoinPath(dir, "OUTBOUND.HIS");
  files.Passwords = JoinPath(dir, "PASSWORD.FD");
  files.Log = dos ? MakeBounded(JoinPath(dir, "VASK.LOG")).Text : JoinPath(dir, "VASK.LOG");
  return true;
}
