// A session of binkd, as VASK's hook in binkd hands it over: the facts
// binkd itself gives of the session that just ended (who the remote was,
// binkd's verdict on its password, what it received and where each file
// lies), and the station's settings from binkd.cfg. They come on standard
// input as records NAME=VALUE, each closed by a NUL byte, so that a value
// holds any byte but NUL; the first record is vask-binkd=1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/number_text.h"

// binkd's verdict on a session's password ($secure).
inline constexpr uint32_t BinkdRefused = 0;
inline constexpr uint32_t BinkdUnprotected = 1;
inline constexpr uint32_t BinkdProtected = 2;
// binkd called a node that has a password, and the remote checked none.
inline constexpr uint32_t BinkdRemoteUnprotected = 0x102;

struct BinkdSession {
  // The folder of VASK.CFG and VASK.LOG, and the netmail folder for the
  // notice (perl-var vask_dir, vask_netmail).
  std::string VaskDir;
  std::string NetmailDir;
  // perl-var vask_quiet: no notice, as vask -Q.
  bool Quiet = false;
  // binkd called the remote ($call).
  bool Outbound = false;
  uint32_t Secure = BinkdRefused;
  // The session ended well ($rc); a failed one is judged by what it
  // completed, which is all binkd counts and files.
  bool Completed = false;
  uint64_t BytesReceived = 0;
  uint64_t FilesReceived = 0;
  int64_t Start = 0;
  std::string SysopName;
  // The station's own addresses and the remote's, in binkd's order; the
  // domain has no place in what VASK writes and is dropped.
  std::vector<NodeAddress> OwnAddresses;
  std::vector<NodeAddress> RemoteAddresses;
  // binkd's inbound folders: for protected sessions, and for the others.
  std::string InboundDir;
  std::string NonsecureInboundDir;
  // Each file the session received, by the path binkd gave it, in the
  // order received, each once.
  std::vector<std::string> Files;
};

// Reads the facts: false with what is wrong with them in fault (the record
// and why) when they are not the hook's facts of one session.
bool ReadBinkdSession(std::string_view bytes, BinkdSession& session, std::string& fault);

// A FidoNet address as binkd writes it, zone:net/node[.point][@domain];
// false for anything else.
bool ParseBinkdAddress(std::string_view text, NodeAddress& address);
