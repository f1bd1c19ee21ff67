// The netmail notice: a private FidoNet stored message (FTS-0001) to the
// system operator, left after an unprotected session.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "config/mailer_setup.h"
#include "report/stop.h"
#include "shared/bounded_string.h"
#include "shared/number_text.h"

inline constexpr std::size_t MsgHeaderSize = 190;
inline constexpr int32_t HighestMsgNumber = 32767;

using MsgHeader = std::array<uint8_t, MsgHeaderSize>;

struct NoticeFacts {
  const MailerSetup& Setup;
  const BoundedString& UnprotectedDir;
  const NodeAddress& Remote;
  const BoundedString& MsgDateText;
};

MsgHeader BuildMsgHeader(const NoticeFacts& facts);
std::string NoticeText(const NoticeFacts& facts);
// NetmailDir\<n>.MSG (or .msg, the extension given); with an empty
// netmail directory, <n>.MSG in the current directory, where the numbering
// looked.
std::string MessagePath(const BoundedString& netmailDir, int32_t number, std::string_view extension = ".MSG");

// One try to take the message file at path: 0 when it is taken (a run
// creates it, a check finds it free), DosFileExists when that number is
// taken already, and the search goes on; any other failure ends it.
using NumberTry = std::function<DosError(const std::string& path)>;

// The first message number from `from` on (1 at least) whose file tryTake
// takes, with the file's path: the search of a run and of the check alike.
// Number is 0 when none up to the highest is free; Failure holds a try
// that failed for another reason.
struct FreeNumber {
  int32_t Number = 0;
  std::string Path;
  DosError Failure;
};
FreeNumber FindFreeMessageNumber(const BoundedString& netmailDir, int32_t from, std::string_view extension,
                                 const NumberTry& tryTake);

enum class NoticeOutcome { Written, NoFreeNumber };

// Writes the notice under the first number from firstNumber on whose file
// does not exist yet, with the extension given. Never overwrites a file.
// A failure is the run's stop; the notice cut short is removed first.
Stop WriteNotice(const NoticeFacts& facts, int32_t firstNumber, std::string_view extension, NoticeOutcome& outcome);
