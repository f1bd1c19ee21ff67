/*
 * Turns the bytes binkd's hook sends into a BinkdSession, or into one sentence that says what is
 * wrong with them. The bytes are NAME=VALUE records separated by NUL; the first must give the form
 * of the rest, and each later one goes through TakeRecord, which checks the value, stores it and
 * marks in Given that it came. The first unsound record ends the reading. After the last one, the
 * needed records are checked against those marks and the two address lists, so a caller that gets
 * true may take the front of either list.
 */
#include "session/binkd_session.h"

#include <algorithm>
#include <charconv>

namespace {

// A decimal number without sign, as the hook writes binkd's counts.
bool ParseCount(std::string_view text, uint64_t& value) {
  // Twenty digits are the length of the largest 64-bit value; a number of that length that is
  // still too large, such as 99999999999999999999, is caught by from_chars as out of range.
  if (text.empty() || text.size() > 20) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: for 12x the parse stops at x and the answer is false, though
  // value already holds 12.
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseWord(std::string_view text, uint16_t& word) {
  // Parsed wide, then checked: 65535 passes, while 65536 is refused instead of wrapping to 0. The
  // caller's word changes only on success.
  uint64_t value = 0;
  if (!ParseCount(text, value) || value > 0xFFFF) return false;
  word = static_cast<uint16_t>(value);
  return true;
}

bool ParseFlag(std::string_view text, bool& flag) {
  if (text != "0" && text != "1") return false;
  flag = text == "1";
  return true;
}

// What the records held, to tell a missing one from one given.
struct Given {
  // A value cannot tell this by itself: bytes=0 is a sound record. The address lists need no mark,
  // as an empty list says it; quiet, files, start, sysop and file may be missing.
  bool Dir = false, Netmail = false, Call = false, Secure = false, Rc = false, Bytes = false;
  bool Inbound = false, Nonsecure = false;
};

// Takes one record: an empty text when it is sound, else what is wrong.
std::string TakeRecord(std::string_view name, std::string_view value, BinkdSession& session, Given& given) {
  uint64_t number = 0;
  NodeAddress address;
  if (name == "dir") {
    if (value.empty()) return "names no folder";
    // Copied into the session's own string, since value only points into the input. A
    // single-valued record given twice keeps the later value.
    session.VaskDir = value;
    given.Dir = true;
  } else if (name == "netmail") {
    if (value.empty()) return "names no folder";
    session.NetmailDir = value;
    given.Netmail = true;
  } else if (name == "quiet") {
    if (!ParseFlag(value, session.Quiet)) return "is neither 0 nor 1";
  } else if (name == "call") {
    if (!ParseFlag(value, session.Outbound)) return "is neither 0 nor 1";
    given.Call = true;
  } else if (name == "secure") {
    if (!ParseCount(value, number) || number > UINT32_MAX) return "is no number binkd gives";
    session.Secure = static_cast<uint32_t>(number);
    given.Secure = true;
  } else if (name == "rc") {
    if (!ParseFlag(value, session.Completed)) return "is neither 0 nor 1";
    given.Rc = true;
  } else if (name == "bytes") {
    if (!ParseCount(value, session.BytesReceived)) return "is no count of bytes";
    given.Bytes = true;
  } else if (name == "files") {
    // Not compared here with the file records that came; the run does that later and warns when
    // the count is higher.
    if (!ParseCount(value, session.FilesReceived)) return "is no count of files";
  } else if (name == "start") {
    if (!ParseCount(value, number) || number > INT64_MAX) return "is no time";
    session.Start = static_cast<int64_t>(number);
  } else if (name == "sysop") {
    session.SysopName = value;
  } else if (name == "addr" || name == "he") {
    // Addresses are kept in the order they come, which matters: the station's reading takes the
    // first of each list as its own and the remote's.
    if (!ParseBinkdAddress(value, address)) return "is no FidoNet address (zone:net/node.point@domain)";
    (name == "addr" ? session.OwnAddresses : session.RemoteAddresses).push_back(address);
  } else if (name == "inbound" || name == "inbound-nonsecure") {
    if (value.empty()) return "names no folder";
    (name == "inbound" ? session.InboundDir : session.NonsecureInboundDir) = value;
    (name == "inbound" ? given.Inbound : given.Nonsecure) = true;
  } else if (name == "file") {
    if (value.empty()) return "names no file";
    // binkd names each file it completes once; a line read twice is one
    // file, not a second to move.
    if (std::find(session.Files.begin(), session.Files.end(), value) == session.Files.end())
      session.Files.emplace_back(value);
  }
  // A record of a later hook that this VASK does not know is left aside.
  return "";
}

}  // namespace

bool ParseBinkdAddress(std::string_view text, NodeAddress& address) {
  std::size_t at = text.find('@');
  if (at != std::string_view::npos) {
    // The domain: a name, which VASK writes nowhere.
    if (at + 1 == text.size()) return false;
    text = text.substr(0, at);
  }
  std::size_t colon = text.find(':'), slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return false;
  std::size_t dot = text.find('.', slash);
  NodeAddress parsed;
  // For 1:2/3.4 the colon is at 1, the slash at 3 and the dot at 5, which gives zone 1, net 2 and
  // node 3. An empty part, as in 1:/3, fails in ParseWord.
  if (!ParseWord(text.substr(0, colon), parsed.Zone) ||
      !ParseWord(text.substr(colon + 1, slash - colon - 1), parsed.Net) ||
      !ParseWord(text.substr(slash + 1, dot == std::string_view::npos ? std::string_view::npos : dot - slash - 1),
                 parsed.Node))
    return false;
  if (dot != std::string_view::npos && !ParseWord(text.substr(dot + 1), parsed.Point)) return false;
  // Assigned only once every part is sound, so a refused text leaves the caller's address as it
  // was.
  address = parsed;
  return true;
}

bool ReadBinkdSession(std::string_view bytes, BinkdSession& session, std::string& fault) {
  session = BinkdSession{};
  fault.clear();
  if (bytes.empty()) {
    fault = "nothing came on standard input (VASK's binkd hook writes the session's facts there)";
    return false;
  }
  Given given;
  bool first = true;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\0');
    // With no NUL left, end is npos and the record is all that remains, so the last record needs
    // no closing NUL. Two NULs in a row make an empty record, which is refused for want of an
    // equals sign.
    std::string_view record = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    // The first equals sign divides the record; later ones belong to the value, as in
    // file=/in/a=b.
    std::size_t equals = record.find('=');
    if (equals == std::string_view::npos) {
      fault = first ? "what came on standard input is not the session's facts of VASK's binkd hook"
                    : "the record \"" + std::string(record.substr(0, 40)) + "\" has no NAME=VALUE form";
      return false;
    }
    std::string_view name = record.substr(0, equals), value = record.substr(equals + 1);
    if (first) {
      if (name != "vask-binkd") {
        fault = "what came on standard input is not the session's facts of VASK's binkd hook";
        return false;
      }
      if (value != "1") {
        fault = "the session's facts are of another form (vask-binkd=" + std::string(value.substr(0, 20)) +
                ") than this VASK reads (1): install the hook that came with this VASK";
        return false;
      }
      first = false;
      continue;
    }
    std::string wrong = TakeRecord(name, value, session, given);
    if (!wrong.empty()) {
      fault = "the record " + std::string(name) + "=" + std::string(value.substr(0, 60)) + " " + wrong;
      return false;
    }
  }
  const std::pair<bool, const char*> needed[] = {{given.Dir, "dir"},
                                                 {given.Netmail, "netmail"},
                                                 {given.Call, "call"},
                                                 {given.Secure, "secure"},
                                                 {given.Rc, "rc"},
                                                 {given.Bytes, "bytes"},
                                                 {given.Inbound, "inbound"},
                                                 {given.Nonsecure, "inbound-nonsecure"},
                                                 {!session.OwnAddresses.empty(), "addr"},
                                                 {!session.RemoteAddresses.empty(), "he"}};
  // Goes in the table's order and names the first record missing: input with nothing but the
  // opening record is told that dir is missing.
  for (const auto& [there, name] : needed)
    if (!there) {
      fault = std::string("the session's facts have no record ") + name;
      return false;
    }
  return true;
}
