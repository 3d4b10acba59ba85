// A roll-up of an existing base whose indexes carry tags another program
// added, over the wider expression set (LOWER, DTOC, IIF, SPACE, STRZERO,
// YEAR, MONTH, DAY, CHR, ASC, TRANSFORM, ALLTRIM, LTRIM, RTRIM, PADL, PADR,
// CTOD, VAL, numeric and date arithmetic, FOR clauses with comparisons and
// .AND./.OR./.NOT.): the job succeeds, the existing base's files are byte
// for byte as they were (its work tables aside), and the extra tags of the
// work table the job empties and refills there stay equal to its records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"

namespace {

constexpr const char* kDate = "01.07.1999";

// Rebuilds the production index of `dataPath` with its own tags and `extra`.
void AddTags(const std::string& dataPath, const std::vector<xbase::CdxTagSpec>& extra) {
  xbase::DbfFile data;
  ASSERT_EQ(data.Open(dataPath, xbase::ShareMode::kExclusive), xbase::OpenStatus::kOpened)
      << dataPath;
  const std::string path = xbase::CdxIndex::ProductionIndexPath(dataPath);
  std::vector<xbase::CdxTagSpec> specs;
  {
    xbase::CdxIndex index;
    ASSERT_EQ(index.Open(path, xbase::ShareMode::kExclusive, data.columns()),
              xbase::OpenStatus::kOpened)
        << index.error_text();
    specs = index.Specs();
  }
  specs.insert(specs.end(), extra.begin(), extra.end());
  xbase::CdxIndex index;
  ASSERT_EQ(index.Create(path, xbase::ShareMode::kExclusive, data, specs),
            xbase::CdxBuildResult::kDone)
      << index.error_text();
}

// Every tag of the index of `dataPath` against the keys of its records;
// the names of the tags that differ, and of `expected` tags that are missing.
std::string TagsAgainstData(const std::string& dataPath, const std::vector<std::string>& expected) {
  xbase::DbfFile data;
  if (data.Open(dataPath, xbase::ShareMode::kShared, true) != xbase::OpenStatus::kOpened)
    return "cannot open " + dataPath;
  xbase::CdxIndex index;
  if (index.Open(xbase::CdxIndex::ProductionIndexPath(dataPath), xbase::ShareMode::kShared,
                 data.columns()) != xbase::OpenStatus::kOpened) {
    return "cannot open the index: " + index.error_text();
  }
  std::string differences;
  for (const std::string& name : expected) {
    if (index.FindTag(name) == nullptr)
      differences += name + " missing\n";
  }
  std::vector<char> record(data.record_length());
  for (const auto& tag : index.tags()) {
    using Entry = std::pair<std::vector<uint8_t>, int64_t>;
    std::vector<Entry> keys;
    for (uint32_t n = 1; n <= data.record_count(); ++n) {
      data.ReadRecord(n, record);
      std::vector<uint8_t> key(tag->key_length());
      if (tag->KeyOf(reinterpret_cast<const uint8_t*>(record.data()), key.data()))
        keys.emplace_back(std::move(key), n);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<Entry> walked;
    for (bool ok = tag->Top(); ok && !tag->eof();) {
      walked.emplace_back(
          std::vector<uint8_t>(tag->current_key(), tag->current_key() + tag->key_length()),
          tag->current_record());
      int64_t moved = 0;
      ok = tag->Skip(1, &moved) && moved == 1;
    }
    if (walked != keys) {
      differences += tag->name() + ": " + std::to_string(walked.size()) + " keys, " +
                     std::to_string(keys.size()) + " expected\n";
    }
  }
  return differences;
}

bool IsWorkTableFile(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name == "zebwrap.dbf" || name == "zebwrap.cdx" || name == "zebentr.dbf" ||
         name == "zebentr.cdx";
}

e2e::DirectoryFiles WithoutWorkTables(e2e::DirectoryFiles files) {
  for (auto it = files.begin(); it != files.end();) {
    it = IsWorkTableFile(it->first) ? files.erase(it) : std::next(it);
  }
  return files;
}

TEST(ExtraTagsTest, RollUpLeavesTheBaseAsItWasAndKeepsTheExtraTagsRight) {
  e2e::ScratchDir scratch;
  const std::string from = scratch.Sub("old");
  std::string why;
  ASSERT_TRUE(e2e::MakeSampleBase(from, {"--operations", "600", "--seed", "11"}, &why)) << why;
  const std::string live = ".NOT.DELETED()";
  const std::vector<xbase::CdxTagSpec> operations = {
      {"XLOWER", "LOWER(OPDEBIT)+RTRIM(OPCREDIT)", live, false, false},
      {"XDTOC", "DTOC(OPDATE)", "", false, false},
      {"XIIF", "IIF(OPSUM > 0, \"+\", \"-\")+OPJOUR", live, false, false},
      {"XSPACE", "SPACE(2)+OPSER+CHR(ASC(OPSER)+1)", "", false, false},
      {"XSTRZERO", "STRZERO(OPNUM,10)+STRZERO(OPLINE,6)", live, false, false},
      {"XYMD", "STR(YEAR(OPDATE),4)+STR(MONTH(OPDATE),2)+STR(DAY(OPDATE),2)", "", false, false},
      {"XTRANS", "TRANSFORM(OPSUM,\"9999999999999999.99\")+TRANSFORM(OPDOC,\"@!\")", live, false,
       false},
      {"XPAD", "PADL(ALLTRIM(OPDOC),12)+PADR(LTRIM(OPSTATUS),5,\"_\")", "", false, false},
      {"XCTOD", "DTOS(CTOD(DTOC(OPDATE)))+STR(VAL(OPDOC),12)", live, false, false},
      {"XSUM2", "OPSUM*2-OPVSUM/4", live, false, false},
      {"XNEXT", "OPDATE+1", "", false, false},
      {"XFOR", "OPNUM",
       "(OPSUM > 1000 .AND. .NOT. DELETED()) .OR. OPMARK = 1 .OR. OPDATE - 30 < CTOD(\"01.01.99\")",
       false, false},
  };
  ASSERT_NO_FATAL_FAILURE(AddTags(from + "/ZEBOPER.DBF", operations));
  const std::vector<xbase::CdxTagSpec> balances = {
      {"XBLSUM", "STR(BLSUM*100,22,0)+LOWER(BLSUBK)", "", false, false},
      {"XBLIIF", "IIF(BLSUM < 0 .OR. BLVSUM < 0, \"D\", \"C\")+BLACC", live, false, false},
      {"XBLPASS", "BLPASS % 7", "BLPASS > 0 .AND. .NOT. DELETED()", false, false},
  };
  const std::string work = from + "/" + e2e::FindFileNoCase(from, "zebwrap.dbf");
  ASSERT_NO_FATAL_FAILURE(AddTags(work, balances));
  std::vector<std::string> names;
  for (const auto& spec : operations)
    names.push_back(spec.name);
  ASSERT_EQ(TagsAgainstData(from + "/ZEBOPER.DBF", names), "");
  const e2e::DirectoryFiles before = WithoutWorkTables(e2e::ReadDirectoryFiles(from));

  const std::string to = scratch.Sub("new");
  const e2e::ChildResult run =
      e2e::RunChild(e2e::JobCommand(e2e::ProgramPath(), from, to, kDate, {"--yes"}));
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_NE(run.err.find("Перенос информации завершен успешно"), std::string::npos)
      << run.Describe();
  const e2e::ChildResult check = e2e::CheckRollUp(from, to, kDate);
  EXPECT_TRUE(check.exited && check.status == 0) << check.Describe();

  EXPECT_TRUE(WithoutWorkTables(e2e::ReadDirectoryFiles(from)) == before)
      << "the existing base was changed";
  EXPECT_EQ(TagsAgainstData(from + "/ZEBOPER.DBF", names), "");
  std::vector<std::string> balanceNames;
  for (const auto& spec : balances)
    balanceNames.push_back(spec.name);
  EXPECT_EQ(TagsAgainstData(work, balanceNames), "");
}

}  // namespace
