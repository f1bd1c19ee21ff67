// The mailer's session history files INBOUND.HIS and OUTBOUND.HIS: one
// 102-byte record per session, the last one the most recent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos.h"
#include "report/stop.h"
#include "shared/number_text.h"

inline constexpr std::size_t HistoryRecordSize = 102;
inline constexpr std::size_t RemoteOffset = 12;
inline constexpr std::size_t BytesReceivedOffset = 92;

enum class ReadAccess : uint8_t;

struct HistoryRecord {
  DateTimeRec SessionTime;
  NodeAddress Remote;
  int32_t BytesReceived = 0;
};

HistoryRecord DecodeHistoryRecord(const uint8_t* bytes);
// Sessions that brought this many bytes or fewer could not be mail.
inline constexpr int32_t SmallSessionBytes = 100;

// The last whole record of the file at path: the runtime error of the
// first failing step, if any.
Stop ReadHistoryFile(std::string_view path, ReadAccess access, HistoryRecord& record);
bool IsTooSmallToBeMail(const HistoryRecord& session);
struct DosFile;
// Reads the last whole record of an open history file: the runtime error
// of the first failing step, if any (without a path).
Stop ReadLastRecord(DosFile& file, HistoryRecord& record);
// True only when the outbound session time packs to a strictly greater
// signed value than the inbound one.
bool LastSessionWasOutbound(const HistoryRecord& inbound, const HistoryRecord& outbound);
