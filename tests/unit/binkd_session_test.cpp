// The session's facts as VASK's binkd hook hands them over: records
// NAME=VALUE closed by NUL bytes, read whole or refused with the record
// that is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/binkd_session.h"

namespace {

// Closes each record with a NUL, the last one too: "a=1" and "b=2" give eight bytes. Without
// records the result is empty.
std::string Facts(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& record : records) bytes += record + '\0';
  return bytes;
}

// A full set of records that must be accepted, and the base from which the refusal cases are made.
// It holds on purpose a file named twice, a file name with quotes, a line break and a byte above
// 127, and a record of an unknown name, which must be passed over. A change here changes those
// cases too.
const std::vector<std::string> Sound = {
    "vask-binkd=1",
    "dir=/etc/vask",
    "netmail=/var/spool/fido/netmail",
    "quiet=0",
    "call=0",
    "secure=1",
    "rc=1",
    "bytes=8800",
    "files=3",
    "start=1799017494",
    "sysop=Joe Sysop",
    "addr=2:345/6@fidonet",
    "addr=21:1/6@othernet",
    "he=2:345/68@fidonet",
    "he=2:345/666.7@fidonet",
    "inbound=/var/spool/binkd/inbound",
    "inbound-nonsecure=/var/spool/binkd/inbound-nonsecure",
    "file=/var/spool/binkd/inbound-nonsecure/4B7F2D31.PKT",
    std::string("file=/var/spool/binkd/inbound-nonsecure/my \"file\" $HOME \x8e\n.txt"),
    "file=/var/spool/binkd/inbound-nonsecure/4B7F2D31.PKT",
    "later-record=something a later hook gives"};

TEST(BinkdSession, TheHooksFactsAreReadWhole) {
  BinkdSession session;
  std::string fault;
  ASSERT_TRUE(ReadBinkdSession(Facts(Sound), session, fault)) << fault;
  EXPECT_EQ(session.VaskDir, "/etc/vask");
  EXPECT_EQ(session.NetmailDir, "/var/spool/fido/netmail");
  EXPECT_FALSE(session.Quiet);
  EXPECT_FALSE(session.Outbound);
  // The record secure=1 stands for an unprotected session, and rc=1 below for a completed one.
  EXPECT_EQ(session.Secure, BinkdUnprotected);
  EXPECT_TRUE(session.Completed);
  EXPECT_EQ(session.BytesReceived, 8800u);
  EXPECT_EQ(session.FilesReceived, 3u);
  EXPECT_EQ(session.Start, 1799017494);
  EXPECT_EQ(session.SysopName, "Joe Sysop");
  // The domain behind @ is dropped and a missing point reads as 0, so 2:345/6@fidonet becomes 2,
  // 345, 6, 0. Repeated addr and he records add up in their order.
  EXPECT_EQ(session.OwnAddresses, (std::vector<NodeAddress>{{2, 345, 6, 0}, {21, 1, 6, 0}}));
  EXPECT_EQ(session.RemoteAddresses, (std::vector<NodeAddress>{{2, 345, 68, 0}, {2, 345, 666, 7}}));
  EXPECT_EQ(session.InboundDir, "/var/spool/binkd/inbound");
  EXPECT_EQ(session.NonsecureInboundDir, "/var/spool/binkd/inbound-nonsecure");
  // Every byte of a name but NUL passes; a file named twice is one file.
  EXPECT_EQ(session.Files,
            (std::vector<std::string>{"/var/spool/binkd/inbound-nonsecure/4B7F2D31.PKT",
                                      "/var/spool/binkd/inbound-nonsecure/my \"file\" $HOME \x8e\n.txt"}));
}

TEST(BinkdSession, FactsThatAreNotTheHooksAreRefusedWithTheRecordAtFault) {
  struct Case {
    std::string Bytes;
    std::string Fault;
  };
  // Leaves out each record of that name. The equals sign belongs to the comparison, so that
  // "inbound" would not take inbound-nonsecure along; "he" takes both of its records.
  auto without = [](const std::string& name) {
    std::vector<std::string> records;
    for (const std::string& record : Sound)
      if (record.rfind(name + "=", 0) != 0) records.push_back(record);
    return Facts(records);
  };
  // Adds the record behind the sound ones, so a faulty bytes or call must be refused although a
  // good one came before it.
  auto with = [](const std::string& record) {
    std::vector<std::string> records = Sound;
    records.push_back(record);
    return Facts(records);
  };
  // Most rows differ from the sound records in one point, so the fault can come from nothing else.
  // The row with vask-binkd=2 lacks nearly every record and must still be refused for its form,
  // not for what is missing. Node 70000 lies above the limit of 65535, and 67. has a dot without a
  // point.
  const Case cases[] = {
      {"", "nothing came on standard input (VASK's binkd hook writes the session's facts there)"},
      {"FD=/home/fido\n", "what came on standard input is not the session's facts of VASK's binkd hook"},
      {Facts({"vask-binkd=2", "dir=/x"}),
       "the session's facts are of another form (vask-binkd=2) than this VASK reads (1): install the hook that came "
       "with this VASK"},
      {without("he"), "the session's facts have no record he"},
      {without("addr"), "the session's facts have no record addr"},
      {without("secure"), "the session's facts have no record secure"},
      {without("inbound-nonsecure"), "the session's facts have no record inbound-nonsecure"},
      {with("he=2:345"), "the record he=2:345 is no FidoNet address (zone:net/node.point@domain)"},
      {with("he=2:345/70000@fidonet"),
       "the record he=2:345/70000@fidonet is no FidoNet address (zone:net/node.point@domain)"},
      {with("he=2:345/67.@fidonet"),
       "the record he=2:345/67.@fidonet is no FidoNet address (zone:net/node.point@domain)"},
      {with("bytes=-5"), "the record bytes=-5 is no count of bytes"},
      {with("call=yes"), "the record call=yes is neither 0 nor 1"},
      {with("dir="), "the record dir= names no folder"},
      {with("file="), "the record file= names no file"},
      {with("no equals sign"), "the record \"no equals sign\" has no NAME=VALUE form"},
  };
  for (const Case& c : cases) {
    // Both are new for each case, so nothing is left over from the one before.
    BinkdSession session;
    std::string fault;
    EXPECT_FALSE(ReadBinkdSession(c.Bytes, session, fault));
    EXPECT_EQ(fault, c.Fault);
  }
}

TEST(BinkdSession, AddressesAreTakenAsBinkdWritesThem) {
  struct Case {
    const char* Text;
    bool Valid;
    NodeAddress Address;
  };
  // Each of the four parts may reach 65535. The point and the domain can be left out, and the
  // domain may even be empty behind its @; zone and net may not. A sign, a blank in front or a
  // second point is refused.
  const Case cases[] = {
      {"2:345/67@fidonet", true, {2, 345, 67, 0}},
      {"2:345/67.8@fidonet", true, {2, 345, 67, 8}},
      {"21:1/100.0@othernet", true, {21, 1, 100, 0}},
      {"65535:65535/65535.65535", true, {65535, 65535, 65535, 65535}},
      {"2:345/67", true, {2, 345, 67, 0}},
      {"2:345/67@", false, {}},
      {"345/67", false, {}},
      {"2/345:67", false, {}},
      {"2:345/+67", false, {}},
      {" 2:345/67", false, {}},
      {"2:345/67.8.9", false, {}},
  };
  for (const Case& c : cases) {
    NodeAddress address;
    EXPECT_EQ(ParseBinkdAddress(c.Text, address), c.Valid) << c.Text;
    // What a refused text leaves in the address is not laid down, so only a valid one is compared.
    if (c.Valid) {
      EXPECT_EQ(address, c.Address) << c.Text;
    }
  }
}

}  // namespace
