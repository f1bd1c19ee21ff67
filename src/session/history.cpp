#include "session/history.h"

#include "platform/files.h"

namespace {

constexpr uint32_t Here = 0x0005'0000;

void Check(int code, uint32_t step) {
  if (code != 0) FatalStop(code, Here | step);
}

}  // namespace

HistoryRecord DecodeHistoryRecord(const uint8_t* bytes) {
  HistoryRecord record;
  record.SessionTime = DateTimeRec{LittleWord(bytes), LittleWord(bytes + 2), LittleWord(bytes + 4),
                                   LittleWord(bytes + 6), LittleWord(bytes + 8), LittleWord(bytes + 10)};
  const uint8_t* remote = bytes + RemoteOffset;
  record.Remote = NodeAddress{LittleWord(remote), LittleWord(remote + 2), LittleWord(remote + 4),
                              LittleWord(remote + 6)};
  record.BytesReceived = LittleLong(bytes + BytesReceivedOffset);
  return record;
}

HistoryRecord ReadLastHistoryRecord(std::string_view path) {
  DosFile file;
  Check(OpenExistingFile(path, file), 0x0001);
  int64_t count = 0;
  Check(RecordCount(file, HistoryRecordSize, count), 0x0002);
  // A file without one whole record has none to read.
  if (count == 0) FatalStop(DosShortRead, Here | 0x0004);
  Check(SeekRecord(file, HistoryRecordSize, count - 1), 0x0003);
  uint8_t bytes[HistoryRecordSize];
  Check(ReadFileBytes(file, bytes, sizeof bytes), 0x0004);
  Check(CloseFile(file), 0x0005);
  return DecodeHistoryRecord(bytes);
}

bool LastSessionWasOutbound(const HistoryRecord& inbound, const HistoryRecord& outbound) {
  return PackDateTime(outbound.SessionTime) > PackDateTime(inbound.SessionTime);
}
