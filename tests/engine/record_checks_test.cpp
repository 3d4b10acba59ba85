// What the checks of what is read catch: a value its column cannot hold,
// found both by the pass over a table when a base is opened and when a
// record is loaded, and a tag that lists another number of records than its
// filter passes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/record_checks.h"
#include "store_test_util.h"
#include "xbase/dbf_file.h"

using namespace engine_test;

namespace {

// Writes `text` over the column `column` of record `n` of the data file.
void PatchColumn(const std::string& path, uint32_t n, const std::string& column,
                 const std::string& text) {
  xbase::DbfFile file;
  ASSERT_EQ(file.Open(path, xbase::ShareMode::kExclusive), xbase::OpenStatus::kOpened);
  const xbase::Column* place = xbase::FindColumn(file.columns(), column);
  ASSERT_NE(place, nullptr) << column;
  ASSERT_EQ(text.size(), place->length) << column;
  std::vector<char> record(file.record_length());
  ASSERT_EQ(file.ReadRecord(n, record), xbase::ReadStatus::kOk);
  std::memcpy(record.data() + place->offset, text.data(), text.size());
  ASSERT_TRUE(file.WriteRecord(n, record));
  ASSERT_TRUE(file.Close());
}

// Sets or clears the deleted mark of record `n` without touching the index.
void MarkDeleted(const std::string& path, uint32_t n, bool deleted) {
  xbase::DbfFile file;
  ASSERT_EQ(file.Open(path, xbase::ShareMode::kExclusive), xbase::OpenStatus::kOpened);
  std::vector<char> record(file.record_length());
  ASSERT_EQ(file.ReadRecord(n, record), xbase::ReadStatus::kOk);
  xbase::DbfFile::SetDeleted(record, deleted);
  ASSERT_TRUE(file.WriteRecord(n, record));
  ASSERT_TRUE(file.Close());
}

// ACC with three sound records; the second is the one the cases change.
void FillAcc(TestBase& base) {
  CTable* acc = base.Table(kAccTable);
  ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
  AccRecord rec(acc);
  rec.Set("A1", "first", 1.5L, 3, CDate(1999, 2, 1).DayNumber());
  ASSERT_TRUE(rec.New());
  rec.Set("B1", "second", -20.25L, 0, CDate(2000, 2, 29).DayNumber());
  ASSERT_TRUE(rec.New());
  rec.Set("C1", "third");
  ASSERT_TRUE(rec.New());
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
}

TEST(RecordChecks, ValuesEachColumnCanAndCannotHold) {
  struct Case {
    const char* column;
    std::string text;
    bool bad;
  };
  const std::vector<Case> cases = {
      // Dates: blank or a real day.
      {"DAY", "        ", false},
      {"DAY", "20000229", false},
      {"DAY", "19990229", true},
      {"DAY", "19991340", true},
      {"DAY", "1999O615", true},
      {"DAY", "1999061 ", true},
      {"DAY", std::string("19990615", 7) + '\0', true},
      // Numbers: blanks, a sign, digits with at most one point, blanks.
      {"SUM", "            ", false},
      {"SUM", "      -12.50", false},
      {"SUM", "+12.5       ", false},
      {"SUM", "         12.", false},
      {"SUM", "        .125", false},
      {"SUM", "     12x45.0", true},
      {"SUM", "       1.2.3", true},
      {"SUM", "           -", true},
      {"SUM", "          . ", true},
      {"SUM", "      12  34", true},
      {"SUM", "     - 12.50", true},
      {"SUM", "1          5", true},
      {"SUM", "         1 5", true},
      {"SUM", "        1  5", true},
      {"QTY", "    7", false},
      {"QTY", "  7  ", false},
      {"QTY", "  1e5", true},
      {"QTY", std::string("   7") + '\0', true},
      // Characters: anything but a NUL with text after it.
      {"NAME", "          ", false},
      {"NAME", "name\x80\xff  ..", false},
      {"NAME", std::string("name") + std::string(6, '\0'), false},
      {"NAME", std::string("na\0me     ", 10), true},
      {"NAME", std::string("\0        x", 10), true},
      {"CODE", std::string("\0\0", 2), false},
      {"CODE", std::string("\0B", 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " \"" + c.text + "\"");
    TestBase base;
    FillAcc(base);
    ASSERT_NO_FATAL_FAILURE(PatchColumn(base.Dir() + "ZEBACC.DBF", 2, c.column, c.text));
    CTable* acc = base.Table(kAccTable);
    ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_SAFE));
    // The pass of the opening of a base. A changed key column also changes
    // no count: only the value is looked at.
    const TableRecordsCheck check = CheckTableRecords(*acc);
    EXPECT_FALSE(check.readFailed);
    EXPECT_FALSE(check.tagUnreadable);
    EXPECT_FALSE(check.keyCountsDiffer);
    EXPECT_EQ(check.badValue, c.bad);
    if (c.bad) {
      EXPECT_EQ(acc->m_damage.recNo, 2);
      EXPECT_EQ(acc->m_damage.column, c.column);
      EXPECT_EQ(acc->m_damage.text, c.text);
    }
    // Loading the record finds the same.
    acc->m_damage = CTableDamage{};
    AccRecord rec(acc);
    ASSERT_TRUE(rec.Goto(NC_FIRST, 0));
    EXPECT_EQ(rec.Goto(NC_NEXT, 0), !c.bad);
    if (c.bad) {
      EXPECT_EQ(rec.m_nLastError, TE_BAD_VALUE);
      EXPECT_EQ(acc->m_damage.recNo, 2);
      EXPECT_EQ(acc->m_damage.column, c.column);
      EXPECT_EQ(acc->m_damage.text, c.text);
    }
    ASSERT_TRUE(acc->CloseAccess(SC_FORCE));
  }
}

TEST(RecordChecks, DeletedRecordsAreNotCheckedForValues) {
  TestBase base;
  FillAcc(base);
  CTable* acc = base.Table(kAccTable);
  ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_SAFE));
  {
    AccRecord rec(acc);
    ASSERT_TRUE(rec.Goto(NC_FIRST, 0));
    ASSERT_TRUE(rec.Goto(NC_NEXT, 0));
    ASSERT_TRUE(rec.Delete());
  }
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  PatchColumn(base.Dir() + "ZEBACC.DBF", 2, "DAY", "19991340");
  ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_SAFE));
  const TableRecordsCheck check = CheckTableRecords(*acc);
  EXPECT_FALSE(check.badValue);
  EXPECT_FALSE(check.keyCountsDiffer);
  EXPECT_FALSE(check.tagUnreadable);
}

// The counts compare the tags with the records their filters pass: a deleted
// mark set or cleared behind the index's back changes what IDELETED (filter
// DELETED()) must list, and a record appended behind it what every tag must.
TEST(RecordChecks, TagsListingOtherRecordsThanTheirFiltersPass) {
  struct Case {
    const char* what;
    void (*damage)(const std::string& path);
    bool differ;
  };
  const std::vector<Case> cases = {
      {"untouched", [](const std::string&) {}, false},
      {"a live record marked deleted", [](const std::string& path) { MarkDeleted(path, 1, true); },
       true},
      {"a deleted record marked live", [](const std::string& path) { MarkDeleted(path, 3, false); },
       true},
      {"a record appended",
       [](const std::string& path) {
         xbase::DbfFile file;
         ASSERT_EQ(file.Open(path, xbase::ShareMode::kExclusive), xbase::OpenStatus::kOpened);
         std::vector<char> record(file.record_length(), ' ');
         record[1] = 'Z';
         ASSERT_TRUE(file.AppendRecord(record));
         ASSERT_TRUE(file.Close());
       },
       true},
      {"a key column changed", [](const std::string& path) { PatchColumn(path, 1, "CODE", "Q9"); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestBase base;
    FillAcc(base);
    CTable* acc = base.Table(kAccTable);
    ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_SAFE));
    {
      AccRecord rec(acc);
      ASSERT_TRUE(rec.Goto(NC_LAST, 0));
      ASSERT_TRUE(rec.Delete());
    }
    ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
    c.damage(base.Dir() + "ZEBACC.DBF");
    ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_SAFE));
    const TableRecordsCheck check = CheckTableRecords(*acc);
    EXPECT_FALSE(check.readFailed);
    EXPECT_FALSE(check.badValue);
    EXPECT_FALSE(check.tagUnreadable);
    EXPECT_EQ(check.keyCountsDiffer, c.differ);
    ASSERT_TRUE(acc->CloseAccess(SC_FORCE));
  }
}

// A table long enough to be read in several runs side by side is judged as
// one pass in record order judges it: the first damaged record in record
// order is the one named, a deleted one passed over, and the counts are the
// whole table's.
TEST(RecordChecks, ALongTableIsJudgedAsOnePassInRecordOrder) {
  constexpr uint32_t kLong = 100000;
  struct Case {
    const char* what;
    std::vector<uint32_t> bad;      // records whose N is made "  12x4"
    std::vector<uint32_t> deleted;  // marked deleted behind the index
    uint32_t named;                 // the record named; 0: none
    bool differ;
  };
  const std::vector<Case> cases = {
      {"sound", {}, {}, 0, false},
      {"damage in a later run and an earlier one", {90001, 40000, 99999}, {}, 40000, false},
      {"damage in the first and the last record", {kLong, 1}, {}, 1, false},
      {"damage in neighbours", {32769, 32768, 65537, 65536}, {}, 32768, false},
      {"damage in the last record", {kLong}, {}, kLong, false},
      {"damage in a deleted record, then in a live one", {50000, 80000}, {50000}, 80000, false},
      {"a record marked deleted in the middle", {}, {65536}, 0, true},
  };
  TestBase base;
  CTable* log = base.Table(kLogTable);
  const std::string path = base.Dir() + "ZEBLOG.DBF";
  ASSERT_TRUE(log->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
  {
    LogRecord rec(log);
    std::strcpy(rec.m_who, "W");
    ASSERT_TRUE(rec.New());
  }
  ASSERT_TRUE(log->CloseAccess(SC_SAFE));
  {
    // The others appended behind the index, each with its own number.
    xbase::DbfFile file;
    ASSERT_EQ(file.Open(path, xbase::ShareMode::kExclusive), xbase::OpenStatus::kOpened);
    const xbase::Column* number = xbase::FindColumn(file.columns(), "N");
    ASSERT_NE(number, nullptr);
    std::vector<char> record(file.record_length());
    ASSERT_EQ(file.ReadRecord(1, record), xbase::ReadStatus::kOk);
    while (file.record_count() < kLong) {
      const std::string text = std::to_string(file.record_count() + 1);
      std::memset(record.data() + number->offset, ' ', number->length);
      std::memcpy(record.data() + number->offset + number->length - text.size(), text.data(),
                  text.size());
      ASSERT_TRUE(file.AppendRecord(record));
    }
    ASSERT_TRUE(file.Close());
  }
  const std::string sound = path + ".sound";
  std::filesystem::copy_file(path, sound);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::copy_file(sound, path, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(log->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
    ASSERT_TRUE(log->ReIndex());
    ASSERT_TRUE(log->CloseAccess(SC_SAFE));
    for (const uint32_t n : c.bad)
      ASSERT_NO_FATAL_FAILURE(PatchColumn(path, n, "N", "  12x4"));
    for (const uint32_t n : c.deleted)
      ASSERT_NO_FATAL_FAILURE(MarkDeleted(path, n, true));
    ASSERT_TRUE(log->OpenAccess(SMC_EXCLUSIVE, SC_SAFE));
    log->m_damage = CTableDamage{};
    const TableRecordsCheck check = CheckTableRecords(*log);
    EXPECT_FALSE(check.readFailed);
    EXPECT_FALSE(check.tagUnreadable);
    EXPECT_EQ(check.badValue, c.named != 0);
    EXPECT_EQ(log->m_damage.recNo, static_cast<int32_t>(c.named));
    if (c.named != 0) {
      EXPECT_EQ(log->m_damage.column, "N");
      EXPECT_EQ(log->m_damage.text, "  12x4");
    } else {
      EXPECT_EQ(check.keyCountsDiffer, c.differ);
    }
    ASSERT_TRUE(log->CloseAccess(SC_FORCE));
  }
}

// What the table holds in its buffers and has not yet written is what the
// check reads.
TEST(RecordChecks, ARecordNotYetWrittenOutIsChecked) {
  TestBase base;
  FillAcc(base);
  CTable* acc = base.Table(kAccTable);
  ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_SAFE));
  xbase::DbfFile& data = *acc->m_pOpenState->data;
  ASSERT_TRUE(data.write_buffering());
  std::vector<char> record(data.record_length());
  ASSERT_EQ(data.ReadRecord(2, record), xbase::ReadStatus::kOk);
  const xbase::Column* day = xbase::FindColumn(data.columns(), "DAY");
  ASSERT_NE(day, nullptr);
  std::memcpy(record.data() + day->offset, "1999O615", 8);
  ASSERT_TRUE(data.WriteRecord(2, record));
  const TableRecordsCheck check = CheckTableRecords(*acc);
  EXPECT_TRUE(check.badValue);
  EXPECT_EQ(acc->m_damage.recNo, 2);
  EXPECT_EQ(acc->m_damage.text, "1999O615");
  ASSERT_TRUE(acc->CloseAccess(SC_FORCE));
}

}  // namespace
