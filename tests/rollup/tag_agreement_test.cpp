// The agreement of tags with their data files, as the self-check proves it:
// a tag that has lost an entry, holds one too many, pairs a key with the
// wrong record or holds a key its record no longer gives is named, in
// either order of walking; an untouched index passes.
#include "rollup/tag_agreement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"

namespace {

using xbase::CdxBuildResult;
using xbase::CdxChangeResult;
using xbase::CdxIndex;
using xbase::CdxTag;
using xbase::DbfFile;
using xbase::OpenStatus;
using xbase::ShareMode;

constexpr uint32_t kRecords = 3000;

// A table of kRecords names and codes, with an index of an ascending tag,
// a descending one and a filtered one.
class TagAgreementTest : public ::testing::Test {
 public:
  void SetUp() override { MakeTable("T", kRecords); }

  // NAME.dbf of `records` names and codes, every tenth marked deleted, and
  // NAME.cdx.
  void MakeTable(const std::string& name, uint32_t records) {
    DbfFile data;
    ASSERT_EQ(
        data.Create(dir_.Path(name + ".dbf"), {{"NAME", 'C', 12, 0}, {"CODE", 'C', 4, 0}}, true),
        OpenStatus::kOpened);
    std::vector<char> record(data.record_length());
    for (uint32_t n = 1; n <= records; ++n) {
      data.BlankRecord(record);
      const std::string text = "N" + std::to_string((n * 7919) % 1000);  // repeated names
      const std::string code = std::to_string(n % 97);
      std::copy(text.begin(), text.end(), record.begin() + 1);
      std::copy(code.begin(), code.end(), record.begin() + 13);
      DbfFile::SetDeleted(record, n % 10 == 0);
      ASSERT_TRUE(data.AppendRecord(record));
    }
    CdxIndex index;
    ASSERT_EQ(index.Create(dir_.Path(name + ".cdx"), ShareMode::kExclusive, data,
                           {{"NAME", "UPPER(NAME)", "", false, false},
                            {"CODEDOWN", "CODE", "", false, true},
                            {"LIVE", "CODE+NAME", ".NOT.DELETED()", false, false}}),
              CdxBuildResult::kDone)
        << index.error_text();
  }

  // Takes the entry of record n out of the tag `tag` of NAME.cdx.
  void RemoveEntry(const std::string& name, const char* tag, uint32_t n) {
    DbfFile data;
    ASSERT_EQ(data.Open(dir_.Path(name + ".dbf"), ShareMode::kExclusive), OpenStatus::kOpened);
    CdxIndex index;
    ASSERT_EQ(index.Open(dir_.Path(name + ".cdx"), ShareMode::kExclusive, data.columns()),
              OpenStatus::kOpened);
    CdxTag* found = index.FindTag(tag);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->Remove(KeyOf(data, *found, n).data(), n), CdxChangeResult::kDone);
    ASSERT_TRUE(index.Close());
  }

  // The key `tag` gives record n.
  std::vector<uint8_t> KeyOf(DbfFile& data, CdxTag& tag, uint32_t n) {
    std::vector<char> record(data.record_length());
    EXPECT_EQ(data.ReadRecord(n, record), xbase::ReadStatus::kOk);
    std::vector<uint8_t> key(tag.key_length());
    EXPECT_TRUE(tag.KeyOf(reinterpret_cast<const uint8_t*>(record.data()), key.data()));
    return key;
  }

  zeb_test::TempDir dir_;
};

struct Alteration {
  const char* what;
  const char* tag;  // the tag it leaves wrong; null for none
  // Changes the tag (the index open for exclusive use) or the data.
  std::function<void(DbfFile&, CdxTag&, TagAgreementTest&)> alter;
};

TEST_F(TagAgreementTest, EveryAlteredTagIsNamedAndOnlyIt) {
  auto remove = [](CdxTag& tag, const std::vector<uint8_t>& key, uint32_t n) {
    ASSERT_EQ(tag.Remove(key.data(), n), CdxChangeResult::kDone) << tag.error();
  };
  auto add = [](CdxTag& tag, const std::vector<uint8_t>& key, uint32_t n) {
    ASSERT_EQ(tag.Add(key.data(), n), CdxChangeResult::kDone) << tag.error();
  };
  // Two records whose keys differ exchange them: the same keys and the same
  // records, each paired wrongly.
  auto exchange = [&](DbfFile& data, CdxTag& tag, TagAgreementTest& test, uint32_t a, uint32_t b) {
    const auto key_a = test.KeyOf(data, tag, a);
    const auto key_b = test.KeyOf(data, tag, b);
    ASSERT_NE(key_a, key_b);
    remove(tag, key_a, a);
    remove(tag, key_b, b);
    add(tag, key_a, b);
    add(tag, key_b, a);
  };
  const Alteration cases[] = {
      {"nothing changed", nullptr, [](DbfFile&, CdxTag&, TagAgreementTest&) {}},
      {"an entry missing", "NAME",
       [&](DbfFile& data, CdxTag& tag, TagAgreementTest& test) {
         remove(tag, test.KeyOf(data, tag, 1500), 1500);
       }},
      {"an entry too many, for a record past the end", "NAME",
       [&](DbfFile& data, CdxTag& tag, TagAgreementTest& test) {
         add(tag, test.KeyOf(data, tag, 1500), kRecords + 1);
       }},
      {"an entry too many, for a record the filter leaves out", "LIVE",
       [&](DbfFile& data, CdxTag& tag, TagAgreementTest& test) {
         std::vector<uint8_t> key(tag.key_length(), ' ');
         add(tag, key, 20);
         (void)data;
         (void)test;
       }},
      {"two records' keys exchanged", "NAME",
       [&](DbfFile& data, CdxTag& tag, TagAgreementTest& test) {
         exchange(data, tag, test, 3, 4);
       }},
      {"two records' keys exchanged in a descending tag", "CODEDOWN",
       [&](DbfFile& data, CdxTag& tag, TagAgreementTest& test) {
         exchange(data, tag, test, 2000, 2001);
       }},
      {"a key one byte off", "LIVE",
       [&](DbfFile& data, CdxTag& tag, TagAgreementTest& test) {
         auto key = test.KeyOf(data, tag, 77);
         remove(tag, key, 77);
         key.back() ^= 1;
         add(tag, key, 77);
       }},
      {"an entry moved to the next record", "CODEDOWN",
       [&](DbfFile& data, CdxTag& tag, TagAgreementTest& test) {
         const auto key = test.KeyOf(data, tag, 600);
         remove(tag, key, 600);
         remove(tag, test.KeyOf(data, tag, 601), 601);
         add(tag, key, 601);
         add(tag, key, 600);
       }},
  };
  for (const Alteration& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // a fresh index over the same records
    {
      DbfFile data;
      ASSERT_EQ(data.Open(dir_.Path("T.dbf"), ShareMode::kExclusive), OpenStatus::kOpened);
      CdxIndex index;
      ASSERT_EQ(index.Open(dir_.Path("T.cdx"), ShareMode::kExclusive, data.columns()),
                OpenStatus::kOpened);
      CdxTag* tag = index.FindTag(c.tag != nullptr ? c.tag : "NAME");
      ASSERT_NE(tag, nullptr);
      ASSERT_NO_FATAL_FAILURE(c.alter(data, *tag, *this));
      ASSERT_TRUE(index.Close());
    }
    const TagFindings findings = CheckTagsAgainstData(dir_.path());
    EXPECT_EQ(findings.tagsChecked, 3);
    std::vector<std::string> expected;
    if (c.tag != nullptr) {
      expected.push_back(std::string("Тег ") + c.tag +
                         " индекса таблицы T.dbf не соответствует файлу данных");
    }
    EXPECT_EQ(findings.disagreements, expected);
  }
}

TEST_F(TagAgreementTest, ARecordChangedUnderItsTagsIsNamedInEachTagItKeys) {
  {
    DbfFile data;
    ASSERT_EQ(data.Open(dir_.Path("T.dbf"), ShareMode::kExclusive), OpenStatus::kOpened);
    std::vector<char> record(data.record_length());
    ASSERT_EQ(data.ReadRecord(42, record), xbase::ReadStatus::kOk);
    record[1] = 'Z';  // NAME, and so LIVE; CODEDOWN keeps its key
    ASSERT_TRUE(data.WriteRecord(42, record));
    ASSERT_TRUE(data.Close());
  }
  const TagFindings findings = CheckTagsAgainstData(dir_.path());
  EXPECT_EQ(
      findings.disagreements,
      (std::vector<std::string>{"Тег LIVE индекса таблицы T.dbf не соответствует файлу данных",
                                "Тег NAME индекса таблицы T.dbf не соответствует файлу данных"}));
}

// The files are read side by side, the largest first; what is found is told
// file by file in the order of their names all the same, each file's tags
// in the order of its index (by name).
TEST_F(TagAgreementTest, SeveralFilesAreToldInTheOrderOfTheirNames) {
  ASSERT_NO_FATAL_FAILURE(MakeTable("A", 50));
  ASSERT_NO_FATAL_FAILURE(MakeTable("B", 20000));
  ASSERT_NO_FATAL_FAILURE(MakeTable("C", 10));
  ASSERT_NO_FATAL_FAILURE(MakeTable("D", 7000));
  ASSERT_NO_FATAL_FAILURE(RemoveEntry("A", "LIVE", 7));
  ASSERT_NO_FATAL_FAILURE(RemoveEntry("B", "CODEDOWN", 19999));
  ASSERT_NO_FATAL_FAILURE(RemoveEntry("B", "NAME", 3));
  ASSERT_NO_FATAL_FAILURE(RemoveEntry("T", "NAME", 2999));
  dir_.Write("C.cdx", std::string(1024, 'x'));  // no index at all
  const TagFindings findings = CheckTagsAgainstData(dir_.path());
  EXPECT_EQ(findings.tagsChecked, 12);  // A, B, D and T
  EXPECT_EQ(findings.disagreements,
            (std::vector<std::string>{
                "Тег LIVE индекса таблицы A.dbf не соответствует файлу данных",
                "Тег CODEDOWN индекса таблицы B.dbf не соответствует файлу данных",
                "Тег NAME индекса таблицы B.dbf не соответствует файлу данных",
                "Не читается индексный файл таблицы C.dbf",
                "Тег NAME индекса таблицы T.dbf не соответствует файлу данных",
            }));
}

}  // namespace
