// What the station tool's commands do with what only the POSIX host has:
// symbolic links, hard links, and file systems mounted in a station.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "support/station.h"
#include "support/tree_snapshot.h"

namespace {

ProgramResult RunStationTool(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                             const std::string& directory) {
  return RunProgram(VASK_STATION_BINARY, arguments, environment, directory);
}

// A station the tool made, reached through a link, is still the working
// directory or a folder that holds it: refused, nothing touched.
TEST(StationToolPosix, AStationReachedThroughALinkThatHoldsTheWorkingDirectoryIsRefused) {
  TempDir root;
  ASSERT_EQ(RunStationTool({"station", root / "made"}, {}, root.Path).ExitCode, 0);
  ASSERT_EQ(symlink((root / "made").c_str(), (root / "link").c_str()), 0);
  for (const std::string& working : {root / "made", root / "made/fd"}) {
    TreeSnapshot before = SnapshotTree(root.Path);
    ProgramResult result = RunStationTool({"station", root / "link"}, {}, working);
    EXPECT_EQ(result.ExitCode, 2) << working;
    EXPECT_NE(result.Errors.find("is the working directory, or a folder that holds it"), std::string::npos)
        << result.Errors;
    EXPECT_EQ(SnapshotTree(root.Path), before) << working;
  }
  // From outside it, the link names the station, which is made anew.
  ProgramResult result = RunStationTool({"station", root / "link"}, {}, root.Path);
  EXPECT_EQ(result.ExitCode, 0) << result.Errors;
  EXPECT_EQ(ListDirectory(root / "made/unprot"), std::vector<std::string>{});
}

// Making a station anew never goes through a link, nor writes through a
// marker that is one: a marker that is a hard link to the operator's file
// or a symbolic link, and a made file or folder replaced by a link, are
// refused, and what they lead to (in "outside") is not touched.
TEST(StationToolPosix, AStationWithLinksIsNotMadeAnewAndNothingOutsideIsTouched) {
  struct Case {
    const char* What;
    std::function<void(const std::string& station, const std::string& outside)> Change;
    std::string Says;
  };
  auto replaceByLink = [](const std::string& path, const std::string& target, bool hard) {
    std::filesystem::remove_all(path);
    return hard ? link(target.c_str(), path.c_str()) : symlink(target.c_str(), path.c_str());
  };
  const std::vector<Case> cases = {
      {"a marker that is a hard link",
       [&](const std::string& st, const std::string& out) { replaceByLink(st + "/" + StationMarkerName, out + "/KEEP.TXT", true); },
       "its MADE-BY-VASK-STATION is a file with 2 links, not the file vask-station writes"},
      {"a marker that is a symbolic link",
       [&](const std::string& st, const std::string& out) { replaceByLink(st + "/" + StationMarkerName, out + "/KEEP.TXT", false); },
       "its MADE-BY-VASK-STATION is a link, not the file vask-station writes"},
      {"a made folder replaced by a link to another",
       [&](const std::string& st, const std::string& out) { replaceByLink(st + "/inbound", out, false); },
       "holds what is not as vask-station made it (inbound, a link where a folder was made)"},
      {"a made file that is also the operator's",
       [&](const std::string& st, const std::string& out) { replaceByLink(st + "/fd/SETUP.FD", out + "/KEEP.TXT", true); },
       "holds what is not as vask-station made it (fd/SETUP.FD, a file with 2 links)"},
      {"a made file replaced by a link",
       [&](const std::string& st, const std::string& out) { replaceByLink(st + "/netmail/1.MSG", out + "/KEEP.TXT", false); },
       "holds what is not as vask-station made it (netmail/1.MSG, a link where a file was made)"},
  };
  for (const Case& c : cases) {
    TempDir root;
    const std::string station = root / "st", outside = root / "outside";
    MakeDirectory(outside);
    ASSERT_TRUE(WriteWholeFile(outside + "/KEEP.TXT", std::string("the operator's")));
    ASSERT_TRUE(WriteWholeFile(outside + "/MAIL.PKT", std::string("real mail")));
    ASSERT_EQ(RunStationTool({"station", station}, {}, root.Path).ExitCode, 0);
    c.Change(station, outside);
    TreeSnapshot before = SnapshotTree(root.Path);
    ProgramResult result = RunStationTool({"station", station}, {}, root.Path);
    EXPECT_EQ(result.ExitCode, 2) << c.What;
    EXPECT_EQ(result.Errors.rfind("vask-station: station: " + station + " ", 0), 0u) << c.What << "\n" << result.Errors;
    EXPECT_NE(result.Errors.find(c.Says + "; nothing was touched\n"), std::string::npos) << c.What << "\n" << result.Errors;
    EXPECT_EQ(SnapshotTree(root.Path), before) << c.What;
    EXPECT_EQ(ReadWholeFile(outside + "/KEEP.TXT"), "the operator's") << c.What;
    EXPECT_EQ(ListDirectory(outside), (std::vector<std::string>{"KEEP.TXT", "MAIL.PKT"})) << c.What;
  }
}

// A file system mounted on a folder of the station, unmounted whatever
// the test finds.
struct Mounted {
  std::string At;
  int Error = 0;
  Mounted(const std::string& source, const std::string& at, const char* type, unsigned long flags) : At(at) {
    if (mount(source.c_str(), at.c_str(), type, flags, nullptr) != 0) Error = errno;
  }
  ~Mounted() {
    if (Error == 0) umount2(At.c_str(), MNT_DETACH);
  }
};

// A station never reaches into another file system: a tmpfs mounted on
// one of its folders, or another folder bind-mounted there (same file
// system, same device), is refused, and what is mounted is not touched,
// though it holds only a name the station made (NEW00000.ZIP, as a run
// moves it). Mounting needs root.
TEST(StationToolPosix, AStationWithAMountInItIsNotMadeAnew) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system in a station needs root";
  struct Case {
    const char* What;
    const char* Folder;
    bool Bind;
  };
  for (const Case& c : {Case{"a tmpfs", "unprot", false}, Case{"a bind mount", "inbound", true}}) {
    TempDir root;
    const std::string station = root / "st", outside = root / "outside";
    MakeDirectory(outside);
    ASSERT_TRUE(WriteWholeFile(outside + "/NEW00000.ZIP", std::string("real mail")));
    ASSERT_EQ(RunStationTool({"station", station, "--new", "1"}, {}, root.Path).ExitCode, 0);
    std::filesystem::remove(station + "/inbound/NEW00000.ZIP");
    Mounted mounted(c.Bind ? outside : "none", station + "/" + c.Folder, c.Bind ? nullptr : "tmpfs",
                    c.Bind ? MS_BIND : 0);
    if (mounted.Error) GTEST_SKIP() << "this process cannot mount (" << std::strerror(mounted.Error) << ")";
    if (!c.Bind) {
      ASSERT_TRUE(WriteWholeFile(station + "/" + c.Folder + "/NEW00000.ZIP", std::string("mounted mail")));
    }
    TreeSnapshot before = SnapshotTree(root.Path);
    ProgramResult result = RunStationTool({"station", station}, {}, root.Path);
    EXPECT_EQ(result.ExitCode, 2) << c.What;
    EXPECT_NE(result.Errors.find("vask-station: station: " + station + " reaches into another file system (" + c.Folder +
                                 ", mounted there); nothing was touched\n"),
              std::string::npos)
        << c.What << "\n" << result.Errors;
    EXPECT_NE(result.Errors.find("unmount what is mounted in it"), std::string::npos) << result.Errors;
    EXPECT_EQ(SnapshotTree(root.Path), before) << c.What;
    EXPECT_EQ(ListDirectory(station + "/" + c.Folder), std::vector<std::string>{"NEW00000.ZIP"}) << c.What;
  }
}

}  // namespace
