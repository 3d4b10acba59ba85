// The reference tables written by an independent xBase engine: every record
// and field read through DbfFile agrees with python3-dbfread, with the Perl
// XBase module and with the keys the writing engine put into its index.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "xbase/dbf_file.h"
#include "xbase_test_util.h"

namespace xbase {
namespace {

using xbase_test::FixturePath;
using xbase_test::RunCommand;
using xbase_test::ScriptPath;
using xbase_test::SplitLines;

// Checks DbfFile against four fixture tables by comparing what it reads with the output of two
// external scripts and with key listings. SetUp opens the parameter's table read-only and copies
// its records, deleted ones included, into records_. The parameterized tests then rebuild from
// those raw bytes the lines or keys the other side should show, and compare. A last, separate test
// writes to a temporary copy of PEOPLE, compares the file's bytes before and after, and runs both
// scripts on the result.
struct Reference {
  const char* table;
  uint32_t records;
  uint32_t deleted;  // counted from the IDELETED tag's key list
};

// HeaderAndColumns expects one and the same layout for each entry, so a table added here needs
// these six columns, a production index and its key files.
const Reference kReferences[] = {
    {"PEOPLE", 3000, 179},
    {"CHURN", 4018, 1148},
    {"EMPTY", 0, 0},
    {"ONE", 1, 0},
};

// The cast to unsigned char matters: where char is signed, a byte such as 0xE0 would otherwise
// give a negative index. With it, 0xE0 splits into 14 and 0 and becomes "e0".
std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    out += kDigits[u >> 4];
    out += kDigits[u & 15];
  }
  return out;
}

// Brings the hex digits of a key listing to the lower case that Hex writes. std::tolower is
// undefined for negative values other than EOF, hence the inner cast.
std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// Offsets count from the start of the record, whose byte 0 is the deletion flag, so NAME begins at
// 1.
std::string Field(const std::string& record, const Column& column) {
  return record.substr(column.offset, column.length);
}

// For an all-blank text find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text
// is erased.
std::string TrimRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Blanks inside the text stay. An all-blank text is already empty after TrimRight, and erase(0,
// npos) on it does nothing.
std::string TrimBoth(std::string text) {
  text = TrimRight(std::move(text));
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// A field as dbf_dump.pl shows what XBase made of it.
std::string AsPerlShowsIt(const std::string& raw, const Column& column) {
  // Character fields go out as hex, so that a tab or a high byte in the data cannot upset the
  // tab-separated line. Numbers and dates are compared as text without outer blanks.
  switch (column.type) {
    case 'C':
      return Hex(TrimRight(raw));
    case 'L': {
      char c = raw[0];
      // Searching a std::string keeps a NUL byte from matching, which strchr would find at the
      // terminator. Such a byte, a blank or a '?' ends as the empty string below.
      if (std::string("TtYy").find(c) != std::string::npos)
        return "1";
      if (std::string("FfNn").find(c) != std::string::npos)
        return "0";
      return "";
    }
    default:
      return TrimBoth(raw);
  }
}

// GoogleTest builds a new fixture object for each test, so each one opens and reads its table
// afresh and shares no state with the others.
class ReferenceTableTest : public ::testing::TestWithParam<Reference> {
 protected:
  void SetUp() override {
    path_ = FixturePath(std::string(GetParam().table) + ".dbf");
    ASSERT_EQ(table_.Open(path_, ShareMode::kShared, /*read_only=*/true), OpenStatus::kOpened)
        << table_.error_text();
    std::vector<char> buffer(table_.record_length());
    // Record numbers start at 1, so record n ends up at records_[n - 1]. The buffer is reused, and
    // each round copies it into a string of its own.
    for (uint32_t n = 1; n <= table_.record_count(); ++n) {
      ASSERT_EQ(table_.ReadRecord(n, buffer), ReadStatus::kOk) << n;
      records_.emplace_back(buffer.begin(), buffer.end());
    }
  }

  // Record numbers of the records listed in one tag's key file, with keys.
  std::map<uint32_t, std::string> Keys(const std::string& tag) {
    // A line holds the record number, a tab and the key: "12", tab, "4A4F" is stored as 12 ->
    // "4a4f". The map orders by record number, so the order of the listing is not checked here.
    std::map<uint32_t, std::string> keys;
    std::string text =
        xbase_test::ReadWholeFile(FixturePath(std::string(GetParam().table) + "." + tag + ".keys"));
    for (const std::string& line : SplitLines(text)) {
      size_t tab = line.find('\t');
      keys[static_cast<uint32_t>(std::stoul(line.substr(0, tab)))] = Lower(line.substr(tab + 1));
    }
    return keys;
  }

  std::string path_;
  DbfFile table_;
  std::vector<std::string> records_;
};

TEST_P(ReferenceTableTest, HeaderAndColumns) {
  EXPECT_EQ(table_.record_count(), GetParam().records);
  EXPECT_EQ(table_.version(), kVersionDbase3);
  EXPECT_TRUE(table_.has_production_index());
  // The 32-byte file header and six 32-byte column descriptors make 224, which leaves two bytes
  // before the first record.
  EXPECT_EQ(table_.header_length(), 226);
  // One byte of deletion flag plus the column lengths: 1 + 20 + 5 + 15 + 12 + 8 + 1 = 62.
  EXPECT_EQ(table_.record_length(), 62);
  struct Expected {
    const char* name;
    char type;
    uint16_t length, decimals;
    uint32_t offset;
  };
  // Each offset is the previous offset plus the previous length, for example 21 + 5 = 26 for
  // AMOUNT and 26 + 15 = 41 for QTY.
  const Expected expected[] = {{"NAME", 'C', 20, 0, 1},    {"CODE", 'C', 5, 0, 21},
                               {"AMOUNT", 'N', 15, 2, 26}, {"QTY", 'N', 12, 3, 41},
                               {"DT", 'D', 8, 0, 53},      {"FLAG", 'L', 1, 0, 61}};
  ASSERT_EQ(table_.columns().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Column& c = table_.columns()[i];
    EXPECT_EQ(c.name, expected[i].name);
    EXPECT_EQ(c.type, expected[i].type);
    EXPECT_EQ(c.length, expected[i].length);
    EXPECT_EQ(c.decimals, expected[i].decimals);
    EXPECT_EQ(c.offset, expected[i].offset);
  }
}

TEST_P(ReferenceTableTest, RecordsAsDbfreadReadsThem) {
  auto result = RunCommand({"/usr/bin/python3", ScriptPath("dbf_dump.py"), "raw", path_});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> theirs = SplitLines(result.out);
  std::vector<std::string> ours = {
      "COLUMNS\tNAME:C:20:0\tCODE:C:5:0\tAMOUNT:N:15:2\tQTY:N:12:3\t"
      "DT:D:8:0\tFLAG:L:1:0",
      "COUNT\t" + std::to_string(GetParam().records)};
  // The expected lines list the live records first and the deleted ones after them, each group in
  // file order, while the COUNT line covers both groups.
  for (bool deleted : {false, true}) {
    for (const std::string& record : records_) {
      if (DbfFile::IsDeleted(record) != deleted)
        continue;
      std::string line = deleted ? "D" : "L";
      for (const Column& column : table_.columns()) {
        line += "\t" + Hex(Field(record, column));
      }
      ours.push_back(line);
    }
  }
  EXPECT_EQ(ours, theirs);
}

TEST_P(ReferenceTableTest, RecordsAsPerlXBaseReadsThem) {
  auto result = RunCommand({"/usr/bin/perl", ScriptPath("dbf_dump.pl"), path_});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> theirs = SplitLines(result.out);
  // Two lines precede the records, so record i + 1 stands at theirs[i + 2]. Checking the size
  // first keeps that index in range.
  ASSERT_EQ(theirs.size(), records_.size() + 2);
  for (size_t i = 0; i < records_.size(); ++i) {
    const std::string& record = records_[i];
    std::string line = std::to_string(i + 1) + (DbfFile::IsDeleted(record) ? "\t1" : "\t0");
    for (const Column& column : table_.columns()) {
      line += "\t" + AsPerlShowsIt(Field(record, column), column);
    }
    ASSERT_EQ(line, theirs[i + 2]) << "record " << i + 1;
  }
}

// CODENAME (CODE+NAME) and DTAMT (DTOS(DT)+STR(AMOUNT,15,2)) list every live
// record with its column bytes; IDELETED lists exactly the deleted records.
TEST_P(ReferenceTableTest, RecordsAsTheWritingEngineIndexedThem) {
  const Column* code = FindColumn(table_.columns(), "CODE");
  const Column* name = FindColumn(table_.columns(), "NAME");
  const Column* dt = FindColumn(table_.columns(), "DT");
  const Column* amount = FindColumn(table_.columns(), "AMOUNT");
  ASSERT_TRUE(code && name && dt && amount);
  std::map<uint32_t, std::string> code_name, dt_amount;
  std::set<uint32_t> deleted;
  for (uint32_t n = 1; n <= records_.size(); ++n) {
    const std::string& record = records_[n - 1];
    if (DbfFile::IsDeleted(record)) {
      deleted.insert(n);
      continue;
    }
    code_name[n] = Hex(Field(record, *code) + Field(record, *name));
    // The raw AMOUNT bytes can stand for STR(AMOUNT,15,2) because the column itself is 15 wide
    // with 2 decimals, and DTOS gives the eight characters the date column stores.
    dt_amount[n] = Hex(Field(record, *dt) + Field(record, *amount));
  }
  EXPECT_EQ(deleted.size(), GetParam().deleted);
  EXPECT_EQ(code_name, Keys("CODENAME"));
  EXPECT_EQ(dt_amount, Keys("DTAMT"));
  std::set<uint32_t> listed_deleted;
  // Only the record numbers are compared; the key text of this tag is ignored.
  for (const auto& [n, key] : Keys("IDELETED")) {
    listed_deleted.insert(n);
  }
  EXPECT_EQ(deleted, listed_deleted);
}

TEST_P(ReferenceTableTest, NoSuchRecordBeyondTheCountBlanksTheBuffer) {
  std::vector<char> buffer(table_.record_length(), 'x');
  for (uint32_t n : {0u, GetParam().records + 1, 0xFFFFFFFFu}) {
    // Refilling with 'x' in each round keeps the blanks left by the previous call from passing as
    // the work of this one.
    std::fill(buffer.begin(), buffer.end(), 'x');
    EXPECT_EQ(table_.ReadRecord(n, buffer), ReadStatus::kNoSuchRecord) << n;
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(buffer.size(), ' '));
  }
}

// Changing a table another engine wrote keeps the header bytes this library
// does not own (byte 28, the code page mark, the reserved bytes) and leaves
// a file the independent readers still read.
TEST(ReferenceTableChangeTest, AppendAndRewriteKeepTheForeignHeader) {
  xbase_test::TempDir dir;
  std::string path = xbase_test::CopyFixture("PEOPLE.dbf", dir);
  const std::string before = xbase_test::ReadWholeFile(path);
  std::vector<std::string> records;
  {
    DbfFile table;
    ASSERT_EQ(table.Open(path, ShareMode::kExclusive), OpenStatus::kOpened);
    std::vector<char> buffer(table.record_length());
    ASSERT_EQ(table.ReadRecord(1, buffer), ReadStatus::kOk);
    std::string first(buffer.begin(), buffer.end());
    // Byte 0 is the deletion flag, so this changes the first character of NAME. The same bytes
    // then go to record 1 and to the appended record, which lets the checks below compare the two.
    first[1] = 'Z';
    ASSERT_TRUE(table.WriteRecord(1, {first.data(), first.size()}));
    uint32_t n = 0;
    ASSERT_TRUE(table.AppendRecord({first.data(), first.size()}, &n));
    EXPECT_EQ(n, 3001u);
    // The table is closed before the file is read back and handed to the scripts.
    ASSERT_TRUE(table.Close());
  }
  const std::string after = xbase_test::ReadWholeFile(path);
  // Growth by exactly one record means the new record took the place of the old end mark and one
  // new mark follows it.
  ASSERT_EQ(after.size(), before.size() + 62);
  // The comparison starts at byte 8 because the bytes before it hold the date of the last update
  // and the record count, which an append may change.
  EXPECT_EQ(after.substr(8, 226 - 8), before.substr(8, 226 - 8));  // lengths, flags, columns
  uint32_t count = 0;
  // The count is stored low byte first, so copying it straight into an integer relies on a
  // little-endian host.
  std::memcpy(&count, after.data() + 4, 4);
  EXPECT_EQ(count, 3001u);
  EXPECT_EQ(after[226 + 1], 'Z');
  EXPECT_EQ(after.substr(226 + 3000 * 62), after.substr(226, 62) + "\x1a");
  // Records 2 to 3000 must be untouched: 2999 records, starting one record length after the
  // header.
  EXPECT_EQ(after.substr(226 + 62, 2999 * 62), before.substr(226 + 62, 2999 * 62));

  auto python = RunCommand({"/usr/bin/python3", ScriptPath("dbf_dump.py"), "raw", path});
  ASSERT_EQ(python.exit_code, 0) << python.err;
  EXPECT_EQ(SplitLines(python.out)[1], "COUNT\t3001");
  auto perl = RunCommand({"/usr/bin/perl", ScriptPath("dbf_dump.pl"), path});
  ASSERT_EQ(perl.exit_code, 0) << perl.err;
  std::vector<std::string> lines = SplitLines(perl.out);
  ASSERT_EQ(lines.size(), 3003u);
  // Cutting each line at its first tab drops the record numbers 1 and 3001, so the deletion flag
  // and the fields must be equal.
  EXPECT_EQ(lines[2].substr(lines[2].find('\t')), lines.back().substr(lines.back().find('\t')));
}

// The table name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, ReferenceTableTest, ::testing::ValuesIn(kReferences),
                         [](const auto& info) { return std::string(info.param.table); });

}  // namespace
}  // namespace xbase
