// Runs while other programs write to the inbound directory: a file that
// arrives or is written while a run works stays new for the next run, and
// no file that arrived after a run's first look is cleared unmoved.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "support/held_run.h"
#include "support/station.h"

namespace {

using namespace std::chrono_literals;

// A file that arrives, or an old one written to, after the mover's pass
// looked at the inbound directory is left new: the next run moves it. The
// run counts both, the old one too.
TEST(RunsAndWriters, FilesWrittenBetweenThePassesStayNew) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  s.AddInbound("OLD.PKT", "old");
  ASSERT_TRUE(StoreClearedAttributes(s.Inbound + "/OLD.PKT"));
  s.AddInbound("OLDER.PKT", "older");
  ASSERT_TRUE(StoreClearedAttributes(s.Inbound + "/OLDER.PKT"));
  // Held where the clearing pass begins, after the mover's pass.
  HeldRun run(s, "search@INBOUND\\:2");
  ASSERT_TRUE(run.Reached);
  ASSERT_TRUE(WriteWholeFile(s.Inbound + "/LATE.PKT", std::string("arrived during the run")));
  ASSERT_TRUE(AppendToFile(s.Inbound + "/OLD.PKT", Bytes{'+'}));
  ProgramResult result = run.Release();
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_EQ(result.Errors, "VASK: 2 files left new for the next run: 2 arrived or changed while the run worked\r\n");
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
  EXPECT_EQ(AttributeOf(s.Inbound + "/LATE.PKT"), 0x20);
  EXPECT_EQ(AttributeOf(s.Inbound + "/OLD.PKT"), 0x20);
  EXPECT_EQ(AttributeOf(s.Inbound + "/OLDER.PKT"), 0x00);
  // The next unprotected session takes them.
  EXPECT_EQ(s.Run().ExitCode, 3);
  EXPECT_EQ(ListDirectory(s.Unprotected), (std::vector<std::string>{"LATE.PKT", "NEW.PKT", "OLD.PKT"}));
}

// The clearing pass reads each file anew, and what storage holds again
// only for a file whose stat changed: a file whose attributes another
// program stores between the passes, or that is written, stays as that
// program left it, to be moved by the next run, and is counted.
TEST(RunsAndWriters, AttributesStoredBetweenThePassesAreSeen) {
  Station s;
  s.WriteAll();
  s.AddInbound("NEW.PKT", "new");
  for (const char* name : {"MARKED.PKT", "WRITTEN.PKT", "OLD.PKT"}) {
    s.AddInbound(name, "old");
    ASSERT_TRUE(StoreClearedAttributes(s.Inbound + "/" + name));
  }
  // Settled well before the run, as old files are.
  std::this_thread::sleep_for(50ms);
  HeldRun run(s, "search@INBOUND\\:2");
  ASSERT_TRUE(run.Reached);
  ASSERT_EQ(setxattr((s.Inbound + "/MARKED.PKT").c_str(), "user.DOSATTRIB", "0x20", 4, 0), 0);
  ASSERT_TRUE(WriteWholeFile(s.Inbound + "/WRITTEN.PKT", std::string("new")));
  ProgramResult result = run.Release();
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_EQ(result.Errors, "VASK: 2 files left new for the next run: 2 arrived or changed while the run worked\r\n");
  EXPECT_EQ(ListDirectory(s.Unprotected), std::vector<std::string>{"NEW.PKT"});
  EXPECT_EQ(AttributeOf(s.Inbound + "/MARKED.PKT"), 0x20);
  EXPECT_EQ(AttributeOf(s.Inbound + "/WRITTEN.PKT"), 0x20);
  EXPECT_EQ(AttributeOf(s.Inbound + "/OLD.PKT"), 0x00);
  EXPECT_EQ(s.Run().ExitCode, 3);
  EXPECT_EQ(ListDirectory(s.Unprotected), (std::vector<std::string>{"MARKED.PKT", "NEW.PKT", "WRITTEN.PKT"}));
}

// A second mailer line receives while runs follow each other: no file that
// arrived after a run's first look is ever cleared without being moved.
TEST(RunsAndWriters, AWriterRacingTheRunsLosesNoNewFile) {
  Station s;
  s.WriteAll();
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      std::string name = s.Inbound + "/W" + std::to_string(i) + ".PKT";
      WriteWholeFile(name, "file " + std::to_string(i));
      // Append to an earlier file while it is still in the inbound directory.
      std::ofstream earlier(s.Inbound + "/W" + std::to_string(i / 2) + ".PKT", std::ios::app);
      if (earlier) earlier << '+';
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  for (int run = 0; run < 25; ++run) EXPECT_EQ(s.Run().ExitCode, 3);
  stop = true;
  writer.join();
  // Whatever is left arrived or was written after the last run's look.
  for (const std::string& name : ListDirectory(s.Inbound)) EXPECT_EQ(AttributeOf(s.Inbound + "/" + name), 0x20) << name;
}

}  // namespace
