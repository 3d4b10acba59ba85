// Reading indexes written by an independent xBase engine: every tag of the
// four reference tables walks, in both directions, exactly as its key
// listing says, and seeks land where the listing says.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cdx_test_support.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"
#include "xbase_test_util.h"

namespace {

using cdx_test::Entry;

// One parameter of the suite. SetUp uses the pair to pick the table to copy, the tag to find and
// the listing to compare with.
struct ReferenceCase {
  std::string table;
  std::string tag;
};

// Pairs each table with each tag. This runs while gtest registers the tests, before any SetUp.
std::vector<ReferenceCase> AllCases() {
  std::vector<ReferenceCase> cases;
  for (const auto& table : cdx_test::ReferenceTables()) {
    for (const auto& tag : cdx_test::ReferenceTags())
      cases.push_back({table, tag});
  }
  return cases;
}

class ReferenceTagTest : public ::testing::TestWithParam<ReferenceCase> {
 protected:
  // The table opens first because opening the index needs its columns. A failed ASSERT here makes
  // gtest skip the test body, so the tests use tag_ without checking it for null.
  void SetUp() override {
    const std::string data_path = cdx_test::CopyReferenceTable(GetParam().table, dir_);
    ASSERT_EQ(data_.Open(data_path, xbase::ShareMode::kShared, true), xbase::OpenStatus::kOpened);
    const std::string index_path = xbase::CdxIndex::ProductionIndexPath(data_path);
    ASSERT_EQ(index_.Open(index_path, xbase::ShareMode::kShared, data_.columns()),
              xbase::OpenStatus::kOpened)
        << index_.error_text();
    tag_ = index_.FindTag(GetParam().tag);
    ASSERT_NE(tag_, nullptr);
    listing_ = cdx_test::ReadListing(GetParam().table, GetParam().tag);
  }

  // The first listed entry at or after `key` (compared over `length` bytes).
  const Entry* FirstListedAtOrAfter(const std::vector<uint8_t>& key, size_t length) const {
    // A linear scan that relies on the listing being in ascending byte order. An empty listing, or
    // a key above all entries, gives nullptr.
    for (const Entry& e : listing_) {
      if (std::memcmp(e.key.data(), key.data(), length) >= 0)
        return &e;
    }
    return nullptr;
  }

  // Seeks and checks against the listing. kAfter covers two outcomes: resting on the next higher
  // entry, or running off the end with eof and record -1. The key must hold at least `length`
  // bytes.
  void ExpectSeek(const std::vector<uint8_t>& key, size_t length) {
    SCOPED_TRACE(::testing::PrintToString(Entry{0, key}) + " over " + std::to_string(length));
    const Entry* expected = FirstListedAtOrAfter(key, length);
    const xbase::CdxSeekResult result = tag_->Seek(key.data(), static_cast<int>(length));
    if (expected == nullptr) {
      EXPECT_EQ(result, xbase::CdxSeekResult::kAfter);
      EXPECT_TRUE(tag_->eof());
      EXPECT_EQ(tag_->current_record(), -1);
      return;
    }
    // Only the first `length` bytes decide: seeking "AB" over 2 bytes counts an entry starting
    // "ABC" as found.
    const bool equal = std::memcmp(expected->key.data(), key.data(), length) == 0;
    EXPECT_EQ(result, equal ? xbase::CdxSeekResult::kFound : xbase::CdxSeekResult::kAfter);
    EXPECT_EQ(tag_->current_record(), expected->record);
  }

  // Declared first, so it is destroyed after the objects that open files inside it.
  xbase_test::TempDir dir_;
  xbase::DbfFile data_;
  xbase::CdxIndex index_;
  // Obtained from index_ and not deleted here.
  xbase::CdxTag* tag_ = nullptr;
  std::vector<Entry> listing_;
};

TEST_P(ReferenceTagTest, WalksTopToBottomAsListed) {
  EXPECT_EQ(cdx_test::Walk(tag_), listing_);
}

TEST_P(ReferenceTagTest, WalksBottomToTopInReverse) {
  // Entries are reversed whole, so records sharing a key must also come back in reverse order.
  std::vector<Entry> reversed(listing_.rbegin(), listing_.rend());
  EXPECT_EQ(cdx_test::Walk(tag_, true), reversed);
}

TEST_P(ReferenceTagTest, SeeksFindEveryListedKey) {
  for (const Entry& e : listing_) {
    ASSERT_EQ(tag_->Seek(e.key.data(), tag_->key_length()), xbase::CdxSeekResult::kFound)
        << cdx_test::Entry(e);
    // Seek takes no record number, so equal keys all land on the first of their run: if records 3
    // and 8 share a key, both passes expect 3. The lookup cannot return null, since e itself
    // matches.
    ASSERT_EQ(tag_->current_record(), FirstListedAtOrAfter(e.key, e.key.size())->record);
    ASSERT_EQ(std::memcmp(tag_->current_key(), e.key.data(), e.key.size()), 0);
  }
}

TEST_P(ReferenceTagTest, SeeksForAbsentKeysLandAsListed) {
  const size_t length = tag_->key_length();
  ExpectSeek(std::vector<uint8_t>(length, 0x00), length);  // before all
  ExpectSeek(std::vector<uint8_t>(length, 0xFF), length);  // after all
  // Between two neighbouring distinct keys: the lower one plus one in its
  // last byte, whenever that stays below the upper one.
  size_t between = 0;
  // Counts runs of equal keys. The first run has no predecessor in the loop, so it is counted
  // here.
  size_t distinct = listing_.empty() ? 0 : 1;
  for (size_t i = 1; i < listing_.size(); ++i) {
    std::vector<uint8_t> key = listing_[i - 1].key;
    if (key == listing_[i].key)
      continue;
    ++distinct;
    // Adding one to 0xFF would wrap to 0x00 and give a key below the lower neighbour.
    if (key.back() == 0xFF)
      continue;
    ++key.back();
    // With last bytes 0x41 and 0x42 the raised key equals the upper one and is not absent; with
    // 0x41 and 0x43, 0x42 lies between and must land on the upper entry.
    if (key >= listing_[i].key)
      continue;
    ExpectSeek(key, length);
    ++between;
  }
  // Keeps the test from passing without having tried a fair number of gaps.
  if (distinct > 100) {
    EXPECT_GT(between, 10u);
  }
}

// Partial keys compare their first bytes only; on numeric and date tags
// too, where the bytes are the encoded values.
TEST_P(ReferenceTagTest, PartialKeySeeksFindTheFirstKeyWithThatStart) {
  for (size_t i = 0; i < listing_.size(); i += 7) {
    // For a one-byte key only length 1 survives the check below: 3 is too long and size - 1 is 0.
    for (size_t length : {size_t{1}, size_t{3}, listing_[i].key.size() - 1}) {
      if (length == 0 || length > listing_[i].key.size())
        continue;
      ExpectSeek(listing_[i].key, length);
    }
  }
}

TEST_P(ReferenceTagTest, GoPlacesOnTheEntryOrTheOneAfter) {
  for (size_t i = 0; i < listing_.size(); i += 5) {
    const Entry& e = listing_[i];
    // Unlike Seek, Go also takes the record number, so it must reach this very entry even among
    // duplicates.
    ASSERT_EQ(tag_->Go(e.key.data(), e.record), xbase::CdxSeekResult::kFound);
    ASSERT_EQ(tag_->current_record(), e.record);
    // A record number just below: lands on this entry or an earlier one of
    // the same key, never beyond it.
    const xbase::CdxSeekResult below = tag_->Go(e.key.data(), e.record - 1);
    // Whether the result is kFound or kAfter depends on the record before having the same key, so
    // only an error is ruled out.
    ASSERT_NE(below, xbase::CdxSeekResult::kError);
    ASSERT_EQ(std::memcmp(tag_->current_key(), e.key.data(), e.key.size()), 0);
  }
}

TEST_P(ReferenceTagTest, PositionRunsFromZeroToOneInOrder) {
  if (listing_.empty()) {
    // On an empty tag Top still succeeds, and leaves the tag at eof.
    EXPECT_TRUE(tag_->Top());
    EXPECT_TRUE(tag_->eof());
    return;
  }
  double previous = -1.0;
  ASSERT_TRUE(tag_->Top());
  double first = 0;
  ASSERT_TRUE(tag_->Position(&first));
  EXPECT_EQ(first, 0.0);
  for (size_t i = 0; i < listing_.size(); ++i) {
    double fraction = 0;
    // Read before the Skip, so `previous` ends as the last entry's fraction. The final Skip has
    // nowhere to go but must still return true.
    ASSERT_TRUE(tag_->Position(&fraction));
    EXPECT_GE(fraction, previous - 1e-12);  // equal at leaf boundaries, up to rounding
    previous = fraction;
    int64_t moved = 0;
    ASSERT_TRUE(tag_->Skip(1, &moved));
  }
  // A single entry is both first and last, and reports 0.
  EXPECT_EQ(previous, listing_.size() > 1 ? 1.0 : 0.0);
  if (listing_.size() < 10)
    return;
  // Setting a position and reading it back lands near it.
  for (double f : {0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0}) {
    ASSERT_TRUE(tag_->SetPosition(f));
    double back = 0;
    ASSERT_TRUE(tag_->Position(&back));
    // Fewer entries mean coarser steps between reachable positions, hence the wider tolerance.
    EXPECT_NEAR(back, f, listing_.size() > 200 ? 0.05 : 0.5) << f;
  }
}

TEST_P(ReferenceTagTest, SkipCountsTheKeysMoved) {
  ASSERT_TRUE(tag_->Top());
  int64_t moved = 0;
  const auto n = static_cast<int64_t>(listing_.size());
  // Asking for too much succeeds and stops on the last entry: with 10 entries, 15 are asked for
  // and 9 moved. The way back then gives -9.
  ASSERT_TRUE(tag_->Skip(n + 5, &moved));
  EXPECT_EQ(moved, n > 0 ? n - 1 : 0);
  if (n > 0) {
    EXPECT_EQ(tag_->current_record(), listing_.back().record);
  }
  ASSERT_TRUE(tag_->Skip(-(n + 5), &moved));
  EXPECT_EQ(moved, n > 0 ? -(n - 1) : 0);
  if (n > 0) {
    EXPECT_EQ(tag_->current_record(), listing_.front().record);
  }
}

// gtest finds this through the argument's namespace and uses it to print the parameter.
void PrintTo(const ReferenceCase& c, std::ostream* out) {
  *out << c.table << "." << c.tag;
}

// Joined with an underscore because gtest allows only letters, digits and underscores in these
// names, which must also be unique.
std::string CaseName(const ::testing::TestParamInfo<ReferenceCase>& info) {
  return info.param.table + "_" + info.param.tag;
}

INSTANTIATE_TEST_SUITE_P(AllTags, ReferenceTagTest, ::testing::ValuesIn(AllCases()), CaseName);

TEST(ReferenceIndexTest, FindTagIsNullForAnAbsentName) {
  xbase_test::TempDir dir;
  const std::string data_path = cdx_test::CopyReferenceTable("PEOPLE", dir);
  xbase::DbfFile data;
  ASSERT_EQ(data.Open(data_path, xbase::ShareMode::kShared, true), xbase::OpenStatus::kOpened);
  xbase::CdxIndex index;
  ASSERT_EQ(index.Open(xbase::CdxIndex::ProductionIndexPath(data_path), xbase::ShareMode::kShared,
                       data.columns()),
            xbase::OpenStatus::kOpened);
  EXPECT_EQ(index.FindTag("NOSUCHTAG"), nullptr);
  // Lower case finds the tag listed below as NAME, so the lookup ignores case.
  EXPECT_NE(index.FindTag("name"), nullptr);
  // Asserted rather than expected, because the loop below indexes seven tags.
  ASSERT_EQ(index.tags().size(), 7u);
  struct Expected {
    const char* name;
    int key_length;
    bool unique;
  };
  // The order matters: entries are compared with index.tags() position by position.
  const Expected table[] = {{"AMOUNT", 8, false}, {"CODENAME", 25, false}, {"DT", 8, false},
                            {"DTAMT", 23, false}, {"IDELETED", 1, false},  {"NAME", 20, false},
                            {"UCODE", 5, true}};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(index.tags()[i]->name(), table[i].name);
    EXPECT_EQ(index.tags()[i]->key_length(), table[i].key_length) << table[i].name;
    EXPECT_EQ(index.tags()[i]->unique(), table[i].unique) << table[i].name;
  }
}

}  // namespace
