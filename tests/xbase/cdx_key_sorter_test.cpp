// Index builds within a bound on memory: keys sorted in runs on a temporary
// file give the same entries, and the same index file byte for byte, as a
// build in memory, and no build leaves its temporary file behind.
#include "xbase/cdx_key_sorter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cdx_test_support.h"
#include "runtime/parallel_tasks.h"
#include "support/file_bytes.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"
#include "xbase_test_util.h"

namespace {

using cdx_test::Entry;
using xbase::CdxBuildResult;
using xbase::CdxIndex;
using xbase::CdxKeySorter;
using xbase::DbfFile;
using xbase::OpenStatus;
using xbase::ShareMode;

// Feeds keys to a CdxKeySorter, directly or through whole index builds, and checks that the memory
// bound changes neither the order of the entries nor the bytes of the index file. Entries go in
// through Add, or as parts through Take from several threads; Finish must come before count and
// Read. ReadAll collects one tag's stream into a list that can be compared. FilesIn lists what is
// left in the temporary directory, including nameless files still held open, so tests can show
// that sorting leaves nothing behind after success or failure.
std::vector<Entry> ReadAll(const CdxKeySorter& sorter, size_t tag, int key_length) {
  std::vector<Entry> entries;
  auto stream = sorter.Read(tag);
  const uint8_t* key = nullptr;
  uint32_t record = 0;
  // Next returns false at the end, so the error text is checked after the loop to tell a complete
  // list from a failed read. The key bytes are copied at once, as `key` is pointed elsewhere by
  // the next call.
  while (stream->Next(&key, &record))
    entries.push_back({record, std::vector<uint8_t>(key, key + key_length)});
  EXPECT_EQ(stream->error(), "");
  return entries;
}

// Names of the files in `dir`, and of the files there this process still
// holds open (a temporary file without a name shows as "#inode (deleted)").
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // The links under /proc show resolved paths, so the directory must be resolved too or nothing
  // would match. The closing slash keeps a directory "/tmp/a" from matching files in "/tmp/ab".
  const std::string prefix = std::filesystem::canonical(dir).string() + "/";
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    // With an error code, a descriptor that has gone by the time its link is read is skipped
    // instead of throwing.
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (!error && target.starts_with(prefix))
      names.push_back("open: " + target.substr(prefix.size()));
  }
  // Directories are listed in no fixed order; sorting lets callers compare the result with a plain
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CdxKeySorterTest, EntriesReadBackInKeyThenRecordOrderWhateverTheBound) {
  struct Case {
    const char* what;
    int key_length;
    size_t memory_limit;
    size_t entries;
    int alphabet;  // distinct key bytes: few give many equal keys
    bool spills;
  };
  // Four-byte keys from two byte values give just 16 different keys for 5000 entries, so most of
  // that order rests on the record numbers. A bound of 1 is smaller than any entry and forces
  // spilling. By key bytes alone, 6000 has room for 25 keys of 240 bytes.
  const Case cases[] = {
      {"short keys in memory", 4, CdxKeySorter::kDefaultMemoryLimit, 5000, 256, false},
      {"short keys with many equal, spilled", 4, 1, 5000, 2, true},
      {"keys of eight bytes, spilled", 8, 1, 20000, 256, true},
      {"long keys, spilled", 100, 1, 3000, 3, true},
      {"longest keys, bound of a few entries", 240, 6000, 2000, 4, true},
      {"no entries", 10, 1, 0, 256, false},
  };
  xbase_test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 random(11);
    // Two tags fed alternately, the second with half the entries.
    auto sorter = std::make_unique<CdxKeySorter>(std::vector<int>{c.key_length, 3}, dir.path(),
                                                 c.memory_limit);
    std::vector<Entry> expected[2];
    for (size_t i = 0; i < c.entries; ++i) {
      // Even values of i feed both tags and odd ones feed tag 0 alone: 5000 entries give tag 0 all
      // 5000 and tag 1 2500. The tags differ in key length as well, so a mix-up between them would
      // show.
      for (size_t t = 0; t < (i % 2 == 0 ? 2u : 1u); ++t) {
        Entry e;
        e.record = static_cast<uint32_t>(random());  // any order, above 2^24 too
        e.key.resize(t == 0 ? c.key_length : 3);
        for (auto& b : e.key)
          b = static_cast<uint8_t>(random() % c.alphabet);
        ASSERT_TRUE(sorter->Add(t, e.key.data(), e.record)) << sorter->error();
        expected[t].push_back(std::move(e));
      }
    }
    ASSERT_TRUE(sorter->Finish()) << sorter->error();
    for (size_t t = 0; t < 2; ++t) {
      std::sort(expected[t].begin(), expected[t].end());
      EXPECT_EQ(sorter->count(t), expected[t].size());
      EXPECT_EQ(ReadAll(*sorter, t, t == 0 ? c.key_length : 3), expected[t]);
    }
    // Just tag 0 is tested for spilling. Tag 1 has fewer and mostly shorter entries, so its number
    // of runs is not asserted.
    EXPECT_EQ(sorter->runs(0) > 1, c.spills) << sorter->runs(0) << " runs";
    // A second reading gives the same (a unique tag is read once to check).
    EXPECT_EQ(ReadAll(*sorter, 0, c.key_length), expected[0]);
    // While the sorter lives its file is open but has no name; then it is gone.
    for (const std::string& name : FilesIn(dir.path()))
      EXPECT_TRUE(name.starts_with("open: ")) << name;
    // The directory is shared by all cases, so an empty list here also shows that no earlier case
    // left a file.
    sorter.reset();
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{});
  }
}

// Two sorters with the same bound get the same entries, one by single Adds and the other in parts
// built and handed over by parallel tasks. Parts may arrive in any order, so equal lists show that
// the order of arrival does not reach the result.
TEST(CdxKeySorterTest, PartsTakenFromSeveralThreadsReadBackAsEntriesAddedOneByOne) {
  struct Case {
    const char* what;
    size_t memory_limit;
    bool in_order;  // each part's entries come in key order (a table in key order)
    bool spills;
  };
  const Case cases[] = {
      {"parts kept in memory", CdxKeySorter::kDefaultMemoryLimit, false, false},
      {"parts in order, kept in memory", CdxKeySorter::kDefaultMemoryLimit, true, false},
      {"parts kept and written out", 256 * 1024, false, true},
      {"parts in order, every one written out", 1, true, true},
  };
  constexpr size_t kRecords = 100000;
  xbase_test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Tag 0 lists every record, tag 1 every third; keys with many equal.
    const std::vector<int> key_lengths{12, 3};
    std::mt19937 random(3);
    std::vector<std::vector<uint8_t>> keys(kRecords);
    for (auto& key : keys) {
      key.resize(12);
      for (auto& b : key)
        b = static_cast<uint8_t>('A' + random() % 3);
    }
    // Sorting the keys before they are given record numbers makes tag 0's keys rise with the
    // record number. Tag 1 uses the last three bytes, which still jump about.
    if (c.in_order)
      std::sort(keys.begin(), keys.end());
    // Record numbers start at 1 and the vector at 0. Tag 1 takes bytes 9 to 11 of the same key,
    // which allows 27 different values. The pointers stay good because `keys` is not changed once
    // the sorters are being fed.
    const auto key_of = [&](size_t tag, uint32_t record) {
      return tag == 0 ? keys[record - 1].data() : keys[record - 1].data() + 9;
    };
    const auto listed = [](size_t tag, uint32_t record) { return tag == 0 || record % 3 == 0; };

    CdxKeySorter one_by_one(key_lengths, dir.path(), c.memory_limit);
    CdxKeySorter in_parts(key_lengths, dir.path(), c.memory_limit);
    for (uint32_t record = 1; record <= kRecords; ++record) {
      for (size_t t = 0; t < 2; ++t) {
        if (listed(t, record)) {
          ASSERT_TRUE(one_by_one.Add(t, key_of(t, record), record)) << one_by_one.error();
        }
      }
    }
    ASSERT_TRUE(one_by_one.Finish());
    const uint32_t per_part = in_parts.part_records();
    // Fewer than 25000 records a part means at least five parts for 100000 records.
    ASSERT_LT(per_part, kRecords / 4);  // several parts, on several threads
    std::vector<std::function<void()>> tasks;
    // Several tasks may report a failure at the same time, hence the atomic. The tasks only set
    // it, and the assertion waits until they have run, since an ASSERT inside a task would merely
    // leave that task.
    std::atomic<bool> taken{true};
    for (uint32_t first = 1; first <= kRecords; first += per_part) {
      // `first` is captured by value because the loop has moved on by the time a task runs. The
      // rest is captured by reference and has to outlive the tasks.
      tasks.push_back([&, first] {
        // The last part may be short. With 3000 records a part, the one starting at 99001 would
        // end at 102000 and is cut to 100000, leaving 1000 records.
        const uint32_t last = std::min<uint32_t>(first + per_part - 1, kRecords);
        auto part = in_parts.NewPart(last - first + 1);
        for (uint32_t record = first; record <= last; ++record) {
          for (size_t t = 0; t < 2; ++t) {
            if (listed(t, record))
              part->Add(t, key_of(t, record), record);
          }
        }
        if (!in_parts.Take(std::move(part)))
          taken = false;
      });
    }
    RunTasks(tasks);
    ASSERT_TRUE(taken) << in_parts.error();
    ASSERT_TRUE(in_parts.Finish());
    EXPECT_EQ(in_parts.total_runs() > 0, c.spills) << in_parts.total_runs() << " runs";
    for (size_t t = 0; t < 2; ++t) {
      const std::vector<Entry> expected = ReadAll(one_by_one, t, key_lengths[t]);
      // The list from the first sorter is checked on its own before it serves as the measure: tag
      // 1 must have 100000 / 3 = 33333 entries, and both tags must be in order.
      EXPECT_EQ(expected.size(), t == 0 ? kRecords : kRecords / 3);
      EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end()));
      EXPECT_EQ(in_parts.count(t), expected.size());
      EXPECT_EQ(ReadAll(in_parts, t, key_lengths[t]), expected);
    }
  }
}

// Supplies a table of random people and an index path for whole builds. MakeTable must run first,
// as Build and the tests read data_, which it leaves open for exclusive use.
class CdxSortedBuildTest : public ::testing::Test {
 protected:
  void MakeTable(size_t count) {
    data_path_ = dir_.Path("BIG.dbf");
    DbfFile data;
    ASSERT_EQ(data.Create(data_path_, cdx_test::ReferenceColumns(), true), OpenStatus::kOpened);
    std::mt19937 random(5);
    std::vector<char> record(data.record_length());
    for (size_t i = 0; i < count; ++i) {
      data.BlankRecord(record);
      cdx_test::PutPerson(data.columns(), cdx_test::RandomPerson(random), &record);
      DbfFile::SetDeleted(record, random() % 10 == 0);
      ASSERT_TRUE(data.AppendRecord(record));
    }
    // The table is written through a local DbfFile, which has to be closed before data_ can open
    // the same file for exclusive use.
    ASSERT_TRUE(data.Close());
    ASSERT_EQ(data_.Open(data_path_, ShareMode::kExclusive), OpenStatus::kOpened);
    index_path_ = CdxIndex::ProductionIndexPath(data_path_);
  }

  // Adds to the reference tags a descending one without a filter and one whose key joins two
  // columns under a numeric filter, so that builds also cover reversed order, computed keys and
  // records left out by value.
  static std::vector<xbase::CdxTagSpec> Specs() {
    auto specs = cdx_test::ReferenceSpecs(false);
    specs.push_back({"NAMEDOWN", "UPPER(NAME)", "", false, true});
    specs.push_back({"CODEQTY", "CODE+STR(QTY,12,3)", "AMOUNT > 0", false, false});
    return specs;
  }

  // The index file built with `memory_limit`; the index is left closed.
  std::string Build(size_t memory_limit, size_t* runs) {
    // Any index already at index_path_ is replaced, so Build can be called repeatedly. The file is
    // read after Close so that its final bytes are compared. The checks are EXPECTs because an
    // ASSERT cannot be used in a function that returns a value.
    CdxIndex index;
    index.SetSortMemoryLimit(memory_limit);
    EXPECT_EQ(index.Create(index_path_, ShareMode::kExclusive, data_, Specs()),
              CdxBuildResult::kDone)
        << index.error_text();
    *runs = index.last_sort_runs();
    EXPECT_TRUE(index.Close());
    return zeb_test::ReadWholeFile(index_path_);
  }

  xbase_test::TempDir dir_;
  std::string data_path_;
  std::string index_path_;
  DbfFile data_;
};

TEST_F(CdxSortedBuildTest, IndexBuiltFromManyRunsIsTheFileBuiltInMemory) {
  MakeTable(30000);
  size_t runs = 0;
  const std::string in_memory = Build(CdxKeySorter::kDefaultMemoryLimit, &runs);
  EXPECT_EQ(runs, 0u);
  const std::string spilled = Build(64 * 1024, &runs);
  EXPECT_GT(runs, 50u);
  EXPECT_EQ(spilled.size(), in_memory.size());
  // Compared inside EXPECT_TRUE so that a difference prints one short message and not two whole
  // binary files.
  EXPECT_TRUE(spilled == in_memory) << "the index files differ";
  // Re-indexing within a tiny bound writes the same file again.
  CdxIndex index;
  ASSERT_EQ(index.Open(index_path_, ShareMode::kExclusive, data_.columns()), OpenStatus::kOpened);
  // The bound belongs to the index object and is not taken from the file, so it is set again after
  // opening. A bound of 1 gives far more runs than 64 KiB did, yet must lead to the same bytes.
  index.SetSortMemoryLimit(1);
  ASSERT_EQ(index.Reindex(data_), CdxBuildResult::kDone) << index.error_text();
  EXPECT_GT(index.last_sort_runs(), 1000u);
  ASSERT_TRUE(index.Close());
  EXPECT_TRUE(zeb_test::ReadWholeFile(index_path_) == in_memory) << "the index files differ";
  // The index is closed and so has no "open:" entry, while data_ still holds the table. Any other
  // name would be a leftover of sorting.
  EXPECT_EQ(FilesIn(dir_.path()),
            (std::vector<std::string>{"BIG.cdx", "BIG.dbf", "open: BIG.dbf"}));
}

// The build reads the records in stretches side by side: whatever the
// stretches, every tag holds what the records give it (filters, deleted
// records, a descending tag), in order, and the file is the same.
TEST_F(CdxSortedBuildTest, TagsBuiltFromStretchesOfRecordsHoldWhatTheRecordsGive) {
  constexpr size_t kRecords = 30000;
  MakeTable(kRecords);
  struct Case {
    const char* what;
    size_t memory_limit;
  };
  const Case cases[] = {
      {"stretches kept in memory", CdxKeySorter::kDefaultMemoryLimit},
      {"stretches kept and written out", 512 * 1024},
      {"every stretch written out", 1},
  };
  std::string first_file;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> key_lengths;
    {
      CdxIndex index;
      index.SetSortMemoryLimit(c.memory_limit);
      ASSERT_EQ(index.Create(index_path_, ShareMode::kExclusive, data_, Specs()),
                CdxBuildResult::kDone)
          << index.error_text();
      for (const auto& tag : index.tags()) {
        key_lengths.push_back(tag->key_length());
        const std::vector<Entry> expected = cdx_test::EntriesFromData(data_, *tag);
        // An empty list would match an empty tag and prove nothing, so each tag must have at least
        // one entry.
        ASSERT_FALSE(expected.empty()) << tag->name();
        // Descending tags are walked backward, which puts their entries in the ascending order of
        // `expected`.
        EXPECT_EQ(cdx_test::Walk(tag.get(), tag->descending()), expected) << tag->name();
      }
      ASSERT_TRUE(index.Close());
    }
    // Made just to ask how many records a part holds for these key lengths and this bound. Fewer
    // than 7500 means at least five stretches for the 30000 records.
    CdxKeySorter sorter(key_lengths, dir_.path(), c.memory_limit);
    EXPECT_LT(sorter.part_records(), kRecords / 4);
    const std::string file = zeb_test::ReadWholeFile(index_path_);
    // The first case sets the measure, so the comparison starts to count with the second case.
    if (first_file.empty())
      first_file = file;
    EXPECT_TRUE(file == first_file) << "the index files differ";
  }
}

TEST_F(CdxSortedBuildTest, FailedReadNamesTheFirstRecordThatCannotBeRead) {
  constexpr uint32_t kRecords = 20000;
  MakeTable(kRecords);
  const uint64_t header = data_.header_length();
  const uint64_t length = data_.record_length();
  struct Case {
    const char* what;
    uint64_t bytes;  // of the data file left
    uint32_t first_missing;
  };
  // With 12345 whole records and half of another left, record 12346 is the first that cannot be
  // read; with 777 whole ones it is 778. The third case makes the file longer again after the
  // second cut it. The added bytes are zeros, so records from 778 on can be read once more and
  // only the last is missing.
  const Case cases[] = {
      {"cut in the middle of a record", header + 12345 * length + length / 2, 12346},
      {"cut between records", header + 777 * length, 778},
      {"only the last record missing", header + (kRecords - 1) * length, kRecords},
      {"no record left", header, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the end of the file changes: its header still claims 20000 records, and data_ stays
    // open throughout.
    std::filesystem::resize_file(data_path_, c.bytes);
    CdxIndex index;
    index.SetSortMemoryLimit(64 * 1024);
    EXPECT_EQ(index.Create(index_path_, ShareMode::kExclusive, data_, Specs()),
              CdxBuildResult::kError);
    // Stretches are read side by side and a later one may fail sooner, yet the message must name
    // the lowest record. The colon ends the number, so that 778 would not pass for 7781.
    EXPECT_TRUE(index.error_text().starts_with("cannot read record " +
                                               std::to_string(c.first_missing) + ":"))
        << index.error_text();
    EXPECT_FALSE(std::filesystem::exists(index_path_));
  }
}

TEST_F(CdxSortedBuildTest, BuildThatFailsAfterSpillingLeavesNoFileBehind) {
  struct Case {
    const char* what;
    bool unique_code;  // UCODE unique over repeated codes: refused
    bool cut_data;     // the data file loses its second half under the build
    CdxBuildResult result;
  };
  // The order matters: the cut is not undone, so the case that needs the whole table comes first.
  const Case cases[] = {
      {"a unique tag over repeated keys", true, false, CdxBuildResult::kDuplicate},
      {"the data file cut short", false, true, CdxBuildResult::kError},
  };
  MakeTable(20000);
  const std::vector<std::string> before = FilesIn(dir_.path());
  ASSERT_EQ(before, (std::vector<std::string>{"BIG.dbf", "open: BIG.dbf"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.cut_data) {
      std::filesystem::resize_file(data_path_, std::filesystem::file_size(data_path_) / 2);
    }
    CdxIndex index;
    index.SetSortMemoryLimit(64 * 1024);
    EXPECT_EQ(index.Create(index_path_, ShareMode::kExclusive, data_,
                           cdx_test::ReferenceSpecs(c.unique_code)),
              c.result);
    // The number of runs can still be asked after a failed build. It shows that a temporary file
    // had been in use, without which the check for leftovers would prove little.
    EXPECT_GT(index.last_sort_runs(), 10u);  // it failed after writing runs
    EXPECT_FALSE(index.is_open());
    // `index` is still alive here, so the temporary file must have gone when the build failed and
    // not wait for the index to be destroyed.
    EXPECT_EQ(FilesIn(dir_.path()), before);
  }
}

}  // namespace
