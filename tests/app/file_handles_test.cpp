#include "app/file_handles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace {

// Runs `body` in a child process (the descriptor limit is changed there
// only) and returns its exit status.
int InChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0)
    ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int SetLimit(rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  return ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Number of descriptors open in this process.
int OpenDescriptors() {
  int count = 0;
  for (int fd = 0; fd < 4096; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1)
      ++count;
  }
  return count;
}

// With a limit of 100 descriptors: leaves exactly `free` of them usable,
// then runs the check.
int CheckWithFreeDescriptors(int free) {
  if (SetLimit(100, 100) != 0)
    return 10;
  std::vector<int> held;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
    held.push_back(fd);
  for (int i = 0; i < free; ++i) {
    ::close(held.back());
    held.pop_back();
  }
  return CheckFileHandles() ? 1 : 0;
}

TEST(FileHandlesTest, EnoughDescriptorsPass) {
  EXPECT_TRUE(CheckFileHandles());
}

TEST(FileHandlesTest, LimitBelowSixtyFails) {
  EXPECT_EQ(InChild([] { return SetLimit(59, 59) == 0 ? (CheckFileHandles() ? 1 : 0) : 10; }), 0);
}

TEST(FileHandlesTest, LowSoftLimitIsRaisedWhenTheHardLimitAllows) {
  EXPECT_EQ(InChild([] {
              if (SetLimit(40, 1024) != 0)
                return 10;
              const bool passed = CheckFileHandles();
              rlimit after{};
              ::getrlimit(RLIMIT_NOFILE, &after);
              return passed && after.rlim_cur == kWantedFileHandles ? 1 : 0;
            }),
            1);
}

TEST(FileHandlesTest, SixtyFreeDescriptorsAreNeededNotJustTheLimit) {
  EXPECT_EQ(InChild([] { return CheckWithFreeDescriptors(59); }), 0);
  EXPECT_EQ(InChild([] { return CheckWithFreeDescriptors(60); }), 1);
}

TEST(FileHandlesTest, EveryDescriptorIsClosedAgain) {
  const int before = OpenDescriptors();
  ASSERT_TRUE(CheckFileHandles());
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
