#include "app/file_handles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

#include "support/child_process.h"

namespace {

// Every case runs in a child process, so the descriptor limit is changed
// there only.
using zeb_test::RunInChild;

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
  EXPECT_EQ(RunInChild([] { return SetLimit(59, 59) == 0 ? (CheckFileHandles() ? 1 : 0) : 10; }),
            0);
}

TEST(FileHandlesTest, LowSoftLimitIsRaisedWhenTheHardLimitAllows) {
  EXPECT_EQ(RunInChild([] {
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
  EXPECT_EQ(RunInChild([] { return CheckWithFreeDescriptors(59); }), 0);
  EXPECT_EQ(RunInChild([] { return CheckWithFreeDescriptors(60); }), 1);
}

TEST(FileHandlesTest, EveryDescriptorIsClosedAgain) {
  const int before = OpenDescriptors();
  ASSERT_TRUE(CheckFileHandles());
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
