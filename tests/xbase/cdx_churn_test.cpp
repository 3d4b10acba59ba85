// Keeping tags up to date: in copies of the reference tables, thousands of
// random appends, deletions, recalls and rewrites, each applied to every
// tag as key removals and additions, leave every tag equal to the keys
// recomputed from the data file, and the Perl XBase module walks the result
// in the same order. The same holds with a page cache far smaller than the
// index, which then lets go of nodes and writes changed ones early.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cdx_test_support.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"
#include "xbase_test_util.h"

namespace {

using cdx_test::Entry;
using xbase::CdxChangeResult;
using xbase::CdxIndex;
using xbase::CdxTag;
using xbase::DbfFile;
using xbase::OpenStatus;
using xbase::ShareMode;

using Key = std::vector<uint8_t>;

struct ChurnCase {
  std::string table;
  size_t cache_limit;             // the page cache's own bound; SIZE_MAX: the shared room only
  size_t image_limit = SIZE_MAX;  // the same for its page images
};

// A bound of a few nodes, against an index of hundreds of pages.
constexpr size_t kTinyCache = 16 * 1024;
// What the cache may take beyond its bound: the nodes of the operation
// since the last trim.
constexpr size_t kTrimSlack = 16 * 1024;

class ChurnTest : public ::testing::TestWithParam<ChurnCase> {
 protected:
  void SetUp() override {
    data_path_ = cdx_test::CopyReferenceTable(GetParam().table, dir_);
    index_path_ = CdxIndex::ProductionIndexPath(data_path_);
    ASSERT_EQ(data_.Open(data_path_, ShareMode::kExclusive), OpenStatus::kOpened);
    ASSERT_EQ(index_.Open(index_path_, ShareMode::kExclusive, data_.columns()), OpenStatus::kOpened)
        << index_.error_text();
    index_.cache().SetMemoryLimit(GetParam().cache_limit);
    index_.cache().images().SetMemoryLimit(GetParam().image_limit);
    // The unique tag as the reference engine left it: one record per key.
    for (const Entry& e : cdx_test::ReadListing(GetParam().table, "UCODE"))
      unique_[e.key] = e.record;
  }

  // Applies the change of record n from `before` to `after` (no `before`
  // for an appended record) to every tag, as the table layer does. The
  // unique tag refuses a second record with a listed key; `unique_` follows
  // what it must hold.
  void ApplyToTags(uint32_t n, const std::vector<char>* before, const std::vector<char>& after) {
    for (const auto& tag : index_.tags()) {
      Key old_key(tag->key_length());
      Key new_key(tag->key_length());
      const bool had = before != nullptr &&
                       tag->KeyOf(reinterpret_cast<const uint8_t*>(before->data()), old_key.data());
      const bool has = tag->KeyOf(reinterpret_cast<const uint8_t*>(after.data()), new_key.data());
      if (had && has && old_key == new_key)
        continue;
      if (had)
        Remove(tag.get(), old_key, n);
      if (has)
        Add(tag.get(), new_key, n);
    }
  }

  void Remove(CdxTag* tag, const Key& key, uint32_t n) {
    const CdxChangeResult result = tag->Remove(key.data(), n);
    if (!tag->unique()) {
      ASSERT_EQ(result, CdxChangeResult::kDone) << tag->name() << " " << tag->error();
      return;
    }
    auto listed = unique_.find(key);
    if (listed != unique_.end() && listed->second == n) {
      ASSERT_EQ(result, CdxChangeResult::kDone) << tag->error();
      unique_.erase(listed);
    } else {
      ASSERT_EQ(result, CdxChangeResult::kNotFound);
    }
  }

  void Add(CdxTag* tag, const Key& key, uint32_t n) {
    const CdxChangeResult result = tag->Add(key.data(), n);
    if (!tag->unique()) {
      ASSERT_EQ(result, CdxChangeResult::kDone) << tag->name() << " " << tag->error();
      return;
    }
    if (unique_.count(key) != 0) {
      ASSERT_EQ(result, CdxChangeResult::kDuplicate);
    } else {
      ASSERT_EQ(result, CdxChangeResult::kDone) << tag->error();
      unique_[key] = n;
    }
  }

  void RandomChange() {
    std::vector<char> before(data_.record_length());
    std::vector<char> after(data_.record_length());
    const uint32_t count = data_.record_count();
    const unsigned kind = random_() % 100;
    if (kind < 30 || count == 0) {  // append
      data_.BlankRecord(after);
      cdx_test::PutPerson(data_.columns(), cdx_test::RandomPerson(random_), &after);
      ASSERT_NO_FATAL_FAILURE(ApplyToTags(count + 1, nullptr, after));
      uint32_t n = 0;
      ASSERT_TRUE(data_.AppendRecord(after, &n));
      ASSERT_EQ(n, count + 1);
      ++appended_;
      return;
    }
    const uint32_t n = 1 + random_() % count;
    ASSERT_EQ(data_.ReadRecord(n, before), xbase::ReadStatus::kOk);
    after = before;
    const bool deleted = DbfFile::IsDeleted(before);
    if (kind < 55) {  // delete, or recall a deleted record
      DbfFile::SetDeleted(after, !deleted);
    } else if (kind < 80) {  // rewrite everything
      cdx_test::PutPerson(data_.columns(), cdx_test::RandomPerson(random_), &after);
    } else {  // rewrite the amount only: NAME, DT and CODE keys stay
      cdx_test::Person p = cdx_test::RandomPerson(random_);
      std::vector<char> scratch(after);
      cdx_test::PutPerson(data_.columns(), p, &scratch);
      const xbase::Column* amount = xbase::FindColumn(data_.columns(), "AMOUNT");
      std::copy_n(scratch.begin() + amount->offset, amount->length, after.begin() + amount->offset);
    }
    ASSERT_NO_FATAL_FAILURE(ApplyToTags(n, &before, after));
    ASSERT_TRUE(data_.WriteRecord(n, after));
  }

  void ExpectTagsMatchData(CdxIndex& index) {
    for (const auto& tag : index.tags()) {
      SCOPED_TRACE(tag->name());
      const std::vector<Entry> walked = cdx_test::Walk(tag.get());
      if (tag->unique()) {
        std::vector<Entry> expected;
        for (const auto& [key, record] : unique_)
          expected.push_back({record, key});
        EXPECT_EQ(walked, expected);
      } else {
        EXPECT_EQ(walked, cdx_test::EntriesFromData(data_, *tag));
      }
    }
  }

  xbase_test::TempDir dir_;
  std::string data_path_;
  std::string index_path_;
  DbfFile data_;
  CdxIndex index_;
  std::map<Key, uint32_t> unique_;
  std::mt19937 random_{20261222};
  int appended_ = 0;
};

TEST_P(ChurnTest, RandomChangesKeepEveryTagEqualToTheDataFile) {
  const int kBatches = 12;
  const int kChangesPerBatch = 300;
  for (int batch = 0; batch < kBatches; ++batch) {
    for (int i = 0; i < kChangesPerBatch; ++i)
      ASSERT_NO_FATAL_FAILURE(RandomChange());
    SCOPED_TRACE("after batch " + std::to_string(batch));
    ASSERT_NO_FATAL_FAILURE(ExpectTagsMatchData(index_));
    EXPECT_LE(index_.cache().memory_used(), index_.cache().memory_limit() + kTrimSlack);
    if (batch % 3 == 2) {
      ASSERT_TRUE(index_.Flush()) << index_.error_text();
    }
  }
  EXPECT_GT(appended_, 500);
  if (GetParam().cache_limit == kTinyCache) {
    EXPECT_GT(std::filesystem::file_size(index_path_), 8 * kTinyCache);
  }
  ASSERT_TRUE(index_.Close()) << index_.error_text();
  ASSERT_TRUE(data_.Flush());

  // Reopened, the file holds the same tags, and XBase::Index agrees.
  CdxIndex reopened;
  ASSERT_EQ(reopened.Open(index_path_, ShareMode::kShared, data_.columns()), OpenStatus::kOpened)
      << reopened.error_text();
  ExpectTagsMatchData(reopened);
  for (const auto& tag : reopened.tags()) {
    SCOPED_TRACE(tag->name());
    const std::vector<Entry> ours =
        cdx_test::WithoutTrailingFill(cdx_test::Walk(tag.get()), tag->format().fill);
    EXPECT_EQ(cdx_test::PerlWalk(index_path_, *tag), ours);
  }
}

TEST_P(ChurnTest, FreedPagesAreReused) {
  CdxTag* tag = index_.FindTag("CODENAME");
  ASSERT_NE(tag, nullptr);
  const std::vector<Entry> entries = cdx_test::Walk(tag);
  if (entries.size() < 100)
    GTEST_SKIP() << "too few keys to free pages";
  for (const Entry& e : entries) {
    ASSERT_EQ(tag->Remove(e.key.data(), e.record), CdxChangeResult::kDone) << tag->error();
  }
  EXPECT_TRUE(cdx_test::Walk(tag).empty());
  ASSERT_TRUE(index_.Flush());
  EXPECT_NE(index_.cache().directory().free_list, 0u);
  const auto size_when_empty = std::filesystem::file_size(index_path_);
  for (const Entry& e : entries) {
    ASSERT_EQ(tag->Add(e.key.data(), e.record), CdxChangeResult::kDone) << tag->error();
  }
  ASSERT_TRUE(index_.Flush());
  EXPECT_EQ(cdx_test::Walk(tag), entries);
  // The pages freed by the removals took the keys again (one insertion at a
  // time fills pages about half, so a few more pages may be added).
  EXPECT_LE(std::filesystem::file_size(index_path_), size_when_empty + size_when_empty / 4);
}

// The shared room rests on the count of every cache's bytes: it is the sum
// of the open caches, follows their nodes as they come and go, and loses a
// cache's share when its index closes.
TEST_P(ChurnTest, EveryCacheCountsTowardsTheSharedRoom) {
  const size_t others = xbase::PageCache::memory_used_by_all() - index_.cache().memory_used();
  // A second index: a copy of the first (which is open for exclusive use).
  const std::string copy = dir_.Path("COPY.cdx");
  std::filesystem::copy_file(index_path_, copy);
  CdxIndex second;
  ASSERT_EQ(second.Open(copy, ShareMode::kShared, data_.columns()), OpenStatus::kOpened);
  for (int i = 0; i < 200; ++i)
    ASSERT_NO_FATAL_FAILURE(RandomChange());
  for (const auto& tag : second.tags())
    cdx_test::Walk(tag.get());
  EXPECT_GT(second.cache().memory_used(), 0u);
  EXPECT_EQ(xbase::PageCache::memory_used_by_all(),
            others + index_.cache().memory_used() + second.cache().memory_used());
  EXPECT_LE(index_.cache().memory_limit(), GetParam().cache_limit);
  ASSERT_TRUE(second.Close());
  EXPECT_EQ(xbase::PageCache::memory_used_by_all(), others + index_.cache().memory_used());
  ASSERT_TRUE(index_.Close());
  EXPECT_EQ(xbase::PageCache::memory_used_by_all(), others);
}

// A program may make the room of its index caches smaller: every cache then
// keeps its nodes and images within its share of it, and the tags stay
// right.
TEST_P(ChurnTest, ASmallerSharedRoomBoundsTheCache) {
  struct RoomBack {
    ~RoomBack() {
      xbase::PageCache::SetSharedMemoryLimit(xbase::PageCache::kSharedMemoryLimit,
                                             xbase::PageCache::kImageRoom);
    }
  } room_back;
  const size_t others = xbase::PageCache::memory_used_by_all() - index_.cache().memory_used();
  const size_t room = others + 4 * xbase::PageCache::kMinimumShare;
  xbase::PageCache::SetSharedMemoryLimit(room, room / 2);
  EXPECT_EQ(xbase::PageCache::shared_memory_limit(), room);
  for (int i = 0; i < 600; ++i)
    ASSERT_NO_FATAL_FAILURE(RandomChange());
  ASSERT_NO_FATAL_FAILURE(ExpectTagsMatchData(index_));
  EXPECT_LE(index_.cache().memory_limit(), room - others);
  EXPECT_LE(index_.cache().memory_used(), index_.cache().memory_limit() + kTrimSlack);
  EXPECT_LE(index_.cache().images().memory_used(),
            std::max(room / 2, xbase::PageCache::kMinimumImageShare));
}

std::string CaseName(const ::testing::TestParamInfo<ChurnCase>& info) {
  return info.param.table;
}

INSTANTIATE_TEST_SUITE_P(ReferenceTables, ChurnTest,
                         ::testing::Values(ChurnCase{"PEOPLE", SIZE_MAX},
                                           ChurnCase{"CHURN", SIZE_MAX}),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(CacheFarSmallerThanTheIndex, ChurnTest,
                         ::testing::Values(ChurnCase{"PEOPLE", kTinyCache},
                                           ChurnCase{"CHURN", kTinyCache}),
                         CaseName);
// Every node let go is decoded again from its page image, written early or
// read; and with room for a few images only, they come and go all the time.
INSTANTIATE_TEST_SUITE_P(NodesFromPageImages, ChurnTest,
                         ::testing::Values(ChurnCase{"PEOPLE", 0}, ChurnCase{"CHURN", 0}),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(AFewPageImages, ChurnTest,
                         ::testing::Values(ChurnCase{"PEOPLE", kTinyCache, kTinyCache},
                                           ChurnCase{"CHURN", kTinyCache, kTinyCache}),
                         CaseName);

}  // namespace
