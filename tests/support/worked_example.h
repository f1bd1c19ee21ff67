// The worked example of a notice: netmail C:\FD\MAIL, message 18, own
// address 1:100/17, operator Sysop, 7 March 1991 at 09:05:07, from
// 1:100/222.0, unprotected mail in C:\UNPROT. Its expected bytes.
#pragma once

#include <string>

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
  return std::string("\x01PID VASK 2.01\r\n\r\nnew unprotected mail from 1:100/222.0 \r\n\r\n"
                     "check C:\\UNPROT\r\n") + '\0' + "\r\n";
}
