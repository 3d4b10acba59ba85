// A tag whose expression this layer cannot evaluate (another program's
// function, a key of another length than its expression gives): the index
// opens with it, the tag can be walked, but its keys are never changed and
// the file is never rebuilt without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdx_test_support.h"
#include "support/file_bytes.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"
#include "xbase_test_util.h"

namespace {

using xbase::CdxBuildResult;
using xbase::CdxChangeResult;
using xbase::CdxIndex;
using xbase::DbfFile;
using xbase::OpenStatus;
using xbase::ShareMode;

struct ForeignCase {
  const char* key;     // written into the tag's header
  const char* filter;  // the same
  const char* why;     // part of the reason given
};

class ForeignTagTest : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignTagTest, OpensReadOnlyAndIsNeverRebuilt) {
  xbase_test::TempDir dir;
  const std::string data_path = cdx_test::CopyReferenceTable("PEOPLE", dir);
  const std::string index_path = CdxIndex::ProductionIndexPath(data_path);
  DbfFile data;
  ASSERT_EQ(data.Open(data_path, ShareMode::kExclusive), OpenStatus::kOpened);
  std::vector<cdx_test::Entry> entries;
  {
    CdxIndex index;
    ASSERT_EQ(index.Open(index_path, ShareMode::kExclusive, data.columns()), OpenStatus::kOpened);
    xbase::CdxTag* tag = index.FindTag("NAME");
    entries = cdx_test::Walk(tag);
    xbase::CdxHeader* header = nullptr;
    std::string why;
    ASSERT_TRUE(index.cache().Header(tag->header_offset(), &header, &why));
    header->key_expression = GetParam().key;
    header->filter_expression = GetParam().filter;
    index.cache().MarkHeaderDirty(tag->header_offset());
    ASSERT_TRUE(index.Close());
  }
  const std::string before = zeb_test::ReadWholeFile(index_path);
  CdxIndex index;
  ASSERT_EQ(index.Open(index_path, ShareMode::kExclusive, data.columns()), OpenStatus::kOpened)
      << index.error_text();
  xbase::CdxTag* tag = index.FindTag("NAME");
  ASSERT_NE(tag, nullptr);
  EXPECT_FALSE(tag->understood());
  EXPECT_NE(tag->why_not_understood().find(GetParam().why), std::string::npos)
      << tag->why_not_understood();
  EXPECT_EQ(tag->key_text(), GetParam().key);
  EXPECT_EQ(cdx_test::Walk(tag), entries);
  std::vector<uint8_t> key(tag->key_length(), ' ');
  EXPECT_EQ(tag->Add(key.data(), 1), CdxChangeResult::kError);
  EXPECT_EQ(tag->Remove(entries[0].key.data(), entries[0].record), CdxChangeResult::kError);
  EXPECT_EQ(index.Reindex(data), CdxBuildResult::kError);
  EXPECT_NE(index.error_text().find("not rebuilt"), std::string::npos) << index.error_text();
  // The other tags are understood and change as ever.
  xbase::CdxTag* code = index.FindTag("CODENAME");
  ASSERT_TRUE(code->understood());
  std::vector<uint8_t> code_key(code->key_length(), 'Q');
  EXPECT_EQ(code->Add(code_key.data(), 1), CdxChangeResult::kDone);
  EXPECT_EQ(code->Remove(code_key.data(), 1), CdxChangeResult::kDone);
  ASSERT_TRUE(index.Close());
  // What changed went and came back; the tag not understood is as it was.
  CdxIndex reopened;
  ASSERT_EQ(reopened.Open(index_path, ShareMode::kShared, data.columns()), OpenStatus::kOpened);
  EXPECT_EQ(cdx_test::Walk(reopened.FindTag("NAME")), entries);
  EXPECT_EQ(reopened.FindTag("NAME")->key_text(), GetParam().key);
  EXPECT_EQ(zeb_test::ReadWholeFile(index_path).size(), before.size());
}

INSTANTIATE_TEST_SUITE_P(
    Expressions, ForeignTagTest,
    ::testing::Values(ForeignCase{"MYUPPER(NAME)", ".NOT.DELETED()", "Unknown function MYUPPER"},
                      ForeignCase{"RECNO()", "", "Unknown function RECNO"},
                      ForeignCase{"LEFT(NAME,5)", ".NOT.DELETED()", "gives keys of 5 bytes"},
                      ForeignCase{"UPPER(NAME)", "ISALPHA(NAME)", "FOR expression"}));

}  // namespace
