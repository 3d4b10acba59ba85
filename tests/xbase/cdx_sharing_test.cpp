// Sharing one index between processes: the index lock excludes the other
// process, the checked lock sees what the other wrote, and two processes
// changing keys at the same time under the lock leave every tag consistent
// with the data file.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "cdx_test_support.h"
#include "support/child_process.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"
#include "xbase_test_util.h"

namespace {

using cdx_test::Entry;
using xbase::CdxBuildResult;
using xbase::CdxChangeResult;
using xbase::CdxIndex;
using xbase::CdxLockKind;
using xbase::CdxSeekResult;
using xbase::DbfFile;
using xbase::LockStatus;
using xbase::OpenStatus;
using xbase::ShareMode;

class SharingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_path_ = dir_.Path("SHARED.dbf");
    index_path_ = dir_.Path("SHARED.cdx");
    DbfFile data;
    ASSERT_EQ(data.Create(data_path_, cdx_test::ReferenceColumns(), true), OpenStatus::kOpened);
    std::mt19937 random(11);
    std::vector<char> record(data.record_length());
    for (int i = 0; i < 3000; ++i) {
      data.BlankRecord(record);
      cdx_test::PutPerson(data.columns(), cdx_test::RandomPerson(random), &record);
      ASSERT_TRUE(data.AppendRecord(record));
    }
    CdxIndex index;
    ASSERT_EQ(
        index.Create(index_path_, ShareMode::kExclusive, data, cdx_test::ReferenceSpecs(false)),
        CdxBuildResult::kDone);
  }

  xbase_test::TempDir dir_;
  std::string data_path_;
  std::string index_path_;
};

// One process's share of the work: `changes` random rewrites, deletions and
// recalls of its own records (those whose number has the given parity),
// each with its key changes under the index lock. Returns 0, or the step
// that failed.
int ChangeOwnRecords(const std::string& data_path, const std::string& index_path, int parity,
                     int changes, unsigned seed) {
  DbfFile data;
  if (data.Open(data_path, ShareMode::kShared) != OpenStatus::kOpened)
    return 1;
  CdxIndex index;
  if (index.Open(index_path, ShareMode::kShared, data.columns()) != OpenStatus::kOpened)
    return 2;
  std::mt19937 random(seed);
  std::vector<char> before(data.record_length());
  std::vector<char> after(data.record_length());
  std::vector<uint8_t> old_key(xbase::kCdxMaxKeyLength);
  std::vector<uint8_t> new_key(xbase::kCdxMaxKeyLength);
  for (int i = 0; i < changes; ++i) {
    LockStatus status;
    while ((status = index.Lock(CdxLockKind::kChecked)) == LockStatus::kHeldByAnother) {
      sched_yield();
    }
    if (status != LockStatus::kGranted)
      return 3;
    uint32_t n = 1 + random() % data.record_count();
    if (n % 2 != static_cast<uint32_t>(parity))
      n = n == data.record_count() ? n - 1 : n + 1;
    if (data.ReadRecord(n, before) != xbase::ReadStatus::kOk)
      return 4;
    after = before;
    if (random() % 3 == 0) {
      DbfFile::SetDeleted(after, !DbfFile::IsDeleted(before));
    } else {
      cdx_test::PutPerson(data.columns(), cdx_test::RandomPerson(random), &after);
    }
    for (const auto& tag : index.tags()) {
      const bool had = tag->KeyOf(reinterpret_cast<const uint8_t*>(before.data()), old_key.data());
      const bool has = tag->KeyOf(reinterpret_cast<const uint8_t*>(after.data()), new_key.data());
      if (had && tag->Remove(old_key.data(), n) != CdxChangeResult::kDone)
        return 5;
      if (has && tag->Add(new_key.data(), n) != CdxChangeResult::kDone)
        return 6;
    }
    if (!data.WriteRecord(n, after))
      return 7;
    if (!index.Unlock())
      return 8;
  }
  return 0;
}

TEST_F(SharingTest, TwoProcessesChangingKeysUnderTheLockKeepEveryTagConsistent) {
  std::vector<pid_t> workers;
  for (int parity = 0; parity < 2; ++parity) {
    const pid_t pid = zeb_test::StartChild([this, parity] {
      return ChangeOwnRecords(data_path_, index_path_, parity, 1500, 100 + parity);
    });
    ASSERT_GE(pid, 0);
    workers.push_back(pid);
  }
  for (pid_t pid : workers) {
    const int step = zeb_test::WaitChild(pid);
    ASSERT_GE(step, 0) << "worker did not end normally";
    EXPECT_EQ(step, 0) << "worker failed at step " << step;
  }
  DbfFile data;
  ASSERT_EQ(data.Open(data_path_, ShareMode::kExclusive), OpenStatus::kOpened);
  CdxIndex index;
  ASSERT_EQ(index.Open(index_path_, ShareMode::kExclusive, data.columns()), OpenStatus::kOpened)
      << index.error_text();
  size_t deleted = 0;
  for (const auto& tag : index.tags()) {
    SCOPED_TRACE(tag->name());
    const std::vector<Entry> expected = cdx_test::EntriesFromData(data, *tag);
    EXPECT_EQ(cdx_test::Walk(tag.get()), expected);
    if (tag->name() == "IDELETED")
      deleted = expected.size();
    EXPECT_EQ(cdx_test::PerlWalk(index_path_, *tag),
              cdx_test::WithoutTrailingFill(expected, tag->format().fill));
  }
  EXPECT_GT(deleted, 100u);
}

TEST_F(SharingTest, TheLockExcludesTheOtherProcessAndTheCheckedLockSeesItsChanges) {
  DbfFile data;
  ASSERT_EQ(data.Open(data_path_, ShareMode::kShared), OpenStatus::kOpened);
  CdxIndex index;
  ASSERT_EQ(index.Open(index_path_, ShareMode::kShared, data.columns()), OpenStatus::kOpened);
  xbase::CdxTag* tag = index.FindTag("NAME");
  ASSERT_NE(tag, nullptr);
  std::vector<uint8_t> key(tag->key_length(), ' ');
  const std::string name = "ZZZ ADDED BY PEER";
  std::copy(name.begin(), name.end(), key.begin());

  enum Command { kLock = 1, kAddAndUnlock, kRemoveAndUnlock, kOpen };
  xbase_test::Peer peer([&](int command) -> int {
    static CdxIndex* other = nullptr;
    if (other == nullptr) {
      other = new CdxIndex;
      if (other->Open(index_path_, ShareMode::kShared, data.columns()) != OpenStatus::kOpened) {
        return -2;
      }
    }
    xbase::CdxTag* t = other->FindTag("NAME");
    switch (command) {
      case kLock:
        return static_cast<int>(other->Lock(CdxLockKind::kChecked));
      case kAddAndUnlock:
        return t->Add(key.data(), 99999) == CdxChangeResult::kDone && other->Unlock() ? 0 : -1;
      case kRemoveAndUnlock:
        return t->Remove(key.data(), 99999) == CdxChangeResult::kDone && other->Unlock() ? 0 : -1;
      case kOpen:
        return 0;
    }
    return -3;
  });
  const int granted = static_cast<int>(LockStatus::kGranted);
  const int held = static_cast<int>(LockStatus::kHeldByAnother);

  // The other process opens the index (opening reads it under the lock).
  ASSERT_EQ(peer.Ask(kOpen), 0);
  // While we hold the lock the other process is refused, one attempt a call.
  ASSERT_EQ(index.Lock(CdxLockKind::kChecked), LockStatus::kGranted);
  EXPECT_EQ(tag->Seek(key.data(), tag->key_length()), CdxSeekResult::kAfter);
  EXPECT_EQ(peer.Ask(kLock), held);
  ASSERT_TRUE(index.Unlock());

  // It adds a key; our checked lock drops the stale pages and finds it.
  ASSERT_EQ(peer.Ask(kLock), granted);
  EXPECT_EQ(index.Lock(CdxLockKind::kChecked), LockStatus::kHeldByAnother);
  ASSERT_EQ(peer.Ask(kAddAndUnlock), 0);
  ASSERT_EQ(index.Lock(CdxLockKind::kChecked), LockStatus::kGranted);
  ASSERT_EQ(tag->Seek(key.data(), tag->key_length()), CdxSeekResult::kFound);
  EXPECT_EQ(tag->current_record(), 99999);
  ASSERT_TRUE(index.Unlock());

  // The held lock does not look: after the other's removal we still see the
  // key from our cache until a checked lock or a refresh.
  ASSERT_EQ(peer.Ask(kLock), granted);
  ASSERT_EQ(peer.Ask(kRemoveAndUnlock), 0);
  ASSERT_EQ(index.Lock(CdxLockKind::kHeld), LockStatus::kGranted);
  EXPECT_EQ(tag->Seek(key.data(), tag->key_length()), CdxSeekResult::kFound);
  ASSERT_TRUE(index.Refresh());
  EXPECT_EQ(tag->Seek(key.data(), tag->key_length()), CdxSeekResult::kAfter);
  ASSERT_TRUE(index.Unlock());
  EXPECT_EQ(peer.Finish(), 0);
}

TEST_F(SharingTest, ExclusiveOpeningExcludesSharedOpeners) {
  DbfFile data;
  ASSERT_EQ(data.Open(data_path_, ShareMode::kShared), OpenStatus::kOpened);
  // The peer is forked first, so that it holds no copy of our descriptor.
  xbase_test::Peer peer([&](int) -> int {
    CdxIndex exclusive;
    return static_cast<int>(exclusive.Open(index_path_, ShareMode::kExclusive, data.columns()));
  });
  CdxIndex shared;
  ASSERT_EQ(shared.Open(index_path_, ShareMode::kShared, data.columns()), OpenStatus::kOpened);
  EXPECT_EQ(peer.Ask(1), static_cast<int>(OpenStatus::kInUse));
  shared.Close();
  EXPECT_EQ(peer.Ask(1), static_cast<int>(OpenStatus::kOpened));
  EXPECT_EQ(peer.Finish(), 0);
}

// A page cache held within its bound writes changed nodes before the
// unlock; the unlock must still raise the file's version, or the other
// opener would go on reading its stale pages.
TEST_F(SharingTest, ChangesABoundedCacheWroteEarlyAreSeenByTheOtherOpener) {
  DbfFile data;
  ASSERT_EQ(data.Open(data_path_, ShareMode::kShared), OpenStatus::kOpened);
  CdxIndex writer;
  CdxIndex reader;
  ASSERT_EQ(writer.Open(index_path_, ShareMode::kShared, data.columns()), OpenStatus::kOpened);
  ASSERT_EQ(reader.Open(index_path_, ShareMode::kShared, data.columns()), OpenStatus::kOpened);
  ASSERT_EQ(reader.Lock(CdxLockKind::kChecked), LockStatus::kGranted);
  const std::vector<Entry> before = cdx_test::Walk(reader.FindTag("CODENAME"));
  ASSERT_TRUE(reader.Unlock(false));

  ASSERT_EQ(writer.Lock(CdxLockKind::kChecked), LockStatus::kGranted);
  xbase::CdxTag* tag = writer.FindTag("CODENAME");
  const std::vector<uint8_t> key(tag->key_length(), 'z');
  const int kAdded = 200;
  for (int i = 0; i < kAdded; ++i) {
    ASSERT_EQ(tag->Add(key.data(), 5000 + i), CdxChangeResult::kDone) << tag->error();
  }
  // Keeping nothing between operations, every changed node goes to its page
  // now, and nothing is left for the unlock to write.
  writer.cache().SetMemoryLimit(0);
  writer.cache().Trim();
  ASSERT_FALSE(writer.cache().dirty());
  EXPECT_EQ(writer.cache().memory_used(), 0u);
  ASSERT_TRUE(writer.Unlock());

  ASSERT_EQ(reader.Lock(CdxLockKind::kChecked), LockStatus::kGranted);
  const std::vector<Entry> after = cdx_test::Walk(reader.FindTag("CODENAME"));
  ASSERT_TRUE(reader.Unlock(false));
  EXPECT_EQ(after.size(), before.size() + kAdded);
  EXPECT_EQ(after, cdx_test::Walk(tag));
}

// A reader that keeps no decoded nodes decodes every node again from the
// page images it keeps: those must go when the other opener changed the
// file, at the reader's next checked lock, and must hold what the writer
// wrote when it wrote pages early itself.
TEST_F(SharingTest, PageImagesFollowTheOtherOpenersChanges) {
  DbfFile data;
  ASSERT_EQ(data.Open(data_path_, ShareMode::kShared), OpenStatus::kOpened);
  CdxIndex writer;
  CdxIndex reader;
  ASSERT_EQ(writer.Open(index_path_, ShareMode::kShared, data.columns()), OpenStatus::kOpened);
  ASSERT_EQ(reader.Open(index_path_, ShareMode::kShared, data.columns()), OpenStatus::kOpened);
  reader.cache().SetMemoryLimit(0);
  writer.cache().SetMemoryLimit(0);
  ASSERT_EQ(reader.Lock(CdxLockKind::kChecked), LockStatus::kGranted);
  const std::vector<Entry> before = cdx_test::Walk(reader.FindTag("CODENAME"));
  ASSERT_TRUE(reader.Unlock(false));
  ASSERT_GT(reader.cache().images().size(), 10u);

  std::mt19937 random(3);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(writer.Lock(CdxLockKind::kChecked), LockStatus::kGranted);
    xbase::CdxTag* tag = writer.FindTag("CODENAME");
    // Removals and additions all over the tag: most of its leaves change.
    const std::vector<Entry> entries = cdx_test::Walk(tag);
    for (size_t i = round; i < entries.size(); i += 3) {
      ASSERT_EQ(tag->Remove(entries[i].key.data(), entries[i].record), CdxChangeResult::kDone)
          << tag->error();
    }
    std::vector<uint8_t> key(tag->key_length(), ' ');
    for (int i = 0; i < 300; ++i) {
      for (uint8_t& b : key)
        b = static_cast<uint8_t>('A' + random() % 26);
      ASSERT_EQ(tag->Add(key.data(), 10000 + round * 1000 + i), CdxChangeResult::kDone);
    }
    // Written early, then decoded again from the images of what was written.
    const std::vector<Entry> written = cdx_test::Walk(tag);
    ASSERT_TRUE(writer.Unlock());

    ASSERT_EQ(reader.Lock(CdxLockKind::kChecked), LockStatus::kGranted);
    const std::vector<Entry> seen = cdx_test::Walk(reader.FindTag("CODENAME"));
    ASSERT_TRUE(reader.Unlock(false));
    EXPECT_NE(seen, before);
    EXPECT_EQ(seen, written);
    // And what the file holds, read by an opener with nothing cached.
    CdxIndex fresh;
    ASSERT_EQ(fresh.Open(index_path_, ShareMode::kShared, data.columns()), OpenStatus::kOpened);
    ASSERT_EQ(fresh.Lock(CdxLockKind::kChecked), LockStatus::kGranted);
    EXPECT_EQ(cdx_test::Walk(fresh.FindTag("CODENAME")), written);
    ASSERT_TRUE(fresh.Unlock(false));
  }
}

}  // namespace
