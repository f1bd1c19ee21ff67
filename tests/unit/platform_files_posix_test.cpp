// What the POSIX host's files have of their own: a process's limit on the
// size of the files it writes, which a full disk looks like to it. The file
// layer that every host shares is in platform_files_test.cpp.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/files.h"
#include "support/test_support.h"

namespace {

// A write that the file system cannot take whole gives 101.
TEST(PosixFiles, WriteBeyondTheFileSizeLimitGives101) {
  TempDir dir;
  pid_t child = fork();
  if (child == 0) {
    char name[] = "vask";
    char* argv[] = {name, nullptr};
    StartPlatform(1, argv);
    struct rlimit limit {
      1000, 1000
    };
    setrlimit(RLIMIT_FSIZE, &limit);
    DosFile file;
    if (CreateNewFile(dir / "BIG", file).Code != 0) _exit(1);
    std::string bytes(2000, 'b');
    _exit(WriteFileBytes(file, bytes.data(), bytes.size()).Code == DosShortWrite ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
