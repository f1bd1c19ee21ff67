// Drives C: and D: mapped to folders of a temporary directory, with the
// working directory C:\FD, for tests of the drive layer; the working
// directory and the layer's state are put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/dos.h"
#include "support/test_support.h"

struct MappedDrivesTest : ::testing::Test {
  TempDir Root;
  std::string SavedCwd;
  void SetUp() override {
    char buffer[4096];
    SavedCwd = getcwd(buffer, sizeof buffer);
    for (char drive = 'A'; drive <= 'Z'; ++drive) unsetenv(("VASK_DRIVE_" + std::string(1, drive)).c_str());
    for (const char* dir : {"c/FD", "d/MAIL", "d/OTHER"}) MakeDirectory(Root / dir);
    setenv("VASK_DRIVE_C", (Root / "c").c_str(), 1);
    setenv("VASK_DRIVE_D", (Root / "d").c_str(), 1);
    ASSERT_EQ(chdir((Root / "c/FD").c_str()), 0);
    ResetPlatform();
  }
  void TearDown() override {
    ASSERT_EQ(chdir(SavedCwd.c_str()), 0);
    ResetPlatform();
  }
};
