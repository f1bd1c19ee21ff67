// The netmail notice: a private FidoNet stored message (FTS-0001) to the
// system operator, left after an unprotected session.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "config/mailer_setup.h"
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

enum class NoticeOutcome { Written, NoFreeNumber };

// Writes the notice under the first number from nextMsgNumber on whose
// file does not exist yet, with the extension given, and leaves
// nextMsgNumber one above it. Never overwrites a file. Every failure ends
// the run.
NoticeOutcome WriteNotice(const NoticeFacts& facts, int32_t& nextMsgNumber, std::string_view extension);
