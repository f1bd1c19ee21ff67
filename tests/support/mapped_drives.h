// Drives C: and D: mapped by VASK_DRIVE_C and VASK_DRIVE_D to folders of a
// temporary directory, as a DOS emulator's drives are folders of the host,
// with the working directory in C:\FD, for tests of the drive layer on
// every host. The working directory, the variables and the layer's state
// are put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/dos.h"
#include "platform/files.h"
#include "support/test_support.h"

struct MappedDrivesTest : ::testing::Test {
  TempDir Root;
  std::string SavedDirectory = WorkingFolder();
  // A folder below Root as the host names it: "d/MAIL" is Root\d\MAIL on
  // Windows.
  std::string Folder(std::string below) const {
    std::replace(below.begin(), below.end(), '/', HostSeparator);
    return Root.Path + HostSeparator + below;
  }
  // Maps the drive to the folder; none unmaps it.
  static void MapDrive(char letter, const char* folder) { SetVariable("VASK_DRIVE_" + std::string(1, letter), folder); }
  void Enter(const std::string& folder) { ASSERT_TRUE(EnterFolder(folder)) << folder; }
  void SetUp() override {
    for (char letter = 'A'; letter <= 'Z'; ++letter) MapDrive(letter, nullptr);
    for (const char* below : {"c/FD", "d/MAIL", "d/OTHER"}) MakeDirectory(Folder(below));
    MapDrive('C', Folder("c").c_str());
    MapDrive('D', Folder("d").c_str());
    Enter(Folder("c/FD"));
    ResetPlatform();
  }
  void TearDown() override {
    Enter(SavedDirectory);
    for (char letter = 'A'; letter <= 'Z'; ++letter) MapDrive(letter, nullptr);
    ResetPlatform();
  }
};
// The content of the file a DOS path opens, through the DOS layer;
// "<none>" when none opens.
inline std::string ContentAt(std::string_view dosPath) {
  DosFile file;
  if (OpenReadOnlyFile(dosPath, file).Code != 0) return "<none>";
  int64_t length = 0;
  FileLength(file, length);
  std::string content(static_cast<std::size_t>(length), '\0');
  ReadFileBytes(file, content.data(), content.size());
  CloseFile(file);
  return content;
}
