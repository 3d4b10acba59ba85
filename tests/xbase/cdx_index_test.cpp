// Creating, opening and re-indexing compound indexes: tags built from the
// records present equal the reference engine's tags of the same records,
// survive reopening, and read the same through the Perl XBase module.
#include "xbase/cdx_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cdx_test_support.h"
#include "xbase/dbf_file.h"
#include "xbase_test_util.h"

namespace {

using cdx_test::Entry;
using xbase::CdxBuildResult;
using xbase::CdxIndex;
using xbase::DbfFile;
using xbase::OpenStatus;
using xbase::ShareMode;

// Each test first calls OpenReference or MakeTable, which leave data_ open for exclusive use and
// set both paths; the CdxIndex objects are made by the tests themselves. The two Expect helpers
// read data_ and index_path_, so they check an index only against the table opened last.
class CdxIndexTest : public ::testing::Test {
 protected:
  // Opens a copy of a reference table's data file (exclusive use).
  void OpenReference(const std::string& table) {
    // The copy brings the table's own index file along. Tests that need to see whether Create
    // leaves a file behind therefore remove it first, while others open it as it came.
    data_path_ = cdx_test::CopyReferenceTable(table, dir_);
    // A failed ASSERT ends only this helper, not the calling test, and index_path_ is then not
    // set.
    ASSERT_EQ(data_.Open(data_path_, ShareMode::kExclusive), OpenStatus::kOpened);
    index_path_ = CdxIndex::ProductionIndexPath(data_path_);
  }

  // Creates a table of `count` random people in the temporary directory.
  void MakeTable(const std::string& name, size_t count, unsigned seed) {
    data_path_ = dir_.Path(name + ".dbf");
    ASSERT_EQ(data_.Create(data_path_, cdx_test::ReferenceColumns(), true), OpenStatus::kOpened);
    // The standard fixes the number sequence of mt19937, so one seed gives the same raw draws on
    // every run and a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<char> record(data_.record_length());
    for (size_t i = 0; i < count; ++i) {
      data_.BlankRecord(record);
      cdx_test::PutPerson(data_.columns(), cdx_test::RandomPerson(random), &record);
      // About one record in ten is marked deleted, so that a tag filtered on DELETED() has records
      // to leave out. The draw comes from the same generator as the people, so moving it changes
      // every later record.
      if (random() % 10 == 0)
        DbfFile::SetDeleted(record, true);
      ASSERT_TRUE(data_.AppendRecord(record));
    }
    index_path_ = CdxIndex::ProductionIndexPath(data_path_);
  }

  // Works out the entries each tag should have from the records in data_ and compares them with a
  // walk of the tag, so neither a stored listing nor the index itself supplies the expected
  // result.
  void ExpectTagsMatchData(CdxIndex& index) {
    for (const auto& tag : index.tags()) {
      SCOPED_TRACE(tag->name());
      std::vector<Entry> expected = cdx_test::EntriesFromData(data_, *tag);
      // The whole list is turned round, so entries with equal keys are expected in reverse as
      // well, not just the keys.
      if (tag->descending())
        expected.assign(expected.rbegin(), expected.rend());
      EXPECT_EQ(cdx_test::Walk(tag.get()), expected);
    }
  }

  // Perl is given the path and not the open index, so whatever the index has built must already
  // have reached the file when this is called.
  void ExpectPerlReadsTheSame(CdxIndex& index) {
    for (const auto& tag : index.tags()) {
      SCOPED_TRACE(tag->name());
      // Keys are compared without their trailing fill bytes; the fill is taken from the tag's own
      // format because it can differ between tags.
      const std::vector<Entry> ours =
          cdx_test::WithoutTrailingFill(cdx_test::Walk(tag.get()), tag->format().fill);
      const std::vector<Entry> perl = cdx_test::PerlWalk(index_path_, *tag);
      EXPECT_EQ(perl.size(), ours.size());
      // Only the first difference is printed, not two whole lists. The walk stops at the shorter
      // list: with 5 Perl entries against 3 equal ones of ours it reports entry 3 against "(end)",
      // while with 3 against 5 nothing is left on the Perl side and the size check above is what
      // fails.
      const auto differ = std::mismatch(perl.begin(), perl.end(), ours.begin(), ours.end());
      if (differ.first != perl.end()) {
        ADD_FAILURE() << "first difference at entry " << (differ.first - perl.begin())
                      << ": Perl XBase " << *differ.first << ", ours "
                      << (differ.second != ours.end() ? ::testing::PrintToString(*differ.second)
                                                      : std::string("(end)"));
      }
    }
  }

  // Declared first and so destroyed last: data_ is gone before the directory that holds its file.
  xbase_test::TempDir dir_;
  std::string data_path_;
  std::string index_path_;
  DbfFile data_;
};

TEST_F(CdxIndexTest, CreatedTagsEqualTheReferenceEnginesTags) {
  OpenReference("PEOPLE");
  CdxIndex index;
  // UCODE as an ordinary tag: the reference table holds many records per code.
  ASSERT_EQ(
      index.Create(index_path_, ShareMode::kExclusive, data_, cdx_test::ReferenceSpecs(false)),
      CdxBuildResult::kDone)
      << index.error_text();
  for (const auto& tag : index.tags()) {
    // Left out of the listing comparison only; ExpectTagsMatchData below still checks it against
    // the records.
    if (tag->name() == "UCODE")
      continue;
    SCOPED_TRACE(tag->name());
    EXPECT_EQ(cdx_test::Walk(tag.get()), cdx_test::ReadListing("PEOPLE", tag->name()));
  }
  ExpectTagsMatchData(index);
}

TEST_F(CdxIndexTest, CreatedIndexReopensAndReadsTheSameThroughPerlXBase) {
  for (const auto& table : {"PEOPLE", "ONE", "EMPTY"}) {
    SCOPED_TRACE(table);
    // One data_ serves all three tables, so the previous one is closed before the next is opened.
    data_.Close();
    OpenReference(table);
    {
      // This object ends with the block, so the checks below go through a fresh one that has to
      // read everything from the file.
      CdxIndex index;
      ASSERT_EQ(
          index.Create(index_path_, ShareMode::kExclusive, data_, cdx_test::ReferenceSpecs(false)),
          CdxBuildResult::kDone)
          << index.error_text();
    }
    CdxIndex index;
    ASSERT_EQ(index.Open(index_path_, ShareMode::kShared, data_.columns()), OpenStatus::kOpened)
        << index.error_text();
    ASSERT_EQ(index.tags().size(), 7u);
    ExpectTagsMatchData(index);
    ExpectPerlReadsTheSame(index);
  }
}

TEST_F(CdxIndexTest, LargeTablesBuildDeepTreesThatPerlXBaseWalks) {
  MakeTable("BIG", 40000, 7);
  CdxIndex index;
  ASSERT_EQ(
      index.Create(index_path_, ShareMode::kExclusive, data_, cdx_test::ReferenceSpecs(false)),
      CdxBuildResult::kDone)
      << index.error_text();
  ExpectTagsMatchData(index);
  ExpectPerlReadsTheSame(index);
}

TEST_F(CdxIndexTest, UniqueTagOverRepeatedKeysIsRefusedAndLeavesNoFile) {
  OpenReference("PEOPLE");
  // Without this the index copied along with the table could be taken for one left by the refused
  // Create.
  std::filesystem::remove(index_path_);
  CdxIndex index;
  EXPECT_EQ(index.Create(index_path_, ShareMode::kExclusive, data_, cdx_test::ReferenceSpecs(true)),
            CdxBuildResult::kDuplicate);
  EXPECT_FALSE(std::filesystem::exists(index_path_));
  EXPECT_FALSE(index.is_open());
}

TEST_F(CdxIndexTest, BadTagListsAreRefused) {
  OpenReference("ONE");
  std::filesystem::remove(index_path_);
  struct Case {
    const char* what;
    xbase::CdxTagSpec spec;
  };
  // The columns and syntax are otherwise good, so each refusal comes from the one thing named.
  // ELEVENCHARS has 11 characters, one more than a tag name can hold.
  const Case cases[] = {
      {"unknown column", {"BAD", "NOSUCH", "", false, false}},
      {"malformed key", {"BAD", "UPPER(NAME", "", false, false}},
      {"filter not logical", {"BAD", "NAME", "AMOUNT", false, false}},
      {"name too long", {"ELEVENCHARS", "NAME", "", false, false}},
      {"empty name", {"", "NAME", "", false, false}},
  };
  for (const Case& c : cases) {
    // A new object for each case, so an error text cannot be left over from the case before.
    CdxIndex index;
    EXPECT_EQ(index.Create(index_path_, ShareMode::kExclusive, data_, {c.spec}),
              CdxBuildResult::kError)
        << c.what;
    EXPECT_FALSE(index.error_text().empty()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(index_path_)) << c.what;
  }
  CdxIndex index;
  // Both keys are good columns, so the refusal rests on the names alone: "A" and "a" count as the
  // same tag.
  EXPECT_EQ(index.Create(index_path_, ShareMode::kExclusive, data_,
                         {{"A", "NAME", "", false, false}, {"a", "CODE", "", false, false}}),
            CdxBuildResult::kError)
      << "repeated name";
}

TEST_F(CdxIndexTest, DescendingTagWalksFromTheGreatestKey) {
  OpenReference("PEOPLE");
  CdxIndex index;
  ASSERT_EQ(index.Create(index_path_, ShareMode::kExclusive, data_,
                         {{"NAMEDOWN", "UPPER(NAME)", ".NOT.DELETED()", false, true}}),
            CdxBuildResult::kDone)
      << index.error_text();
  xbase::CdxTag* tag = index.FindTag("NAMEDOWN");
  ASSERT_NE(tag, nullptr);
  EXPECT_TRUE(tag->descending());
  // The ascending NAME listing can serve here because NAMEDOWN selects and keys the records the
  // same way; only the direction differs.
  const std::vector<Entry> listing = cdx_test::ReadListing("PEOPLE", "NAME");
  const std::vector<Entry> reversed(listing.rbegin(), listing.rend());
  EXPECT_EQ(cdx_test::Walk(tag), reversed);
  EXPECT_EQ(cdx_test::Walk(tag, true), listing);
  // Position counts from the top of the tag: 0 on the greatest key.
  ASSERT_TRUE(tag->Top());
  // Starts at a value that is no position, so the 0 expected below must have been written by the
  // call.
  double position = -1;
  ASSERT_TRUE(tag->Position(&position));
  EXPECT_EQ(position, 0.0);
  ASSERT_TRUE(tag->SetPosition(1.0));
  // The end of a descending tag is its smallest key, which is the first entry of the ascending
  // listing.
  EXPECT_EQ(tag->current_record(), listing.front().record);
  ASSERT_TRUE(tag->SetPosition(0.25));
  ASSERT_TRUE(tag->Position(&position));
  // A position need only be near: anything from 0.20 to 0.30 passes.
  EXPECT_NEAR(position, 0.25, 0.05);
  // A seek stands on the first key not greater than the search key, in
  // this tag's order; a key below every key is past the end.
  const Entry& middle = listing[listing.size() / 2];
  // The key is compared and not the record number, since several records may share the key and the
  // seek may stand on another of them.
  ASSERT_EQ(tag->Seek(middle.key.data(), tag->key_length()), xbase::CdxSeekResult::kFound);
  EXPECT_EQ(std::vector<uint8_t>(tag->current_key(), tag->current_key() + tag->key_length()),
            middle.key);
  const std::vector<uint8_t> low(tag->key_length(), 0);
  EXPECT_EQ(tag->Seek(low.data(), tag->key_length()), xbase::CdxSeekResult::kAfter);
  EXPECT_EQ(tag->current_record(), -1);
}

TEST_F(CdxIndexTest, ReindexRebuildsEveryTagFromTheDataFile) {
  OpenReference("PEOPLE");
  CdxIndex index;
  ASSERT_EQ(
      index.Create(index_path_, ShareMode::kExclusive, data_, cdx_test::ReferenceSpecs(false)),
      CdxBuildResult::kDone);
  // Change records behind the index's back, then rebuild.
  std::vector<char> record(data_.record_length());
  std::mt19937 random(3);
  // Takes records 1, 8, 15, 22 and so on. Of these, 15 is marked deleted and 1, 8 and 22 are
  // marked present whatever they were before, so entries can both leave and join a filtered tag.
  for (uint32_t n = 1; n <= data_.record_count(); n += 7) {
    ASSERT_EQ(data_.ReadRecord(n, record), xbase::ReadStatus::kOk);
    cdx_test::PutPerson(data_.columns(), cdx_test::RandomPerson(random), &record);
    DbfFile::SetDeleted(record, n % 3 == 0);
    ASSERT_TRUE(data_.WriteRecord(n, record));
  }
  xbase::CdxTag* name = index.FindTag("NAME");
  ASSERT_EQ(index.Reindex(data_), CdxBuildResult::kDone) << index.error_text();
  EXPECT_EQ(index.FindTag("NAME"), name) << "tag handles stay valid";
  ExpectTagsMatchData(index);
  // The index is held for exclusive use, so it is let go before a second object opens it shared.
  index.Close();
  CdxIndex reopened;
  ASSERT_EQ(reopened.Open(index_path_, ShareMode::kShared, data_.columns()), OpenStatus::kOpened);
  ExpectTagsMatchData(reopened);
  ExpectPerlReadsTheSame(reopened);
}

TEST_F(CdxIndexTest, ReindexOfAUniqueTagOverRepeatedKeysChangesNothing) {
  OpenReference("CHURN");
  CdxIndex index;
  ASSERT_EQ(index.Open(index_path_, ShareMode::kExclusive, data_.columns()), OpenStatus::kOpened);
  // The tags are then walked through the same object that refused, so its open tags must still
  // show the old entries, not only the file.
  EXPECT_EQ(index.Reindex(data_), CdxBuildResult::kDuplicate);
  for (const auto& tag : index.tags()) {
    EXPECT_EQ(cdx_test::Walk(tag.get()), cdx_test::ReadListing("CHURN", tag->name()))
        << tag->name();
  }
}

TEST_F(CdxIndexTest, ReindexNeedsExclusiveUse) {
  OpenReference("ONE");
  CdxIndex index;
  // data_ is open exclusively, so only the shared opening of the index can be the reason for the
  // refusal.
  ASSERT_EQ(index.Open(index_path_, ShareMode::kShared, data_.columns()), OpenStatus::kOpened);
  EXPECT_EQ(index.Reindex(data_), CdxBuildResult::kError);
}

// Whether an index needs a Commit: after it was created or rebuilt, also
// when it was closed and opened again since (Close does not put it on
// disk), until a Commit; never after reads only.
TEST_F(CdxIndexTest, UncommittedWritesAreKnownAcrossOpeningsUntilCommitted) {
  OpenReference("PEOPLE");
  CdxIndex index;
  ASSERT_EQ(
      index.Create(index_path_, ShareMode::kExclusive, data_, cdx_test::ReferenceSpecs(false)),
      CdxBuildResult::kDone);
  EXPECT_TRUE(index.has_uncommitted_writes());
  // Reopens the same object on purpose: the knowledge of uncommitted writes stays with the object
  // across Close and Open, and a new object would start without it.
  const auto reopen = [&] {
    ASSERT_TRUE(index.Close());
    EXPECT_FALSE(index.is_open());
    ASSERT_EQ(index.Open(index_path_, ShareMode::kExclusive, data_.columns()), OpenStatus::kOpened);
  };
  reopen();
  EXPECT_TRUE(index.has_uncommitted_writes()) << "created in the opening before";
  ASSERT_TRUE(index.Commit());
  EXPECT_FALSE(index.has_uncommitted_writes());
  reopen();
  // Walks every tag, so that the check after it shows that reading does not count as a write.
  ExpectTagsMatchData(index);
  EXPECT_FALSE(index.has_uncommitted_writes()) << "only read";
  ASSERT_EQ(index.Reindex(data_), CdxBuildResult::kDone);
  EXPECT_TRUE(index.has_uncommitted_writes());
  ASSERT_TRUE(index.Commit());
  EXPECT_FALSE(index.has_uncommitted_writes());

  // Another object that opens the index written by this one never wrote.
  ASSERT_EQ(index.Reindex(data_), CdxBuildResult::kDone);
  ASSERT_TRUE(index.Close());
  CdxIndex other;
  ASSERT_EQ(other.Open(index_path_, ShareMode::kShared, data_.columns()), OpenStatus::kOpened);
  EXPECT_FALSE(other.has_uncommitted_writes());
}

// On a file system that tells upper from lower case, an index name in the wrong case would be
// another file.
TEST(CdxIndexPathTest, ProductionIndexTakesTheCaseOfTheDataFilesExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/base/ZEBOPER.DBF", "/base/ZEBOPER.CDX"},
      {"/base/zebwrap.dbf", "/base/zebwrap.cdx"},
  };
  for (const auto& [data, index] : cases) {
    EXPECT_EQ(CdxIndex::ProductionIndexPath(data), index) << data;
  }
}

}  // namespace
