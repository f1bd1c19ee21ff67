#include "notice/notice.h"

#include <algorithm>
#include <cstring>

#include "platform/dos.h"
#include "platform/files.h"

namespace {

constexpr const char* ProgramName = "VASK 2.01";
constexpr std::size_t NameFieldWidth = 36;

// A message reader shows a notice cut short (a full disk) as a broken
// message: what was written of it goes before the run ends.
[[noreturn]] void GiveUpNotice(const std::string& path, int code, Location where) {
  // The reason is the failure's own; a removal that fails too is said.
  std::string reason = FailureText(code, path);
  if (int removal = RemoveFile(path))
    reason += "; the message cut short could not be removed (" + FailureText(removal, path) + "): delete it";
  EndUnfinishedFile();
  FatalStopBecause(code, where, path, reason);
}

void PutText(MsgHeader& header, std::size_t offset, std::size_t width, std::string_view text) {
  std::memcpy(header.data() + offset, text.data(), std::min(width, text.size()));
}

}  // namespace

MsgHeader BuildMsgHeader(const NoticeFacts& facts) {
  MsgHeader header{};
  const NodeAddress& own = facts.Setup.OwnAddress;
  PutText(header, 0, NameFieldWidth, ProgramName);
  // A longer operator name is cut to the width of the field.
  PutText(header, 36, NameFieldWidth, facts.Setup.SysopName.Text);
  PutText(header, 72, 72, "Unprotected Mail");
  PutText(header, 144, 20, facts.MsgDateText.Text);
  PutLittleWord(header.data() + 166, own.Node);  // destination node
  PutLittleWord(header.data() + 168, own.Node);  // origin node
  PutLittleWord(header.data() + 172, own.Net);   // origin net
  PutLittleWord(header.data() + 174, own.Net);   // destination net
  PutLittleWord(header.data() + 186, 1);         // private
  return header;
}

std::string NoticeText(const NoticeFacts& facts) {
  std::string text;
  if (facts.Setup.OwnAddress.Point != 0) text += "\x01TOPT " + std::to_string(facts.Setup.OwnAddress.Point) + "\r\n";
  text += "\x01PID VASK 2.01\r\n";
  text += "\r\n";
  text += "new unprotected mail from " + AddressText(facts.Remote) + "\r\n";
  text += "\r\n";
  text += "check " + facts.UnprotectedDir.Text + "\r\n";
  text += std::string(1, '\0') + "\r\n";
  return text;
}

std::string MessagePath(const BoundedString& netmailDir, int32_t number, std::string_view extension) {
  std::string name = std::to_string(number) + std::string(extension);
  return netmailDir.Text.empty() ? name : netmailDir.Text + "\\" + name;
}

NoticeOutcome WriteNotice(const NoticeFacts& facts, int32_t& nextMsgNumber, std::string_view extension) {
  DosFile file;
  int32_t number = std::max<int32_t>(nextMsgNumber, 1);
  std::string path;
  // A file under the number found (a hidden message the numbering did not
  // see, for one) is never overwritten: the next number is taken.
  for (;; ++number) {
    if (number > HighestMsgNumber) return NoticeOutcome::NoFreeNumber;
    path = MessagePath(facts.Setup.NetmailDir, number, extension);
    // Until it is whole, an interrupt removes it as a failure does.
    int code = CreateUnfinishedFile(path, file);
    if (code == 0) break;
    if (code != DosFileExists) FatalStop(code, Location::NoticeCreate, path);
  }
  MsgHeader header = BuildMsgHeader(facts);
  if (int code = WriteFileBytes(file, header.data(), header.size())) {
    CloseFile(file);
    GiveUpNotice(path, code, Location::NoticeHeader);
  }
  if (int code = CloseFile(file)) GiveUpNotice(path, code, Location::NoticeHeaderClose);

  // The text follows the header whatever bytes the header holds, so no
  // Ctrl-Z in it may shorten the file.
  TextOutput output;
  if (int code = AppendTextOutput(path, CtrlZ::Keep, output)) GiveUpNotice(path, code, Location::NoticeAppend);
  if (int code = WriteText(output, NoticeText(facts))) {
    AbandonTextOutput(output);
    GiveUpNotice(path, code, Location::NoticeText);
  }
  if (int code = CloseTextOutput(output)) GiveUpNotice(path, code, Location::NoticeClose);
  EndUnfinishedFile();
  nextMsgNumber = number + 1;
  return NoticeOutcome::Written;
}
