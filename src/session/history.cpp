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

int ReadLastRecord(DosFile& file, HistoryRecord& record, uint32_t& step) {
  int64_t count = 0;
  step = 0x0002;
  if (int code = RecordCount(file, HistoryRecordSize, count)) return code;
  // A file without one whole record has none to read.
  step = 0x0004;
  if (count == 0) return DosShortRead;
  step = 0x0003;
  if (int code = SeekRecord(file, HistoryRecordSize, count - 1)) return code;
  uint8_t bytes[HistoryRecordSize];
  step = 0x0004;
  if (int code = ReadFileBytes(file, bytes, sizeof bytes)) return code;
  record = DecodeHistoryRecord(bytes);
  return 0;
}

HistoryRecord ReadLastHistoryRecord(std::string_view path) {
  DosFile file;
  Check(OpenExistingFile(path, file), 0x0001);
  HistoryRecord record;
  uint32_t step = 0;
  int code = ReadLastRecord(file, record, step);
  Check(code, step);
  Check(CloseFile(file), 0x0005);
  return record;
}

bool LastSessionWasOutbound(const HistoryRecord& inbound, const HistoryRecord& outbound) {
  return PackDateTime(outbound.SessionTime) > PackDateTime(inbound.SessionTime);
}
