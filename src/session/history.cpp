#include "session/history.h"

#include "platform/files.h"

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

int ReadLastRecord(DosFile& file, HistoryRecord& record, Location& where) {
  int64_t count = 0;
  where = Location::HistoryLength;
  if (int code = RecordCount(file, HistoryRecordSize, count)) return code;
  // A file without one whole record has none to read.
  where = Location::HistoryRead;
  if (count == 0) return DosShortRead;
  where = Location::HistorySeek;
  if (int code = SeekRecord(file, HistoryRecordSize, count - 1)) return code;
  uint8_t bytes[HistoryRecordSize];
  where = Location::HistoryRead;
  if (int code = ReadFileBytes(file, bytes, sizeof bytes)) return code;
  record = DecodeHistoryRecord(bytes);
  return 0;
}

int ReadHistoryFile(std::string_view path, ReadAccess access, HistoryRecord& record, Location& where) {
  DosFile file;
  where = Location::HistoryOpen;
  if (int code = OpenToRead(path, access, file)) return code;
  if (int code = ReadLastRecord(file, record, where)) return code;
  where = Location::HistoryClose;
  return CloseFile(file);
}

bool IsTooSmallToBeMail(const HistoryRecord& session) { return session.BytesReceived <= SmallSessionBytes; }

bool LastSessionWasOutbound(const HistoryRecord& inbound, const HistoryRecord& outbound) {
  return PackDateTime(outbound.SessionTime) > PackDateTime(inbound.SessionTime);
}
