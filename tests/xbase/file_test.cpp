// File: full reads and writes, length, share-mode opening and byte-range
// locks, within one process and between two.
#include "xbase/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "xbase/lock_offsets.h"
#include "xbase_test_util.h"

namespace xbase {
namespace {

using xbase_test::Peer;
using xbase_test::TempDir;

TEST(FileTest, WritesReadsSizesAndTruncates) {
  TempDir dir;
  File file;
  ASSERT_EQ(file.Create(dir.Path("a.bin"), ShareMode::kExclusive), OpenStatus::kOpened);
  const std::string text = "0123456789";
  ASSERT_TRUE(file.WriteAt(0, text.data(), text.size()));
  ASSERT_TRUE(file.WriteAt(20, "xy", 2));  // leaves a hole of zeros
  EXPECT_EQ(file.Size(), 22);

  char buffer[32] = {};
  EXPECT_EQ(file.ReadAt(5, buffer, sizeof buffer), 17);  // stops short at the end only
  EXPECT_EQ(std::string(buffer, 5), "56789");
  EXPECT_EQ(buffer[5], '\0');
  EXPECT_EQ(std::string(buffer + 15, 2), "xy");
  EXPECT_FALSE(file.ReadFullAt(18, buffer, 8));
  EXPECT_TRUE(file.ReadFullAt(18, buffer, 4));

  ASSERT_TRUE(file.Truncate(4));
  EXPECT_EQ(file.Size(), 4);
  EXPECT_TRUE(file.Commit());
  EXPECT_EQ(file.ReadAt(0, buffer, sizeof buffer), 4);
}

// What a Commit would wait for: every kind of write counts, until a
// Commit; reads and a fresh opening do not.
TEST(FileTest, UnsyncedWritesAreKnownUntilCommitted) {
  struct Case {
    const char* name;
    bool create;  // Create the file, else Open the one there
    void (*steps)(File&);
    bool unsynced;
  };
  const Case cases[] = {
      {"opened", false, [](File&) {}, false},
      {"opened and read", false,
       [](File& f) {
         char byte;
         ASSERT_TRUE(f.ReadFullAt(0, &byte, 1));
       },
       false},
      {"created", true, [](File&) {}, true},
      {"created and committed", true, [](File& f) { ASSERT_TRUE(f.Commit()); }, false},
      {"written", false, [](File& f) { ASSERT_TRUE(f.WriteAt(1, "x", 1)); }, true},
      {"written and committed", false,
       [](File& f) {
         ASSERT_TRUE(f.WriteAt(1, "x", 1));
         ASSERT_TRUE(f.Commit());
       },
       false},
      {"committed, then written", false,
       [](File& f) {
         ASSERT_TRUE(f.Commit());
         ASSERT_TRUE(f.WriteAt(1, "x", 1));
       },
       true},
      {"truncated", false, [](File& f) { ASSERT_TRUE(f.Truncate(1)); }, true},
      {"written and closed", false,
       [](File& f) {
         ASSERT_TRUE(f.WriteAt(1, "x", 1));
         f.Close();
       },
       false},
      {"written, then moved from", false,
       [](File& f) {
         ASSERT_TRUE(f.WriteAt(1, "x", 1));
         File moved(std::move(f));
         EXPECT_TRUE(moved.has_unsynced_writes());
       },
       false},
      {"written elsewhere, then moved in", false,
       [](File& f) {
         File other;
         ASSERT_EQ(other.Create(f.path() + ".other", ShareMode::kExclusive), OpenStatus::kOpened);
         f = std::move(other);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    xbase_test::WriteWholeFile(dir.Path("t.bin"), "abc");
    File file;
    ASSERT_EQ(c.create ? file.Create(dir.Path("t.bin"), ShareMode::kExclusive)
                       : file.Open(dir.Path("t.bin"), ShareMode::kExclusive),
              OpenStatus::kOpened);
    c.steps(file);
    EXPECT_EQ(file.has_unsynced_writes(), c.unsynced);
  }
}

TEST(FileTest, OpenOutcomes) {
  TempDir dir;
  File file;
  EXPECT_EQ(file.Open(dir.Path("missing.dbf"), ShareMode::kShared), OpenStatus::kMissing);
  EXPECT_EQ(file.Open(dir.Path("no/such/dir.dbf"), ShareMode::kShared), OpenStatus::kMissing);
  EXPECT_EQ(file.Open(dir.path(), ShareMode::kShared), OpenStatus::kFailed);  // a directory
  EXPECT_FALSE(file.is_open());
}

// A file that exists but cannot be opened for writing. Root passes every
// mode check, so for root the file is made immutable instead.
TEST(FileTest, OpenOfAFileWithoutAccessIsDenied) {
  TempDir dir;
  std::string path = dir.Path("locked.dbf");
  xbase_test::WriteWholeFile(path, "data");
  bool immutable = false;
  if (::geteuid() == 0) {
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    ::close(fd);
    if (!immutable) {
      GTEST_SKIP() << "this file system cannot make a file immutable";
    }
  } else {
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  }
  File file;
  OpenStatus status = file.Open(path, ShareMode::kShared);
  if (immutable) {
    int fd = ::open(path.c_str(), O_RDONLY);
    int flags = 0;
    ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
  }
  EXPECT_EQ(status, OpenStatus::kAccessDenied);
}

// Running out of file descriptors is reported as running out of memory,
// as the engine expects of a file that cannot get a handle.
TEST(FileTest, NoDescriptorLeftIsOutOfMemory) {
  TempDir dir;
  std::string path = dir.Path("t.dbf");
  xbase_test::WriteWholeFile(path, "x");
  File file;
  Peer peer([&](int) {
    int probe = ::open("/dev/null", O_RDONLY);
    if (probe < 0) {
      return -2;
    }
    ::close(probe);
    struct rlimit limit = {static_cast<rlim_t>(probe), static_cast<rlim_t>(probe)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      return -3;
    }
    return static_cast<int>(file.Open(path, ShareMode::kShared));
  });
  EXPECT_EQ(peer.Ask(1), static_cast<int>(OpenStatus::kOutOfMemory));
}

TEST(FileTest, CreateReplacesAFileNobodyHolds) {
  TempDir dir;
  xbase_test::WriteWholeFile(dir.Path("t.dbf"), "old contents");
  File file;
  ASSERT_EQ(file.Create(dir.Path("t.dbf"), ShareMode::kExclusive), OpenStatus::kOpened);
  EXPECT_EQ(file.Size(), 0);
}

TEST(FileTest, CreateLeavesAFileInUseUntouched) {
  TempDir dir;
  std::string path = dir.Path("t.dbf");
  xbase_test::WriteWholeFile(path, "old contents");
  File holder;
  ASSERT_EQ(holder.Open(path, ShareMode::kShared), OpenStatus::kOpened);
  File other;
  EXPECT_EQ(other.Create(path, ShareMode::kExclusive), OpenStatus::kInUse);
  EXPECT_EQ(xbase_test::ReadWholeFile(path), "old contents");
}

struct ShareCase {
  ShareMode first;
  ShareMode second;
  OpenStatus expected;
};

class ShareModeTest : public ::testing::TestWithParam<ShareCase> {};

// Two Files in one process are two open file descriptions, so they exclude
// each other exactly as two processes do.
TEST_P(ShareModeTest, SecondOpenerInThisProcess) {
  TempDir dir;
  std::string path = dir.Path("t.dbf");
  xbase_test::WriteWholeFile(path, "x");
  File first;
  ASSERT_EQ(first.Open(path, GetParam().first), OpenStatus::kOpened);
  File second;
  EXPECT_EQ(second.Open(path, GetParam().second), GetParam().expected);
  first.Close();
  EXPECT_EQ(second.Open(path, GetParam().second), OpenStatus::kOpened);
}

TEST_P(ShareModeTest, SecondOpenerInAnotherProcess) {
  TempDir dir;
  std::string path = dir.Path("t.dbf");
  xbase_test::WriteWholeFile(path, "x");
  File held;  // the peer's copy is the one opened
  ShareMode first_mode = GetParam().first;
  Peer peer([&](int command) {
    if (command == 1) {
      return static_cast<int>(held.Open(path, first_mode));
    }
    held.Close();
    return 0;
  });
  ASSERT_EQ(peer.Ask(1), static_cast<int>(OpenStatus::kOpened));
  File mine;
  EXPECT_EQ(mine.Open(path, GetParam().second), GetParam().expected);
  EXPECT_EQ(peer.Ask(2), 0);
  EXPECT_EQ(mine.Open(path, GetParam().second), OpenStatus::kOpened);
  EXPECT_EQ(peer.Finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ShareModeTest,
    ::testing::Values(ShareCase{ShareMode::kShared, ShareMode::kShared, OpenStatus::kOpened},
                      ShareCase{ShareMode::kShared, ShareMode::kExclusive, OpenStatus::kInUse},
                      ShareCase{ShareMode::kExclusive, ShareMode::kShared, OpenStatus::kInUse},
                      ShareCase{ShareMode::kExclusive, ShareMode::kExclusive, OpenStatus::kInUse}));

TEST(FileLockTest, RecordLockHeldByAnotherProcessIsRefused) {
  TempDir dir;
  std::string path = dir.Path("t.dbf");
  xbase_test::WriteWholeFile(path, "x");
  // Record lock bytes of small and of the largest record numbers, and the
  // freeze byte: all far beyond the end of the file.
  const uint64_t offsets[] = {kRecordLockBase + 1ull, kRecordLockBase + 4000ull, kFreezeLockOffset,
                              0xFFFFFFFFull};
  File held;
  Peer peer([&](int command) {
    if (command == 0) {
      return static_cast<int>(held.Open(path, ShareMode::kShared));
    }
    if (command > 0) {
      return static_cast<int>(held.Lock(offsets[command - 1], 1));
    }
    return held.Unlock(offsets[-command - 1], 1) ? 0 : 1;
  });
  ASSERT_EQ(peer.Ask(0), static_cast<int>(OpenStatus::kOpened));
  File mine;
  ASSERT_EQ(mine.Open(path, ShareMode::kShared), OpenStatus::kOpened);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(offsets[i]);
    ASSERT_EQ(peer.Ask(i + 1), static_cast<int>(LockStatus::kGranted));
    EXPECT_EQ(mine.Lock(offsets[i], 1), LockStatus::kHeldByAnother);
    EXPECT_EQ(mine.Lock(offsets[i] + 1, 1), LockStatus::kGranted);  // the neighbour is free
    EXPECT_TRUE(mine.Unlock(offsets[i] + 1, 1));
    ASSERT_EQ(peer.Ask(-(i + 1)), 0);
    EXPECT_EQ(mine.Lock(offsets[i], 1), LockStatus::kGranted);
    EXPECT_TRUE(mine.Unlock(offsets[i], 1));
  }
  EXPECT_EQ(peer.Finish(), 0);
}

TEST(FileLockTest, ReadLocksShareAndExcludeWriteLocks) {
  TempDir dir;
  std::string path = dir.Path("t.dbf");
  xbase_test::WriteWholeFile(path, "x");
  File a;
  File b;
  ASSERT_EQ(a.Open(path, ShareMode::kShared), OpenStatus::kOpened);
  ASSERT_EQ(b.Open(path, ShareMode::kShared), OpenStatus::kOpened);
  EXPECT_EQ(a.Lock(kIndexLockOffset, 1, LockKind::kRead), LockStatus::kGranted);
  EXPECT_EQ(b.Lock(kIndexLockOffset, 1, LockKind::kRead), LockStatus::kGranted);
  EXPECT_EQ(b.Lock(kIndexLockOffset, 1, LockKind::kWrite), LockStatus::kHeldByAnother);
  EXPECT_TRUE(a.Unlock(kIndexLockOffset, 1));
  EXPECT_EQ(b.Lock(kIndexLockOffset, 1, LockKind::kWrite), LockStatus::kGranted);  // upgrade
  EXPECT_EQ(a.Lock(kIndexLockOffset, 1, LockKind::kRead), LockStatus::kHeldByAnother);
}

TEST(FileLockTest, ClosingAnotherDescriptorKeepsTheLocks) {
  TempDir dir;
  std::string path = dir.Path("t.dbf");
  xbase_test::WriteWholeFile(path, "x");
  // The peer is forked before anything is opened here: a forked child
  // shares the open file descriptions of its parent, and with them their
  // locks.
  File probe;
  Peer peer([&](int) {
    if (!probe.is_open() && probe.Open(path, ShareMode::kShared) != OpenStatus::kOpened) {
      return -2;
    }
    LockStatus status = probe.Lock(kRecordLockBase + 7, 1);
    if (status == LockStatus::kGranted) {
      probe.Unlock(kRecordLockBase + 7, 1);
    }
    return static_cast<int>(status);
  });
  File locker;
  ASSERT_EQ(locker.Open(path, ShareMode::kShared), OpenStatus::kOpened);
  ASSERT_EQ(locker.Lock(kRecordLockBase + 7, 1), LockStatus::kGranted);
  {
    // Another File of the same path in this process, and a bare descriptor:
    // with classic POSIX locks either close would drop the lock above.
    File other;
    ASSERT_EQ(other.Open(path, ShareMode::kShared), OpenStatus::kOpened);
    other.Close();
    int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  EXPECT_EQ(peer.Ask(1), static_cast<int>(LockStatus::kHeldByAnother));
  locker.Close();  // closing the locking File itself does release it
  EXPECT_EQ(peer.Ask(1), static_cast<int>(LockStatus::kGranted));
}

TEST(FileLockTest, LockOnAClosedFileFailsDistinctly) {
  File file;
  EXPECT_EQ(file.Lock(kRecordLockBase + 1, 1), LockStatus::kFailed);
  EXPECT_FALSE(file.Unlock(kRecordLockBase + 1, 1));
}

}  // namespace
}  // namespace xbase

namespace xbase {
namespace {

// What another xBase program sees: one flock() attempt on its own
// descriptor of the file. 1 granted, 0 refused.
int TryFlock(const std::string& path, int operation) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return -1;
  const int granted = ::flock(fd, operation | LOCK_NB) == 0 ? 1 : 0;
  ::close(fd);
  return granted;
}

TEST(FileLockTest, OpenersTakeTheWholeFileLockOfOtherXbasePrograms) {
  TempDir dir;
  const std::string path = dir.Path("t.dbf");
  xbase_test::WriteWholeFile(path, "x");
  zeb_test::Peer other([&](int operation) { return TryFlock(path, operation); });
  {
    File file;
    ASSERT_EQ(file.Open(path, ShareMode::kExclusive), OpenStatus::kOpened);
    EXPECT_EQ(other.Ask(LOCK_SH), 0);
    EXPECT_EQ(other.Ask(LOCK_EX), 0);
  }
  {
    File file;
    ASSERT_EQ(file.Open(path, ShareMode::kShared), OpenStatus::kOpened);
    EXPECT_EQ(other.Ask(LOCK_SH), 1);
    EXPECT_EQ(other.Ask(LOCK_EX), 0);
  }
  EXPECT_EQ(other.Ask(LOCK_EX), 1);
}

TEST(FileLockTest, AWholeFileLockOfAnotherProgramRefusesTheOpening) {
  TempDir dir;
  const std::string path = dir.Path("t.dbf");
  xbase_test::WriteWholeFile(path, "x");
  int held = -1;
  // The other program keeps its descriptor, and so its lock, once taken.
  zeb_test::Peer other([&](int operation) {
    if (held < 0)
      held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return held >= 0 && ::flock(held, operation | LOCK_NB) == 0 ? 1 : 0;
  });
  ASSERT_EQ(other.Ask(LOCK_SH), 1);
  File file;
  EXPECT_EQ(file.Open(path, ShareMode::kExclusive), OpenStatus::kInUse);
  EXPECT_EQ(file.Open(path, ShareMode::kShared), OpenStatus::kOpened);
  file.Close();
  ASSERT_EQ(other.Ask(LOCK_EX), 1);
  EXPECT_EQ(file.Open(path, ShareMode::kShared), OpenStatus::kInUse);
  EXPECT_EQ(file.Create(path, ShareMode::kExclusive), OpenStatus::kInUse);
}

TEST(FileTest, CreateNeverWritesThroughASymbolicLink) {
  TempDir dir;
  xbase_test::WriteWholeFile(dir.Path("precious"), "keep me");
  ASSERT_EQ(::symlink(dir.Path("precious").c_str(), dir.Path("t.dbf").c_str()), 0);
  File file;
  EXPECT_NE(file.Create(dir.Path("t.dbf"), ShareMode::kExclusive), OpenStatus::kOpened);
  EXPECT_EQ(xbase_test::ReadWholeFile(dir.Path("precious")), "keep me");
}

}  // namespace
}  // namespace xbase
