// Tags the dictionary does not name (another program's, in the same
// production index) are kept right by New, Update and Delete, whatever
// their filter; unique tags another engine wrote, which list one record of
// each value only, take the records they do not list without an error and
// lose a value with the record they listed for it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store_test_util.h"
#include "support/run_command.h"
#include "support/source_paths.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"
#include "xbase/file_names.h"

using namespace engine_test;

namespace {

// Rebuilds ACC's production index with its own tags and `extra` ones, as
// another program adds tags to it.
void AddTags(const std::string& dir, const std::vector<xbase::CdxTagSpec>& extra) {
  xbase::DbfFile data;
  ASSERT_EQ(data.Open(dir + "ZEBACC.DBF", xbase::ShareMode::kExclusive),
            xbase::OpenStatus::kOpened);
  const std::string path = xbase::CdxIndex::ProductionIndexPath(data.path());
  std::vector<xbase::CdxTagSpec> specs;
  {
    xbase::CdxIndex index;
    ASSERT_EQ(index.Open(path, xbase::ShareMode::kExclusive, data.columns()),
              xbase::OpenStatus::kOpened);
    specs = index.Specs();
  }
  specs.insert(specs.end(), extra.begin(), extra.end());
  xbase::CdxIndex index;
  ASSERT_EQ(index.Create(path, xbase::ShareMode::kExclusive, data, specs),
            xbase::CdxBuildResult::kDone)
      << index.error_text();
}

class OtherTags : public ::testing::TestWithParam<ShareModeCtl> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base.OpenAll(SMC_EXCLUSIVE, SC_FORCE));
    AccRecord rec(base.Table(kAccTable));
    for (int n = 0; n < 40; ++n) {
      char code[3] = {static_cast<char>('A' + n / 10), static_cast<char>('0' + n % 10), 0};
      rec.Set(code, ("N" + std::to_string(n % 7)).c_str(), n * 3 - 50, 1, 2451243 + n);
      ASSERT_TRUE(rec.New());
    }
    ASSERT_TRUE(base.Table(kAccTable)->CloseAccess(SC_SAFE));
  }
  TestBase base;
};

TEST_P(OtherTags, NewUpdateAndDeleteKeepThemRight) {
  ASSERT_NO_FATAL_FAILURE(
      AddTags(base.Dir(), {{"XSUM", "STR(SUM,12,2)+NAME", "", false, false},
                           {"XLIVE", "UPPER(NAME)", ".NOT.DELETED()", false, false},
                           {"XDEAD", "CODE", "DELETED()", false, false},
                           {"XPOS", "DTOS(DAY)", "SUM > 0 .AND. .NOT.DELETED()", false, false}}));
  CTable* acc = base.Table(kAccTable);
  ASSERT_TRUE(acc->OpenAccess(GetParam(), SC_SAFE));
  AccRecord rec(acc, acc->GetIndex(kByCode));
  std::mt19937 random(17);
  for (int step = 0; step < 300; ++step) {
    const unsigned kind = random() % 3;
    if (kind == 0) {  // a new record, often in the place of a deleted one
      char code[3] = {static_cast<char>('K' + random() % 10),
                      static_cast<char>('0' + random() % 10), 0};
      rec.Set(code, ("M" + std::to_string(random() % 9)).c_str(),
              static_cast<long double>(random() % 200) - 100, 2, 2451000 + random() % 900);
      if (!rec.New()) {
        ASSERT_EQ(rec.m_nLastError, TE_DUPLICATE_KEY);
      }
      continue;
    }
    ASSERT_TRUE(rec.Goto(NC_FIRST, 1));
    int64_t skip = random() % 30;
    while (skip-- > 0 && rec.Goto(NC_NEXT, 1)) {
    }
    if (rec.m_lRecNo == 0 && !rec.Goto(NC_LAST, 1))
      continue;
    if (kind == 1) {
      rec.m_sum = static_cast<long double>(random() % 200) - 100;
      rec.m_day = CDate(2451000 + static_cast<int32_t>(random() % 900));
      std::snprintf(rec.m_name, sizeof rec.m_name, "U%u", static_cast<unsigned>(random() % 5));
      ASSERT_TRUE(rec.Update()) << rec.m_nLastError;
    } else {
      ASSERT_TRUE(rec.Delete()) << rec.m_nLastError;
    }
  }
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  EXPECT_EQ(CheckTagsAgainstData(base.Dir() + "ZEBACC.DBF"), "");
}

// A unique tag another engine wrote: one record of each value only. A
// record it does not list changes and goes without an error; when the
// listed one goes or changes its key, the value goes from the tag, as in
// that engine, although other records still hold it; the next record that
// takes a value the tag does not hold is listed.
TEST_P(OtherTags, UniqueTagOfAnotherEngineLosesAValueWithItsListedRecord) {
  ASSERT_NO_FATAL_FAILURE(AddTags(base.Dir(), {{"UNAME", "NAME", ".NOT.DELETED()", false, false}}));
  {
    // As the other engine keeps it: the first record of each name, marked unique.
    xbase::DbfFile data;
    ASSERT_EQ(data.Open(base.Dir() + "ZEBACC.DBF", xbase::ShareMode::kExclusive),
              xbase::OpenStatus::kOpened);
    xbase::CdxIndex index;
    ASSERT_EQ(index.Open(xbase::CdxIndex::ProductionIndexPath(data.path()),
                         xbase::ShareMode::kExclusive, data.columns()),
              xbase::OpenStatus::kOpened);
    xbase::CdxTag* tag = index.FindTag("UNAME");
    ASSERT_NE(tag, nullptr);
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> later;
    std::vector<uint8_t> previous;
    for (bool ok = tag->Top(); ok && !tag->eof();) {
      std::vector<uint8_t> key(tag->current_key(), tag->current_key() + tag->key_length());
      if (key == previous)
        later.emplace_back(key, static_cast<uint32_t>(tag->current_record()));
      previous = key;
      int64_t moved = 0;
      ok = tag->Skip(1, &moved) && moved == 1;
    }
    for (const auto& [key, record] : later) {
      ASSERT_EQ(tag->Remove(key.data(), record), xbase::CdxChangeResult::kDone);
    }
    xbase::CdxHeader* header = nullptr;
    std::string why;
    ASSERT_TRUE(index.cache().Header(tag->header_offset(), &header, &why));
    header->options |= xbase::kCdxOptionUnique;
    index.cache().MarkHeaderDirty(tag->header_offset());
    ASSERT_TRUE(index.Close());
  }
  CTable* acc = base.Table(kAccTable);
  ASSERT_TRUE(acc->OpenAccess(GetParam(), SC_SAFE));
  AccRecord rec(acc, acc->GetIndex(kByCode));
  // A record with a listed value goes in: the tag keeps the first one.
  rec.Set("Z1", "N3", 1, 1, 2451243);
  ASSERT_TRUE(rec.New()) << rec.m_nLastError;
  const int32_t added = rec.m_lRecNo;
  // Records the tag does not list change their key and go without an error.
  rec.Set("Z2", "N4", 1, 1, 2451243);
  ASSERT_TRUE(rec.New()) << rec.m_nLastError;
  std::snprintf(rec.m_name, sizeof rec.m_name, "N5");
  ASSERT_TRUE(rec.Update()) << rec.m_nLastError;
  ASSERT_TRUE(rec.Delete()) << rec.m_nLastError;
  // The listed record of N3 goes, and N3 with it; record 11, which holds N3
  // too, is not listed in its place. It changes to N9, a new value, which
  // the tag lists; and a new record of N3 is listed again.
  const auto gotoRecord = [&](int32_t n) {
    bool ok = rec.Goto(NC_FIRST, 1);
    while (ok && rec.m_lRecNo != n)
      ok = rec.Goto(NC_NEXT, 1);
    return ok;
  };
  ASSERT_TRUE(gotoRecord(4));
  ASSERT_TRUE(rec.Delete()) << rec.m_nLastError;
  ASSERT_TRUE(gotoRecord(11));
  std::snprintf(rec.m_name, sizeof rec.m_name, "N9");
  ASSERT_TRUE(rec.Update()) << rec.m_nLastError;
  rec.Set("Z3", "N3", 1, 1, 2451243);
  ASSERT_TRUE(rec.New()) << rec.m_nLastError;
  const int32_t relisted = rec.m_lRecNo;
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));

  xbase::DbfFile data;
  ASSERT_EQ(data.Open(base.Dir() + "ZEBACC.DBF", xbase::ShareMode::kShared, true),
            xbase::OpenStatus::kOpened);
  xbase::CdxIndex index;
  ASSERT_EQ(index.Open(xbase::CdxIndex::ProductionIndexPath(data.path()), xbase::ShareMode::kShared,
                       data.columns()),
            xbase::OpenStatus::kOpened);
  xbase::CdxTag* tag = index.FindTag("UNAME");
  ASSERT_NE(tag, nullptr);
  std::vector<std::pair<std::string, int64_t>> listed;
  for (bool ok = tag->Top(); ok && !tag->eof();) {
    listed.emplace_back(std::string(reinterpret_cast<const char*>(tag->current_key()), 10),
                        tag->current_record());
    int64_t moved = 0;
    ok = tag->Skip(1, &moved) && moved == 1;
  }
  // N0..N6 under records 1..7, but N3 under the record added after it went,
  // although records 18, 25 and 32 held N3 all along; and N9 under record 11.
  const std::vector<std::pair<std::string, int64_t>> expected = {
      {"N0", 1}, {"N1", 2}, {"N2", 3}, {"N3", relisted},
      {"N4", 5}, {"N5", 6}, {"N6", 7}, {"N9", 11}};
  ASSERT_EQ(listed.size(), expected.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].first, expected[i].first + std::string(8, ' '));
    EXPECT_EQ(listed[i].second, expected[i].second) << expected[i].first;
  }
  EXPECT_GT(added, 40);
}

// A tag UPPER(NAME) of another program on a table marked code page 866
// holds the Russian capitals of that code page, as that program writes
// them; the keys are read back by the Perl XBase module, which shares no
// code with the engine.
TEST_P(OtherTags, AnUpperTagOnATableOf866HoldsItsCapitals) {
  ASSERT_NO_FATAL_FAILURE(
      AddTags(base.Dir(), {{"XUPPER", "UPPER(NAME)", ".NOT.DELETED()", false, false}}));
  CTable* acc = base.Table(kAccTable);
  ASSERT_TRUE(acc->OpenAccess(GetParam(), SC_SAFE));
  AccRecord rec(acc, acc->GetIndex(kByCode));
  // Names in the program's code page 1251; the table holds them in 866.
  rec.Set("R1", "\xE8\xE2\xE0\xED\xEE\xE2", 1, 1, 2451243);  // иванов
  ASSERT_TRUE(rec.New()) << rec.m_nLastError;
  const int32_t added = rec.m_lRecNo;
  ASSERT_TRUE(rec.Goto(NC_FIRST, 1));
  const int32_t changed = rec.m_lRecNo;
  std::snprintf(rec.m_name, sizeof rec.m_name, "\xB8\xEB\xEA\xE0");  // ёлка
  ASSERT_TRUE(rec.Update()) << rec.m_nLastError;
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));

  const std::string index = xbase::CdxIndex::ProductionIndexPath(
      xbase::ResolvePathIgnoringCase(base.Dir() + "ZEBACC.DBF"));
  const zeb_test::CommandResult walk =
      zeb_test::RunCommand({"/usr/bin/perl", zeb_test::SourcePath("tests/support/cdx_walk.pl"),
                            index, "XUPPER", "char"});
  ASSERT_EQ(walk.exit_code, 0) << walk.err;
  // ИВАНОВ and ЁЛКА in code page 866, without the trailing blanks.
  EXPECT_NE(walk.out.find(std::to_string(added) + "\t8882808d8e82\n"), std::string::npos)
      << walk.out;
  EXPECT_NE(walk.out.find(std::to_string(changed) + "\tf08b8a80\n"), std::string::npos) << walk.out;
  EXPECT_EQ(CheckTagsAgainstData(base.Dir() + "ZEBACC.DBF"), "");
}

// A dictionary's unique tag in a file another engine wrote: a second record
// with a listed code is in every tag but that one. Changing and deleting it
// are no errors, and every other tag follows.
TEST_P(OtherTags, RecordMissingFromAUniqueTagChangesAndGoes) {
  {
    xbase::DbfFile data;
    ASSERT_EQ(data.Open(base.Dir() + "ZEBACC.DBF", xbase::ShareMode::kExclusive),
              xbase::OpenStatus::kOpened);
    std::vector<char> record(data.record_length());
    ASSERT_EQ(data.ReadRecord(1, record), xbase::ReadStatus::kOk);
    record[3] = 'Q';  // NAME differs, CODE is record 1's
    uint32_t n = 0;
    ASSERT_TRUE(data.AppendRecord(record, &n));
    xbase::CdxIndex index;
    ASSERT_EQ(index.Open(xbase::CdxIndex::ProductionIndexPath(data.path()),
                         xbase::ShareMode::kExclusive, data.columns()),
              xbase::OpenStatus::kOpened);
    for (const auto& tag : index.tags()) {
      std::vector<uint8_t> key(tag->key_length());
      if (tag->name() != "BYCODE" &&
          tag->KeyOf(reinterpret_cast<uint8_t*>(record.data()), key.data())) {
        ASSERT_EQ(tag->Add(key.data(), n), xbase::CdxChangeResult::kDone) << tag->name();
      }
    }
    ASSERT_TRUE(index.Close());
  }
  CTable* acc = base.Table(kAccTable);
  ASSERT_TRUE(acc->OpenAccess(GetParam(), SC_SAFE));
  AccRecord rec(acc, acc->GetIndex(kByName));
  bool ok = rec.Goto(NC_FIRST, 1);
  while (ok && rec.m_lRecNo != 41)
    ok = rec.Goto(NC_NEXT, 1);
  ASSERT_TRUE(ok);
  std::snprintf(rec.m_name, sizeof rec.m_name, "CHANGED");
  rec.m_sum = 77;
  ASSERT_TRUE(rec.Update()) << rec.m_nLastError;
  ASSERT_TRUE(rec.Delete()) << rec.m_nLastError;
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  EXPECT_EQ(CheckTagsAgainstData(base.Dir() + "ZEBACC.DBF"), "");
}

// A tag whose expression the table library cannot evaluate (another
// program's function): the table opens, reads and changes what the tag does
// not read, and every change the tag would need is refused with a message
// that names it, leaving both files as they were.
TEST_P(OtherTags, TagNotUnderstoodIsLeftAsItIsAndStopsTheChangesItNeeds) {
  ASSERT_NO_FATAL_FAILURE(AddTags(base.Dir(), {{"XFUNC", "UPPER(NAME)", "", false, false}}));
  {
    xbase::DbfFile data;
    ASSERT_EQ(data.Open(base.Dir() + "ZEBACC.DBF", xbase::ShareMode::kExclusive),
              xbase::OpenStatus::kOpened);
    xbase::CdxIndex index;
    ASSERT_EQ(index.Open(xbase::CdxIndex::ProductionIndexPath(data.path()),
                         xbase::ShareMode::kExclusive, data.columns()),
              xbase::OpenStatus::kOpened);
    xbase::CdxTag* tag = index.FindTag("XFUNC");
    ASSERT_NE(tag, nullptr);
    xbase::CdxHeader* header = nullptr;
    std::string why;
    ASSERT_TRUE(index.cache().Header(tag->header_offset(), &header, &why));
    header->key_expression = "MYUPPER(NAME)";  // a function of the other program
    index.cache().MarkHeaderDirty(tag->header_offset());
    ASSERT_TRUE(index.Close());
  }
  const std::string dataPath = base.Dir() + "ZEBACC.DBF";
  const std::string indexPath = xbase::CdxIndex::ProductionIndexPath(dataPath);
  CTable* acc = base.Table(kAccTable);
  ASSERT_TRUE(acc->OpenAccess(GetParam(), SC_SAFE)) << acc->m_nLastError;
  AccRecord rec(acc, acc->GetIndex(kByCode));
  ASSERT_TRUE(rec.Goto(NC_FIRST, 1));
  // QTY is not named by the tag: the change goes through.
  rec.m_qty = 9;
  ASSERT_TRUE(rec.Update()) << rec.m_nLastError;
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  const std::string dataBefore = ReadFileBytes(dataPath);
  const std::string indexBefore = ReadFileBytes(indexPath);

  ASSERT_TRUE(acc->OpenAccess(GetParam(), SC_SAFE));
  Recorder::Reset();
  ASSERT_TRUE(rec.Goto(NC_FIRST, 1));
  std::snprintf(rec.m_name, sizeof rec.m_name, "OTHER");
  EXPECT_FALSE(rec.Update());
  EXPECT_EQ(rec.m_nLastError, TE_WRITE_FAILED);
  ASSERT_TRUE(rec.Goto(NC_FIRST, 1));
  EXPECT_FALSE(rec.Delete());
  EXPECT_EQ(rec.m_nLastError, TE_WRITE_FAILED);
  rec.Set("Z9", "NEW", 1, 1, 2451243);
  EXPECT_FALSE(rec.New());
  EXPECT_EQ(rec.m_nLastError, TE_WRITE_FAILED);
  ASSERT_EQ(Recorder::Boxes().size(), 3u);
  EXPECT_EQ(Recorder::Boxes()[0].caption, "Index Error");
  EXPECT_NE(Recorder::Boxes()[0].text.find("XFUNC (MYUPPER(NAME))"), std::string::npos)
      << Recorder::Boxes()[0].text;
  EXPECT_NE(Recorder::Boxes()[0].text.find("ACC"), std::string::npos);
  // ReIndex would lose the tag: it is refused, the file stays.
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  EXPECT_FALSE(acc->ReIndex());
  EXPECT_EQ(ReadFileBytes(dataPath), dataBefore);
  EXPECT_EQ(ReadFileBytes(indexPath), indexBefore);
}

INSTANTIATE_TEST_SUITE_P(BothShareModes, OtherTags, ::testing::Values(SMC_SHARED, SMC_EXCLUSIVE));

}  // namespace
