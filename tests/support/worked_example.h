// The worked example of a notice: netmail C:\FD\MAIL, message 18, own
// address 1:100/17, operator Sysop, 7 March 1991 at 09:05:07, from
// 1:100/222.0, unprotected mail in C:\UNPROT. Its station and its expected
// bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/station.h"

// The worked example's station on drive C:, which VASK_DRIVE_C maps to
// the station's root: FD is C:\FD, its netmail C:\FD\MAIL holds messages
// 1, 2 and 17, the inbound directory is C:\INBOUND and unprotected mail
// goes to C:\UNPROT; the clock stands at the example's time. Its files are
// written; a test changes what it needs and writes that again.
inline void MakeWorkedExampleStation(Station& s) {
  s.MailerDir = s.Root / "FD";
  s.Netmail = s.Root / "FD/MAIL";
  s.Inbound = s.Root / "INBOUND";
  s.Unprotected = s.Root / "UNPROT";
  for (const std::string& folder : {s.Netmail, s.Inbound, s.Unprotected}) MakeDirectory(folder);
  s.Environment["VASK_DRIVE_C"] = s.Root.Path;
  s.Environment["FD"] = "C:\\FD";
  s.Environment["VASK_TEST_CLOCK"] = "1991-03-07 09:05:07";
  s.Setup.NetmailDir = "C:\\FD\\MAIL\\";
  s.Setup.InboundDir = "C:\\INBOUND\\";
  s.Setup.OwnAddress = NodeAddress{1, 100, 17, 0};
  s.Setup.SysopName = "Sysop";
  s.ConfigLines = {"C:\\UNPROT", "C:\\TWIT"};
  s.InboundSession.Remote = NodeAddress{1, 100, 222, 0};
  s.WriteAll();
  for (int n : {1, 2, 17}) EXPECT_TRUE(WriteWholeFile(s.Netmail + "/" + std::to_string(n) + ".MSG", std::string("m")));
}

inline std::string WorkedExampleHeader() {
  std::string header(190, '\0');
  header.replace(0, 9, "VASK 2.01");
  header.replace(36, 5, "Sysop");
  header.replace(72, 16, "Unprotected Mail");
  header.replace(144, 20, std::string("07 Mar 91  09:05:07") + '\0');
  header[166] = header[168] = 0x11;  // node 17
  header[172] = header[174] = 0x64;  // net 100
  header[186] = 0x01;                // private
  return header;
}

inline std::string WorkedExampleText() {
  return std::string(
             "\x01PID VASK 2.01\r\n\r\nnew unprotected mail from 1:100/222.0 \r\n\r\n"
             "check C:\\UNPROT\r\n") +
         '\0' + "\r\n";
}
