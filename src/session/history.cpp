/*
 * Fetches the latest session from a history file and answers questions about such records.
 * ReadHistoryFile has ReadMailerFile open the file and run ReadLastRecord on it, which counts,
 * seeks and reads before it decodes. If one of those steps fails, the caller's record keeps its
 * earlier content.
 */
#include "session/history.h"

#include "platform/files.h"
#include "report/mailer_file.h"

// The last field read ends at byte 95, so bytes must point to at least 96 readable bytes.
HistoryRecord DecodeHistoryRecord(const uint8_t* bytes) {
  HistoryRecord record;
  record.SessionTime = DateTimeRec{LittleWord(bytes),     LittleWord(bytes + 2), LittleWord(bytes + 4),
                                   LittleWord(bytes + 6), LittleWord(bytes + 8), LittleWord(bytes + 10)};
  const uint8_t* remote = bytes + RemoteOffset;
  record.Remote =
      NodeAddress{LittleWord(remote), LittleWord(remote + 2), LittleWord(remote + 4), LittleWord(remote + 6)};
  record.BytesReceived = LittleLong(bytes + BytesReceivedOffset);
  return record;
}

Stop ReadLastRecord(DosFile& file, HistoryRecord& record) {
  int64_t count = 0;
  if (Stop stop = StopAt(RecordCount(file, HistoryRecordSize, count), Location::HistoryLength)) return stop;
  // A file without one whole record has none to read.
  if (count == 0) return StopAt(DosFailure(DosShortRead), Location::HistoryRead);
  // Records are numbered from 0: of three, the last is number 2. A count of 0 would ask for record
  // -1, hence the test above.
  if (Stop stop = StopAt(SeekRecord(file, HistoryRecordSize, count - 1), Location::HistorySeek)) return stop;
  uint8_t bytes[HistoryRecordSize];
  if (Stop stop = StopAt(ReadFileBytes(file, bytes, sizeof bytes), Location::HistoryRead)) return stop;
  record = DecodeHistoryRecord(bytes);
  return {};
}

Stop ReadHistoryFile(std::string_view path, ReadAccess access, HistoryRecord& record) {
  return ReadMailerFile(path, {access, Location::HistoryOpen, Location::HistoryClose},
                        [&record](DosFile& file) { return ReadLastRecord(file, record); });
}

bool IsTooSmallToBeMail(const HistoryRecord& session) { return session.BytesReceived <= SmallSessionBytes; }

// Equal packed times give false, so a tie leaves the inbound session to be sorted.
bool LastSessionWasOutbound(const HistoryRecord& inbound, const HistoryRecord& outbound) {
  return PackDateTime(outbound.SessionTime) > PackDateTime(inbound.SessionTime);
}
