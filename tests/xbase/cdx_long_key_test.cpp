// Long keys and byte-safe page changes: for keys of 4, 30, 150 and 240
// bytes, in indexes this layer built and in the generated long-key tables
// (whose leaves let a key reuse the previous key's trailing blanks, as
// FoxPro writes them), 20,000 random appends, deletions, recalls and key
// changes leave every tag equal to the keys recomputed from the data file,
// the trees shallow, and the files readable by the Perl XBase module and
// python3-dbfread. A change whose page cannot be written leaves the tag and
// the file exactly as they were.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "cdx_test_support.h"
#include "support/file_bytes.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"
#include "xbase_test_util.h"

namespace {

using cdx_test::Entry;
using xbase::CdxBuildResult;
using xbase::CdxChangeResult;
using xbase::CdxIndex;
using xbase::CdxTag;
using xbase::CdxTagSpec;
using xbase::DbfFile;
using xbase::OpenStatus;
using xbase::ShareMode;

using Key = std::vector<uint8_t>;

// Keys that share stems and hold blanks inside and at the end, like the
// generated tables' (make_long_key_tables.py).
template <typename Random>
std::string RandomKey(Random& random, int length) {
  static const char* const stems[] = {"A", "AB", "ABC", "Z", "\x8f\x90"};
  std::string key = stems[random() % 5];
  key.append(random() % std::max(1, length / 2), ' ');
  switch (random() % 4) {
    case 0:
      break;
    case 1:
      key += "X";
      break;
    case 2:
      key += "Y" + std::to_string(random() % 1000);
      break;
    default:
      for (unsigned i = 1 + random() % std::max(1, length / 4); i > 0; --i)
        key += "QQ";
  }
  key.resize(length, ' ');
  return key;
}

std::vector<CdxTagSpec> LongKeySpecs(int length) {
  const std::string live = ".NOT.DELETED()";
  return {{"IDELETED", "\"D\"", "DELETED()", false, false},
          {"KEY", "K", live, false, false},
          {"KEYN", length <= 232 ? "K+STR(N,8)" : "SUBSTR(K,1,232)+STR(N,8)", live, false, false}};
}

// The Perl module rebuilds a key's shared bytes from the previous key with
// its trailing blanks read as zero bytes; those are blanks.
std::vector<Entry> PerlWalkOfCharacterTag(const std::string& path, const CdxTag& tag) {
  std::vector<Entry> entries = cdx_test::PerlWalk(path, tag);
  for (Entry& e : entries)
    std::replace(e.key.begin(), e.key.end(), uint8_t{0}, uint8_t{' '});
  return cdx_test::WithoutTrailingFill(std::move(entries), ' ');
}

struct Case {
  int length;
  bool generated;  // the generated reference table, else one this layer built
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.generated ? "Generated" : "Ours") +
         std::to_string(info.param.length);
}

class LongKeyTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const Case c = GetParam();
    const std::string table = "LONG" + std::to_string(c.length);
    if (c.generated) {
      data_path_ = cdx_test::CopyReferenceTable(table, dir_);
      ASSERT_EQ(data_.Open(data_path_, ShareMode::kExclusive), OpenStatus::kOpened);
    } else {
      data_path_ = dir_.path() + "/" + table + ".dbf";
      ASSERT_EQ(
          data_.Create(data_path_,
                       {{"K", 'C', static_cast<uint16_t>(c.length), 0}, {"N", 'N', 8, 0}}, true),
          OpenStatus::kOpened);
      for (int i = 0; i < 600; ++i) {
        std::vector<char> record(data_.record_length());
        Fill(&record);
        if (random_() % 16 == 0)
          DbfFile::SetDeleted(record, true);
        ASSERT_TRUE(data_.AppendRecord(record));
      }
    }
    index_path_ = CdxIndex::ProductionIndexPath(data_path_);
    if (c.generated) {
      ASSERT_EQ(index_.Open(index_path_, ShareMode::kExclusive, data_.columns()),
                OpenStatus::kOpened)
          << index_.error_text();
    } else {
      ASSERT_EQ(index_.Create(index_path_, ShareMode::kExclusive, data_, LongKeySpecs(c.length)),
                CdxBuildResult::kDone)
          << index_.error_text();
    }
  }

  void Fill(std::vector<char>* record) {
    data_.BlankRecord(*record);
    const std::string key = RandomKey(random_, GetParam().length);
    std::copy(key.begin(), key.end(), record->begin() + 1);
    const std::string number = std::to_string(random_() % 100000);
    std::copy(number.begin(), number.end(),
              record->begin() + 1 + GetParam().length + 8 - static_cast<long>(number.size()));
  }

  void ApplyToTags(uint32_t n, const std::vector<char>* before, const std::vector<char>& after) {
    for (const auto& tag : index_.tags()) {
      Key old_key(tag->key_length());
      Key new_key(tag->key_length());
      const bool had = before != nullptr &&
                       tag->KeyOf(reinterpret_cast<const uint8_t*>(before->data()), old_key.data());
      const bool has = tag->KeyOf(reinterpret_cast<const uint8_t*>(after.data()), new_key.data());
      if (had && has && old_key == new_key)
        continue;
      if (had) {
        ASSERT_EQ(tag->Remove(old_key.data(), n), CdxChangeResult::kDone) << tag->error();
      }
      if (has) {
        ASSERT_EQ(tag->Add(new_key.data(), n), CdxChangeResult::kDone) << tag->error();
      }
    }
  }

  void RandomChange() {
    std::vector<char> before(data_.record_length());
    std::vector<char> after(data_.record_length());
    const uint32_t count = data_.record_count();
    const unsigned kind = random_() % 100;
    if (kind < 25 || count == 0) {
      Fill(&after);
      ASSERT_NO_FATAL_FAILURE(ApplyToTags(count + 1, nullptr, after));
      ASSERT_TRUE(data_.AppendRecord(after));
      return;
    }
    const uint32_t n = 1 + random_() % count;
    ASSERT_EQ(data_.ReadRecord(n, before), xbase::ReadStatus::kOk);
    after = before;
    if (kind < 50) {
      DbfFile::SetDeleted(after, !DbfFile::IsDeleted(before));
    } else {
      const bool deleted = DbfFile::IsDeleted(before);
      Fill(&after);
      DbfFile::SetDeleted(after, deleted);
    }
    ASSERT_NO_FATAL_FAILURE(ApplyToTags(n, &before, after));
    ASSERT_TRUE(data_.WriteRecord(n, after));
  }

  void ExpectTagsMatchData(CdxIndex& index) {
    for (const auto& tag : index.tags()) {
      SCOPED_TRACE(tag->name());
      EXPECT_EQ(cdx_test::Walk(tag.get()), cdx_test::EntriesFromData(data_, *tag));
    }
  }

  void ExpectPerlAgrees(CdxIndex& index) {
    for (const auto& tag : index.tags()) {
      SCOPED_TRACE(tag->name());
      EXPECT_EQ(PerlWalkOfCharacterTag(index_path_, *tag),
                cdx_test::WithoutTrailingFill(cdx_test::Walk(tag.get()), ' '));
    }
  }

  // A tree no taller than one and a half times the height of a B-tree
  // whose interior pages are half full (at least two children each), plus
  // the root and the leaves.
  void ExpectShallow(CdxIndex& index) {
    for (const auto& tag : index.tags()) {
      SCOPED_TRACE(tag->name());
      size_t levels = 0;
      ASSERT_TRUE(tag->Height(&levels)) << tag->error();
      const double entries = std::max<double>(2, cdx_test::Walk(tag.get()).size());
      const double fanout = std::max<double>(
          2, static_cast<double>(xbase::CdxInteriorCapacity(tag->key_length())) / 2);
      const double bound = 2 + std::ceil(1.5 * std::log(entries) / std::log(fanout));
      EXPECT_LE(static_cast<double>(levels), bound) << entries << " entries";
      max_levels_ = std::max(max_levels_, levels);
    }
  }

  xbase_test::TempDir dir_;
  std::string data_path_;
  std::string index_path_;
  DbfFile data_;
  CdxIndex index_;
  std::mt19937 random_{20261224u + static_cast<unsigned>(GetParam().length)};
  size_t max_levels_ = 0;
};

TEST_P(LongKeyTest, TwentyThousandChangesKeepEveryTagRightAndTheTreesShallow) {
  // As written, the tags hold the data file's keys, as the Perl module reads them too.
  ASSERT_NO_FATAL_FAILURE(ExpectTagsMatchData(index_));
  ExpectPerlAgrees(index_);
  for (int batch = 0; batch < 4; ++batch) {
    for (int i = 0; i < 5000; ++i)
      ASSERT_NO_FATAL_FAILURE(RandomChange());
    SCOPED_TRACE("after batch " + std::to_string(batch));
    ASSERT_NO_FATAL_FAILURE(ExpectTagsMatchData(index_));
    ASSERT_NO_FATAL_FAILURE(ExpectShallow(index_));
    ASSERT_TRUE(index_.Flush()) << index_.error_text();
  }
  ASSERT_TRUE(index_.Close()) << index_.error_text();
  ASSERT_TRUE(data_.Flush());
  RecordProperty("max_levels", static_cast<int>(max_levels_));

  CdxIndex reopened;
  ASSERT_EQ(reopened.Open(index_path_, ShareMode::kShared, data_.columns()), OpenStatus::kOpened)
      << reopened.error_text();
  ExpectTagsMatchData(reopened);
  ExpectPerlAgrees(reopened);

  // python3-dbfread reads the data file: every record, live and deleted.
  const xbase_test::CommandResult dump = xbase_test::RunCommand(
      {"/usr/bin/python3", xbase_test::ScriptPath("dbf_dump.py"), "raw", data_path_});
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  size_t live = 0;
  size_t deleted = 0;
  for (const std::string& line : xbase_test::SplitLines(dump.out)) {
    live += line.rfind("L\t", 0) == 0;
    deleted += line.rfind("D\t", 0) == 0;
  }
  EXPECT_EQ(live, cdx_test::Walk(reopened.FindTag("KEY")).size());
  EXPECT_EQ(deleted, cdx_test::Walk(reopened.FindTag("IDELETED")).size());
  EXPECT_EQ(live + deleted, data_.record_count());
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, LongKeyTest,
                         ::testing::Values(Case{4, false}, Case{30, false}, Case{150, false},
                                           Case{240, false}, Case{4, true}, Case{30, true},
                                           Case{150, true}, Case{240, true}),
                         CaseName);

// Limits the size of every file this process writes, for one scope: a
// write past the limit fails (EFBIG) as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

// Insertions into a tag of 240-byte keys, where a split needs one, two or
// more new pages, each with the file allowed to grow by 0, 1 or 2 pages
// only: an insertion that needs more fails and leaves the tag and the file
// byte for byte as they were; allowed to grow, the same insertion is made.
TEST(SplitWriteFailure, LeavesTheTagExactlyAsItWas) {
  xbase_test::TempDir dir;
  const std::string data_path = dir.path() + "/SPLIT.dbf";
  DbfFile data;
  ASSERT_EQ(data.Create(data_path, {{"K", 'C', 240, 0}, {"N", 'N', 8, 0}}, true),
            OpenStatus::kOpened);
  CdxIndex index;
  const std::string index_path = CdxIndex::ProductionIndexPath(data_path);
  ASSERT_EQ(index.Create(index_path, ShareMode::kExclusive, data, {{"KEY", "K", "", false, false}}),
            CdxBuildResult::kDone);
  CdxTag* tag = index.FindTag("KEY");
  ASSERT_NE(tag, nullptr);
  std::mt19937 random(5);
  int refused[3] = {0, 0, 0};
  std::vector<Entry> expected;
  for (uint32_t n = 1; n <= 300; ++n) {
    Key key(240, ' ');
    for (auto& b : key)
      b = static_cast<uint8_t>('A' + random() % 26);  // nothing to compress: 2 keys a leaf
    for (int pages = 0; pages < 3; ++pages) {
      ASSERT_TRUE(index.Flush()) << index.error_text();
      const std::string file_before = zeb_test::ReadWholeFile(index_path);
      CdxChangeResult result;
      {
        FileSizeLimit limit(file_before.size() + pages * xbase::kCdxPageSize);
        result = tag->Add(key.data(), n);
      }
      if (result == CdxChangeResult::kDone) {
        expected.push_back({n, key});
        break;
      }
      ASSERT_EQ(result, CdxChangeResult::kError);
      ++refused[pages];
      EXPECT_EQ(cdx_test::Walk(tag), expected) << "after a refused insertion of record " << n;
      ASSERT_TRUE(index.Flush()) << index.error_text();
      ASSERT_EQ(zeb_test::ReadWholeFile(index_path), file_before);
    }
    std::sort(expected.begin(), expected.end());
  }
  ASSERT_EQ(tag->Add(expected.front().key.data(), 999), CdxChangeResult::kDone);
  // Every insertion that split a page was refused while the file could not
  // grow; splits reaching the interior levels were refused with one page.
  EXPECT_GT(refused[0], 50);
  EXPECT_GT(refused[1], 10);
  expected.push_back({999, expected.front().key});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(cdx_test::Walk(tag), expected);
  ASSERT_TRUE(index.Close());
  CdxIndex reopened;
  ASSERT_EQ(reopened.Open(index_path, ShareMode::kShared, data.columns()), OpenStatus::kOpened)
      << reopened.error_text();
  EXPECT_EQ(cdx_test::Walk(reopened.FindTag("KEY")), expected);
}

}  // namespace
