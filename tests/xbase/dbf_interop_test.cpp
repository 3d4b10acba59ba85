// Tables this library creates and fills are read back by two independent
// readers, python3-dbfread and the Perl XBase module, run as separate
// processes on the finished files.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "xbase/dbf_file.h"
#include "xbase_test_util.h"

namespace xbase {
namespace {

using xbase_test::ReadWholeFile;
using xbase_test::RunCommand;
using xbase_test::ScriptPath;
using xbase_test::SplitLines;
using xbase_test::TempDir;
using xbase_test::WriteWholeFile;

// RecordOf lays these fields out by literal widths and kColumnLine spells them out as text, so a
// column change has to be made in all three places. With the deletion mark in front, a record is 1
// + 20 + 15 + 12 + 10 + 8 + 1 = 67 bytes.
const std::vector<ColumnSpec> kColumns = {
    {"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 15, 2}, {"QTY", 'N', 12, 3},
    {"RATE", 'F', 10, 4}, {"DT", 'D', 8, 0},      {"FLAG", 'L', 1, 0},
};

std::string ToCp866(const std::string& utf8) {
  iconv_t cd = iconv_open("CP866", "UTF-8");
  // CP866 spends one byte on a character and UTF-8 at least one, so the input's size is always
  // room enough. "Иванов Пётр" goes in as 21 bytes and comes out as 11, which leaves out_left at
  // 10 for the resize below to cut off.
  std::string out(utf8.size(), '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* to = out.data();
  size_t out_left = out.size();
  size_t rc = iconv(cd, &in, &in_left, &to, &out_left);
  iconv_close(cd);
  // A character without a CP866 code is reported here, but the test goes on with whatever was
  // converted before it.
  EXPECT_NE(rc, static_cast<size_t>(-1)) << utf8;
  out.resize(out.size() - out_left);
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned because CP866 letters lie above 0x7f: a signed char would give
  // a negative index. "Я" is 0x9f and yields "9f".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The text must fit the width, since the unsigned subtraction would otherwise wrap round to a huge
// count.
std::string PadLeft(const std::string& text, size_t width) {
  return std::string(width - text.size(), ' ') + text;
}

// Width counts bytes, so a name has to be in CP866 before it is padded; in UTF-8 each Cyrillic
// letter would count twice.
std::string PadRight(const std::string& text, size_t width) {
  return text + std::string(width - text.size(), ' ');
}

// One record: the field texts as they go into the file, and what each
// reader must make of them.
struct Row {
  bool deleted;
  std::string name;  // UTF-8; stored in code page 866
  std::string amount, qty, rate, date;
  char flag;
  std::string dbfread;  // dbf_dump.py values: fields after the mark
  std::string perl;     // dbf_dump.pl: fields after number and deleted flag (name hex added)
};

// The rows cover a plain record, a deleted one, an all-blank one, numbers that fill AMOUNT and QTY
// to the last byte, and numbers written with fewer decimals than their column has. For the last,
// "42" stays 42 in the dbfread text but becomes 42.00 in the Perl text.
const std::vector<Row> kRows = {
    {false, "Иванов Пётр", "1234.50", "0.125", "3.1416", "20240229", 'T',
     "Иванов Пётр\t1234.5\t0.125\t3.1416\t2024-02-29\tT", "1234.50\t0.125\t3.1416\t20240229\t1"},
    {true, "Deleted row", "-0.01", "-7.000", "0.0000", "19991231", 'F',
     "Deleted row\t-0.01\t-7.0\t0.0\t1999-12-31\tF", "-0.01\t-7.000\t0.0000\t19991231\t0"},
    {false, "", "", "", "", "", '?', "\t<none>\t<none>\t<none>\t<none>\t<none>", "\t\t\t\t"},
    {false, "ЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯ", "999999999999.99", "99999999.999", "-99.9999", "18991231", 'y',
     "ЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯ\t999999999999.99\t99999999.999\t-99.9999\t1899-12-31\tT",
     "999999999999.99\t99999999.999\t-99.9999\t18991231\t1"},
    {false, "ёлка, 42", "42", "3", "-1.5", "20000101", 'n', "ёлка, 42\t42\t3\t-1.5\t2000-01-01\tF",
     "42.00\t3.000\t-1.5000\t20000101\t0"},
};

std::string RecordOf(const Row& row) {
  std::string record = row.deleted ? "*" : " ";
  record += PadRight(ToCp866(row.name), 20);
  record += PadLeft(row.amount, 15) + PadLeft(row.qty, 12) + PadLeft(row.rate, 10);
  // A date is not padded, so it must be either empty or exactly eight characters.
  record += row.date.empty() ? std::string(8, ' ') : row.date;
  record += row.flag;
  return record;
}

const char kColumnLine[] =
    "COLUMNS\tNAME:C:20:0\tAMOUNT:N:15:2\tQTY:N:12:3\tRATE:F:10:4\tDT:D:8:0\tFLAG:L:1:0";

// Live records come first and deleted ones after them, while COUNT includes both. For kRows that
// is COUNT 5, then rows 1, 3, 4 and 5 marked L, then row 2 marked D.
std::vector<std::string> AsDbfreadReads(const std::vector<Row>& rows) {
  std::vector<std::string> lines = {kColumnLine, "COUNT\t" + std::to_string(rows.size())};
  for (bool deleted : {false, true}) {
    for (const Row& row : rows) {
      if (row.deleted == deleted) {
        lines.push_back(std::string(deleted ? "D" : "L") + "\t" + row.dbfread);
      }
    }
  }
  return lines;
}

// Records stay in file order here, numbered from 1, with deletion as 1 or 0. The name is compared
// as hex of its CP866 bytes without the padding, so this check involves no decoding.
std::vector<std::string> AsPerlReads(const std::vector<Row>& rows) {
  std::vector<std::string> lines = {kColumnLine, "COUNT\t" + std::to_string(rows.size())};
  for (size_t i = 0; i < rows.size(); ++i) {
    lines.push_back(std::to_string(i + 1) + (rows[i].deleted ? "\t1\t" : "\t0\t") +
                    Hex(ToCp866(rows[i].name)) + "\t" + rows[i].perl);
  }
  return lines;
}

// The readers open the file by path, so everything must have reached it before this call. A failed
// ASSERT leaves only this function: Perl is then skipped, but the calling test carries on.
void ExpectReadersSee(const std::string& path, const std::vector<Row>& rows) {
  auto python = RunCommand({"/usr/bin/python3", ScriptPath("dbf_dump.py"), "values", path});
  ASSERT_EQ(python.exit_code, 0) << python.err;
  EXPECT_EQ(SplitLines(python.out), AsDbfreadReads(rows));
  auto perl = RunCommand({"/usr/bin/perl", ScriptPath("dbf_dump.pl"), path});
  ASSERT_EQ(perl.exit_code, 0) << perl.err;
  EXPECT_EQ(SplitLines(perl.out), AsPerlReads(rows));
}

// The parameter is handed to Create as its third argument, and what the readers are expected to
// see does not depend on it.
class InteropTest : public ::testing::TestWithParam<bool> {};

TEST_P(InteropTest, CreatedAndFilledTableReadsBackInBothReaders) {
  TempDir dir;
  std::string path = dir.Path("INTEROP.DBF");
  DbfFile table;
  ASSERT_EQ(table.Create(path, kColumns, GetParam()), OpenStatus::kOpened);
  for (const Row& row : kRows) {
    std::string record = RecordOf(row);
    ASSERT_EQ(record.size(), table.record_length());
    ASSERT_TRUE(table.AppendRecord({record.data(), record.size()}));
  }
  ASSERT_TRUE(table.Close());
  ExpectReadersSee(path, kRows);
}

TEST_P(InteropTest, PackedAndEmptiedTablesReadBackInBothReaders) {
  TempDir dir;
  std::string path = dir.Path("interop.dbf");
  DbfFile table;
  ASSERT_EQ(table.Create(path, kColumns, GetParam()), OpenStatus::kOpened);
  for (const Row& row : kRows) {
    std::string record = RecordOf(row);
    ASSERT_TRUE(table.AppendRecord({record.data(), record.size()}));
  }
  ASSERT_TRUE(table.Pack());
  // The table stays open while the other processes read, so Flush does here what Close does in the
  // test above.
  ASSERT_TRUE(table.Flush());
  // Four rows remain, and Perl's numbers close up over the gap: the blank row, third before, is
  // now expected as record 2.
  std::vector<Row> live;
  for (const Row& row : kRows) {
    if (!row.deleted)
      live.push_back(row);
  }
  ExpectReadersSee(path, live);

  ASSERT_TRUE(table.Zap());
  // No Flush comes between, so Zap alone must leave a readable file with its columns intact and
  // COUNT 0.
  ExpectReadersSee(path, {});
}

// A reader that goes by the header's code page mark, told no encoding,
// decodes the Russian text of a table this library created; told nothing by
// a table without the mark, it cannot.
TEST_P(InteropTest, CreatedTableNamesItsCodePage) {
  TempDir dir;
  std::string path = dir.Path("ZEBOPER.DBF");
  DbfFile table;
  ASSERT_EQ(table.Create(path, kColumns, GetParam()), OpenStatus::kOpened);
  for (const Row& row : kRows) {
    std::string record = RecordOf(row);
    ASSERT_TRUE(table.AppendRecord({record.data(), record.size()}));
  }
  ASSERT_TRUE(table.Close());
  auto marked = RunCommand({"/usr/bin/python3", ScriptPath("dbf_dump.py"), "marked", path});
  ASSERT_EQ(marked.exit_code, 0) << marked.err;
  EXPECT_EQ(SplitLines(marked.out), AsDbfreadReads(kRows));

  std::string bytes = ReadWholeFile(path);
  bytes[kCodePageMarkOffset] = 0;
  WriteWholeFile(path, bytes);
  auto unmarked = RunCommand({"/usr/bin/python3", ScriptPath("dbf_dump.py"), "marked", path});
  EXPECT_NE(unmarked.exit_code, 0);
  // The error's name is checked as well, because a missing script or file would also give a
  // non-zero exit code.
  EXPECT_NE(unmarked.err.find("UnicodeDecodeError"), std::string::npos) << unmarked.err;
}

INSTANTIATE_TEST_SUITE_P(ProductionIndexFlag, InteropTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Set" : "Clear"; });

}  // namespace
}  // namespace xbase
