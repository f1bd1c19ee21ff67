// A station of binkd's, as VASK's hook hands its session over to vask
// --binkd on standard input: VASK.CFG's folder, the netmail folder,
// binkd's two inbound folders and the two targets, all in host paths.
// POSIX hosts only: the Windows host takes no binkd session.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/mailer_files.h"
#include "support/test_support.h"

struct BinkdStation {
  TempDir Root;
  std::string Vask = Root / "vask", Netmail = Root / "netmail", Inbound = Root / "inbound",
              Nonsecure = Root / "inbound-ns", Unprotected = Root / "unprot", Twit = Root / "twit";
  std::vector<std::string> ConfigLines{Unprotected, Twit, "2:345/666"};
  // The facts' records after vask-binkd=1, as the hook writes them.
  std::map<std::string, std::string> Facts{
      {"dir", Vask}, {"netmail", Netmail}, {"quiet", "0"}, {"call", "0"},           {"secure", "1"},
      {"rc", "1"},   {"bytes", "5000"},    {"files", "0"}, {"start", "1799017494"}, {"sysop", "Joe Sysop"}};
  std::vector<std::string> He{"2:345/68@fidonet"};
  std::vector<std::string> Files;

  BinkdStation() {
    for (const std::string& folder : {Vask, Netmail, Inbound, Nonsecure, Unprotected, Twit}) MakeDirectory(folder);
  }
  // A file binkd received into folder, named by the session.
  void Receive(const std::string& folder, const std::string& name, const std::string& content) {
    ASSERT_TRUE(WriteWholeFile(folder + "/" + name, content));
    Files.push_back(folder + "/" + name);
  }
  std::string FactBytes() const {
    std::string bytes = std::string("vask-binkd=1") + '\0';
    for (const char* name : {"dir", "netmail", "quiet", "call", "secure", "rc", "bytes", "files", "start", "sysop"})
      if (Facts.count(name)) bytes += std::string(name) + "=" + Facts.at(name) + '\0';
    bytes += std::string("addr=2:345/6@fidonet") + '\0' + "addr=21:1/6@othernet" + '\0';
    for (const std::string& he : He) bytes += "he=" + he + '\0';
    bytes += "inbound=" + Inbound + '\0' + "inbound-nonsecure=" + Nonsecure + '\0';
    for (const std::string& file : Files) bytes += "file=" + file + '\0';
    return bytes;
  }
  ProgramResult Run() {
    if (!ConfigLines.empty()) {
      std::string config;
      // As a Linux editor writes it.
      for (const std::string& line : ConfigLines) config += line + "\n";
      EXPECT_TRUE(WriteWholeFile(Vask + "/VASK.CFG", config));
    }
    EXPECT_TRUE(WriteWholeFile(Root / "facts", FactBytes()));
    return RunProgram("/bin/sh", {"-c", "exec \"$0\" --binkd < \"$1\"", VASK_TEST_BINARY, Root / "facts"},
                      {{"PATH", "/usr/bin:/bin"}}, Root.Path);
  }
  std::string Log() const { return ReadWholeFile(Vask + "/VASK.LOG"); }
};
