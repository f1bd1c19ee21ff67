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
Stop GiveUpNotice(const std::string& path, DosError error, Location where) {
  // The reason is the failure's own; a removal that fails too is said.
  if (DosError removal = RemoveFile(path))
    error.Words =
        ReasonOf(error) + "; the message cut short could not be removed (" + ReasonOf(removal) + "): delete it";
  EndUnfinishedFile();
  return StopAt(std::move(error), where, path);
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
  return netmailDir.Text.empty() ? name : JoinPath(netmailDir.Text, name);
}

FreeNumber FindFreeMessageNumber(const BoundedString& netmailDir, int32_t from, std::string_view extension,
                                 const NumberTry& tryTake) {
  // A file under the number found (a hidden message the numbering did not
  // see, for one) is never overwritten: the next number is taken.
  FreeNumber free;
  for (int32_t number = std::max<int32_t>(from, 1); number <= HighestMsgNumber; ++number) {
    std::string path = MessagePath(netmailDir, number, extension);
    DosError error = tryTake(path);
    if (error.Code == DosFileExists) continue;
    free.Path = std::move(path);
    if (error)
      free.Failure = std::move(error);
    else
      free.Number = number;
    return free;
  }
  return free;
}

Stop WriteNotice(const NoticeFacts& facts, int32_t firstNumber, std::string_view extension, NoticeOutcome& outcome) {
  DosFile file;
  // Until it is whole, an interrupt removes it as a failure does.
  NumberTry create = [&file](const std::string& path) { return CreateUnfinishedFile(path, file); };
  FreeNumber free = FindFreeMessageNumber(facts.Setup.NetmailDir, firstNumber, extension, create);
  if (free.Failure) return StopAt(std::move(free.Failure), Location::NoticeCreate, free.Path);
  outcome = free.Number == 0 ? NoticeOutcome::NoFreeNumber : NoticeOutcome::Written;
  if (free.Number == 0) return {};
  const std::string& path = free.Path;
  MsgHeader header = BuildMsgHeader(facts);
  if (DosError error = WriteFileBytes(file, header.data(), header.size())) {
    CloseFile(file);
    return GiveUpNotice(path, std::move(error), Location::NoticeHeader);
  }
  if (DosError error = CloseFile(file)) return GiveUpNotice(path, std::move(error), Location::NoticeHeaderClose);

  // The text follows the header whatever bytes the header holds, so no
  // Ctrl-Z in it may shorten the file.
  TextOutput output;
  if (DosError error = AppendTextOutput(path, CtrlZ::Keep, output))
    return GiveUpNotice(path, std::move(error), Location::NoticeAppend);
  if (DosError error = WriteText(output, NoticeText(facts))) {
    AbandonTextOutput(output);
    return GiveUpNotice(path, std::move(error), Location::NoticeText);
  }
  if (DosError error = CloseTextOutput(output)) return GiveUpNotice(path, std::move(error), Location::NoticeClose);
  EndUnfinishedFile();
  return {};
}
