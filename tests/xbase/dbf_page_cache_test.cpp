// The data file's page cache: records read through it in any order always
// equal what was last written (buffered or not), also after appends, packs
// and zaps and while blocks are pushed out by a small limit; the memory it
// keeps stays within the limit; and in shared use it never hides another
// opener's change once write buffering is off.
#include "xbase/dbf_page_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "xbase/dbf_file.h"
#include "xbase_test_util.h"

namespace xbase {
namespace {

using xbase_test::TempDir;

// 211-byte records: a block holds 310 of them, so a few thousand records
// span many blocks.
const std::vector<ColumnSpec> kColumns = {{"NAME", 'C', 200, 0}, {"N", 'N', 10, 0}};
constexpr uint16_t kRecordLength = 1 + 200 + 10;
constexpr uint32_t kPerBlock = DbfPageCache::kBlockBytes / kRecordLength;

std::string Record(int tag, bool deleted = false) {
  char text[kRecordLength + 1];
  std::snprintf(
      text, sizeof text, "%c%-200.200s%10u", deleted ? '*' : ' ',
      ("record " + std::to_string(tag) + std::string(static_cast<size_t>(tag % 97), 'x')).c_str(),
      static_cast<unsigned>(tag));
  return std::string(text, kRecordLength);
}

void ExpectRecord(DbfFile& table, uint32_t n, const std::string& expected) {
  std::string buffer(kRecordLength, '?');
  ASSERT_EQ(table.ReadRecord(n, {buffer.data(), buffer.size()}), ReadStatus::kOk)
      << n << ": " << table.error_text();
  ASSERT_EQ(buffer, expected) << "record " << n;
}

void Append(DbfFile& table, std::vector<std::string>& model, int tag, bool deleted = false) {
  model.push_back(Record(tag, deleted));
  uint32_t n = 0;
  ASSERT_TRUE(table.AppendRecord({model.back().data(), kRecordLength}, &n)) << table.error_text();
  ASSERT_EQ(n, model.size());
}

void ExpectAll(DbfFile& table, const std::vector<std::string>& model) {
  ASSERT_EQ(table.record_count(), model.size());
  for (uint32_t n = 1; n <= model.size(); ++n) {
    ExpectRecord(table, n, model[n - 1]);
  }
}

TEST(DbfPageCacheTest, BlocksHoldWholeRecords) {
  DbfPageCache cache;
  cache.Configure(1000, kRecordLength);
  EXPECT_EQ(cache.records_per_block(), kPerBlock);
  DbfPageCache::Load load = cache.Prepare(kPerBlock + 1, 2 * kPerBlock + 5);
  EXPECT_EQ(load.offset, 1000u + uint64_t{kPerBlock} * kRecordLength);
  EXPECT_EQ(load.size, size_t{kPerBlock} * kRecordLength);
  cache.Loaded(0);  // nothing read: nothing cached
  EXPECT_EQ(cache.Find(kPerBlock + 1), nullptr);
  // The last block reads only up to the last record.
  load = cache.Prepare(2 * kPerBlock + 1, 2 * kPerBlock + 5);
  EXPECT_EQ(load.size, 5u * kRecordLength);
  // A record longer than a block still gets a block of its own.
  cache.Configure(0, 65535);
  EXPECT_EQ(cache.records_per_block(), 1u);
}

// Loads blocks 0, 1, ... of a table of `blocks` full blocks (every one a
// random read, none sequential), as a data file would after Prepare.
void LoadBlocks(DbfPageCache& cache, uint32_t blocks) {
  const uint32_t records = blocks * cache.records_per_block();
  for (uint32_t b = blocks; b-- > 0;) {
    const DbfPageCache::Load load = cache.Prepare(b * cache.records_per_block() + 1, records);
    ASSERT_NE(load.data, nullptr);
    cache.Loaded(load.size);
  }
}

// The caches of a process share one room: two caches may fill it, the next
// then keeps a single block, and gets the room back when one lets go. A
// program may make both rooms smaller (here: 4 MiB each, 8 MiB together).
TEST(DbfPageCacheTest, CachesOfOneProcessShareOneRoom) {
  struct RoomsBack {
    ~RoomsBack() {
      DbfPageCache::SetRooms(DbfPageCache::kDefaultLimit, DbfPageCache::kSharedLimit);
    }
  } rooms_back;
  DbfPageCache::SetRooms(size_t{4} << 20, size_t{8} << 20);
  const size_t before = DbfPageCache::cached_by_all();
  DbfPageCache first;
  DbfPageCache second;
  DbfPageCache third;
  for (DbfPageCache* cache : {&first, &second, &third})
    cache->Configure(0, kRecordLength);
  EXPECT_EQ(first.limit(), size_t{4} << 20);
  const size_t block = size_t{kPerBlock} * kRecordLength;
  const auto own_blocks = static_cast<uint32_t>(DbfPageCache::default_limit() / block);
  const auto room_blocks = static_cast<uint32_t>((DbfPageCache::shared_limit() - before) / block);
  ASSERT_NO_FATAL_FAILURE(LoadBlocks(first, own_blocks + 50));
  EXPECT_EQ(first.cached_bytes(), own_blocks * block);  // its own bound
  ASSERT_NO_FATAL_FAILURE(LoadBlocks(second, own_blocks + 50));
  EXPECT_EQ(second.cached_bytes(), std::min(own_blocks, room_blocks - own_blocks) * block);
  ASSERT_NO_FATAL_FAILURE(LoadBlocks(third, 50));
  EXPECT_EQ(third.cached_bytes(), block);
  EXPECT_LE(DbfPageCache::cached_by_all(), DbfPageCache::shared_limit() + block);
  first.Release();
  ASSERT_NO_FATAL_FAILURE(LoadBlocks(third, 50));
  EXPECT_EQ(third.cached_bytes(), 50 * block);
}

// A full cache reads a block in for a pass in record order and for a block
// missed again soon; any other record is read alone, its block remembered
// for kRecentMisses misses.
TEST(DbfPageCacheTest, AFullCacheAdmitsPassesAndBlocksMissedAgainSoon) {
  DbfPageCache cache;
  cache.Configure(0, kRecordLength);
  const size_t block = size_t{kPerBlock} * kRecordLength;
  cache.SetLimit(4 * block);
  auto first_of = [](uint32_t b) { return b * kPerBlock + 1; };
  for (uint32_t b = 0; b < 4; ++b) {
    EXPECT_TRUE(cache.Admit(first_of(b))) << "room left for block " << b;
    const DbfPageCache::Load load = cache.Prepare(first_of(b), 100 * kPerBlock);
    ASSERT_NE(load.data, nullptr);
    cache.Loaded(load.size);
  }
  ASSERT_EQ(cache.cached_bytes(), 4 * block);
  EXPECT_FALSE(cache.Admit(first_of(50) + 7));  // read alone
  EXPECT_TRUE(cache.Admit(first_of(50) + 9));   // its block again, soon
  EXPECT_FALSE(cache.Admit(first_of(60)));
  EXPECT_TRUE(cache.Admit(first_of(61) + 3));   // the next block, beyond it: a pass
  EXPECT_FALSE(cache.Admit(first_of(59) + 2));  // before the record read last: no pass
  EXPECT_TRUE(cache.Admit(first_of(59) + 5));   // but missed again soon
  EXPECT_FALSE(cache.Admit(first_of(70)));
  for (uint32_t b = 0; b < DbfPageCache::kRecentMisses; ++b) {
    EXPECT_FALSE(cache.Admit(first_of(80 + 2 * b))) << b;
  }
  EXPECT_FALSE(cache.Admit(first_of(70) + 1));  // forgotten by now
  EXPECT_EQ(cache.cached_bytes(), 4 * block);   // admission alone loads nothing
}

struct Mode {
  const char* name;
  ShareMode share;
  bool buffering;
  size_t limit;
};

class DbfCachedReadTest : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    path_ = dir_.Path("T.DBF");
    ASSERT_TRUE(table_.SetCacheLimit(GetParam().limit));
    ASSERT_EQ(table_.Create(path_, kColumns, false, GetParam().share), OpenStatus::kOpened);
    ASSERT_TRUE(table_.SetWriteBuffering(GetParam().buffering));
  }
  size_t MostBytes() const {
    return std::max<size_t>(GetParam().limit / (kPerBlock * kRecordLength), 1) * kPerBlock *
           kRecordLength;
  }

  TempDir dir_;
  std::string path_;
  DbfFile table_;
};

// Random reads, rewrites and appends against a model of the table, with
// scans in record order between them.
TEST_P(DbfCachedReadTest, ReadsAlwaysSeeTheLastWrite) {
  std::vector<std::string> model;
  for (int i = 1; i <= 3000; ++i) {
    Append(table_, model, i);
  }
  std::mt19937 random(7);
  int tag = 100000;
  for (int step = 0; step < 20000; ++step) {
    const uint32_t n = static_cast<uint32_t>(random() % model.size()) + 1;
    switch (random() % 10) {
      case 0:
      case 1: {
        model[n - 1] = Record(++tag);
        ASSERT_TRUE(table_.WriteRecord(n, {model[n - 1].data(), kRecordLength}));
        break;
      }
      case 2:
        Append(table_, model, ++tag);
        break;
      case 3:
        for (uint32_t k = n; k < n + 400 && k <= model.size(); ++k) {
          ExpectRecord(table_, k, model[k - 1]);
        }
        break;
      case 4:
        if (step % 50 == 0) {
          ASSERT_TRUE(table_.Flush());
        }
        [[fallthrough]];
      default:
        ExpectRecord(table_, n, model[n - 1]);
    }
    ASSERT_LE(table_.cached_bytes(), MostBytes());
  }
  ExpectAll(table_, model);
  ASSERT_TRUE(table_.Close());
  ASSERT_EQ(table_.Open(path_, ShareMode::kShared), OpenStatus::kOpened);
  ExpectAll(table_, model);
}

TEST_P(DbfCachedReadTest, PackAndZapLeaveNoStaleRecords) {
  std::vector<std::string> model;
  for (int i = 1; i <= 2000; ++i) {
    Append(table_, model, i, i % 3 == 0);
  }
  ExpectAll(table_, model);  // every block read once
  ASSERT_TRUE(table_.Pack()) << table_.error_text();
  std::vector<std::string> kept;
  for (int i = 1; i <= 2000; ++i) {
    if (i % 3 != 0) {
      kept.push_back(Record(i));
    }
  }
  ExpectAll(table_, kept);
  std::string buffer(kRecordLength, '?');
  EXPECT_EQ(
      table_.ReadRecord(static_cast<uint32_t>(kept.size()) + 1, {buffer.data(), buffer.size()}),
      ReadStatus::kNoSuchRecord);

  ASSERT_TRUE(table_.Zap());
  EXPECT_EQ(table_.ReadRecord(1, {buffer.data(), buffer.size()}), ReadStatus::kNoSuchRecord);
  std::vector<std::string> fresh;
  for (int i = 1; i <= 700; ++i) {
    Append(table_, fresh, 5000 + i);
  }
  ExpectAll(table_, fresh);
}

INSTANTIATE_TEST_SUITE_P(
    Uses, DbfCachedReadTest,
    ::testing::Values(
        Mode{"ExclusiveBuffered", ShareMode::kExclusive, true, DbfPageCache::kDefaultLimit},
        Mode{"ExclusiveUnbuffered", ShareMode::kExclusive, false, DbfPageCache::kDefaultLimit},
        Mode{"ExclusiveFourBlocks", ShareMode::kExclusive, true, 4 * kPerBlock* kRecordLength},
        Mode{"ExclusiveOneRecord", ShareMode::kExclusive, true, 1},
        Mode{"SharedBufferedFourBlocks", ShareMode::kShared, true, 4 * kPerBlock* kRecordLength},
        Mode{"SharedUnbuffered", ShareMode::kShared, false, DbfPageCache::kDefaultLimit}),
    [](const auto& info) { return info.param.name; });

// While write buffering is on in shared use (the table frozen) records come
// from the cache; once it is off, another opener's change is seen.
TEST(DbfCacheSharingTest, BufferingOffForgetsCachedRecords) {
  TempDir dir;
  std::string path = dir.Path("T.DBF");
  DbfFile reader;
  ASSERT_EQ(reader.Create(path, kColumns, false, ShareMode::kShared), OpenStatus::kOpened);
  std::vector<std::string> model;
  for (int i = 1; i <= 10; ++i) {
    Append(reader, model, i);
  }
  DbfFile writer;
  ASSERT_EQ(writer.Open(path, ShareMode::kShared), OpenStatus::kOpened);

  ASSERT_TRUE(reader.SetWriteBuffering(true));
  ExpectRecord(reader, 4, model[3]);
  EXPECT_GT(reader.cached_bytes(), 0u);
  ASSERT_TRUE(reader.SetWriteBuffering(false));
  EXPECT_EQ(reader.cached_bytes(), 0u);

  const std::string changed = Record(444);
  ASSERT_TRUE(writer.WriteRecord(4, {changed.data(), kRecordLength}));
  ExpectRecord(reader, 4, changed);
  ASSERT_TRUE(reader.SetWriteBuffering(true));
  ExpectRecord(reader, 4, changed);
  ASSERT_TRUE(reader.RefreshRecordCount());
  EXPECT_EQ(reader.cached_bytes(), 0u);
}

// With write buffering on, a change of a record whose block is cached
// stays in the block until Flush, which writes it; other changes go through
// the write buffer as before. Either way the file is right after Flush.
TEST(DbfCacheWriteBackTest, ChangesOfCachedRecordsReachTheFileAtFlush) {
  TempDir dir;
  std::string path = dir.Path("T.DBF");
  DbfFile table;
  ASSERT_EQ(table.Create(path, kColumns, false, ShareMode::kExclusive), OpenStatus::kOpened);
  std::vector<std::string> model;
  for (int i = 1; i <= 1000; ++i) {
    Append(table, model, i);
  }
  ASSERT_TRUE(table.Flush());
  const auto on_disk = [&](uint32_t n) {
    return xbase_test::ReadWholeFile(path).substr(
        table.header_length() + size_t{n - 1} * kRecordLength, kRecordLength);
  };
  ExpectRecord(table, 500, model[499]);  // its block is cached now
  for (uint32_t n : {500u, 501u, 2u * kPerBlock + 3}) {
    model[n - 1] = Record(static_cast<int>(n) + 7000);
    ASSERT_TRUE(table.WriteRecord(n, {model[n - 1].data(), kRecordLength}));
  }
  EXPECT_EQ(on_disk(500), Record(500));  // still only in the cache
  ExpectAll(table, model);
  ASSERT_TRUE(table.Flush());
  for (uint32_t n : {500u, 501u, 2u * kPerBlock + 3}) {
    EXPECT_EQ(on_disk(n), model[n - 1]) << n;
  }
  // An append followed at once by a change of the appended record.
  Append(table, model, 9001);
  ExpectRecord(table, 1001, model[1000]);
  model[1000] = Record(9002);
  ASSERT_TRUE(table.WriteRecord(1001, {model[1000].data(), kRecordLength}));
  ASSERT_TRUE(table.Close());
  ASSERT_EQ(table.Open(path, ShareMode::kShared), OpenStatus::kOpened);
  ExpectAll(table, model);
}

// With room for one block: a record appended (into the write buffer) and
// changed at once (in its cached block), whose block is then written out to
// make room, keeps the change when the write buffer follows.
TEST(DbfCacheWriteBackTest, AChangedAppendKeepsItsChangeWhenItsBlockMakesRoom) {
  TempDir dir;
  std::string path = dir.Path("T.DBF");
  DbfFile table;
  ASSERT_TRUE(table.SetCacheLimit(1));
  ASSERT_EQ(table.Create(path, kColumns, false, ShareMode::kExclusive), OpenStatus::kOpened);
  std::vector<std::string> model;
  for (int i = 1; i <= 2 * static_cast<int>(kPerBlock) + 10; ++i) {
    Append(table, model, i);
  }
  ASSERT_TRUE(table.Flush());
  const uint32_t last = static_cast<uint32_t>(model.size());
  ExpectRecord(table, last, model[last - 1]);  // the last block is cached
  Append(table, model, 8001);
  model[last] = Record(8002);
  ASSERT_TRUE(table.WriteRecord(last + 1, {model[last].data(), kRecordLength}));
  ExpectRecord(table, 1, model[0]);  // the only block is needed elsewhere
  ASSERT_TRUE(table.Close());
  ASSERT_EQ(table.Open(path, ShareMode::kShared), OpenStatus::kOpened);
  ExpectAll(table, model);
}

// A block that is not cached yet and was cut away behind the table's back
// is a read error, never stale or blank bytes reported as a record.
TEST(DbfCacheSharingTest, RecordsCutAwayBeforeTheirBlockIsReadAreAReadError) {
  TempDir dir;
  std::string path = dir.Path("T.DBF");
  DbfFile table;
  ASSERT_EQ(table.Create(path, kColumns, false, ShareMode::kExclusive), OpenStatus::kOpened);
  std::vector<std::string> model;
  for (int i = 1; i <= 3; ++i) {
    Append(table, model, i);
  }
  ASSERT_TRUE(table.Flush());
  const uint64_t header = table.header_length();
  std::filesystem::resize_file(path, header + kRecordLength + 5);
  std::string buffer(kRecordLength, 'x');
  EXPECT_EQ(table.ReadRecord(3, {buffer.data(), buffer.size()}), ReadStatus::kError);
  EXPECT_EQ(buffer, std::string(kRecordLength, ' '));
  ExpectRecord(table, 1, model[0]);
}

}  // namespace
}  // namespace xbase
