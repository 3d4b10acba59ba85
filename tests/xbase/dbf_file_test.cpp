// DbfFile: creating tables, the header it writes, the write paths (write,
// append, pack, zap), write buffering, the record count between two openers
// and the refusal of malformed files.
#include "xbase/dbf_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "xbase_test_util.h"

namespace xbase {
namespace {

using xbase_test::ReadWholeFile;
using xbase_test::TempDir;
using xbase_test::WriteWholeFile;

// Five columns, one for each type Create is given here. Some names are in lower or mixed case on
// purpose: the header must hold them in upper case, which the first create test compares.
const std::vector<ColumnSpec> kColumns = {
    {"name", 'C', 10, 0}, {"Amount", 'N', 12, 2}, {"RATE", 'F', 8, 3},
    {"DT", 'D', 8, 0},    {"flag", 'L', 1, 0},
};
// One byte for the deletion flag, then the five column lengths in order: 1 + 10 + 12 + 8 + 8 + 1 =
// 40. A change of kColumns must be carried over here, below and into the format string of Record.
constexpr uint16_t kRecordLength = 1 + 10 + 12 + 8 + 8 + 1;
// A 32-byte prefix, one 32-byte descriptor for each of the five columns and the terminator byte:
// 32 + 160 + 1 = 193, which is also the offset of record 1.
constexpr uint16_t kHeaderLength = 32 + 5 * 32 + 1;

// Copies the bytes in the machine's own order. The header stores its numbers low byte first, so
// the values come out right on a little-endian machine. The caller makes sure that four bytes
// exist at `at`.
uint32_t Get32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

uint16_t Get16(const std::string& bytes, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, bytes.data() + at, 2);
  return v;
}

// A record of kColumns whose every byte depends on `tag`.
std::string Record(int tag, bool deleted = false) {
  // Larger than the 40 characters a record needs, so the terminating zero that snprintf adds has
  // room.
  char text[64];
  // Each width matches a column, so tag 1 gives a blank flag, "r1" padded to 10, "1.25" in 12,
  // "0.125" in 8, "20000102" and "T". The widths are minimums: a tag whose eighth needs more than
  // 8 characters would shift the rest. The lowest tag used, -4947, gives "-618.375", which just
  // fits.
  std::snprintf(text, sizeof text, "%c%-10.10s%12.2f%8.3f%08d%c", deleted ? '*' : ' ',
                ("r" + std::to_string(tag)).c_str(), tag * 1.25, tag / 8.0, 20000101 + tag % 28,
                tag % 2 ? 'T' : 'F');
  // Takes exactly 40 bytes, so the text must have come out at least that long; the length is not
  // checked here.
  return std::string(text, kRecordLength);
}

// The buffer starts as question marks, so bytes the read left alone show up in the caller's
// comparison. A failure is recorded with EXPECT because the ASSERT macros cannot be used in a
// function that returns a value.
std::string Read(DbfFile& table, uint32_t n) {
  std::string buffer(table.record_length(), '?');
  EXPECT_EQ(table.ReadRecord(n, {buffer.data(), buffer.size()}), ReadStatus::kOk) << n;
  return buffer;
}

// Returns the record number the table reported through its out parameter, counted from 1. It stays
// 0 if the append fails, which is no valid record number.
uint32_t Append(DbfFile& table, const std::string& record) {
  uint32_t n = 0;
  EXPECT_TRUE(table.AppendRecord({record.data(), record.size()}, &n)) << table.error_text();
  return n;
}

// The file as it must be after `records` were written: header count, the
// records, one end-of-file byte.
void ExpectFileHolds(const std::string& path, const std::vector<std::string>& records) {
  std::string bytes = ReadWholeFile(path);
  // Must be fatal: the substr calls below throw when they start past the end of a shorter file.
  // Five records, for example, need 193 + 5 * 40 + 1 = 394 bytes. The exact size also reveals
  // bytes left behind by a pack or a zap.
  ASSERT_EQ(bytes.size(), kHeaderLength + records.size() * kRecordLength + 1);
  EXPECT_EQ(Get32(bytes, 4), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(bytes.substr(kHeaderLength + i * kRecordLength, kRecordLength), records[i]) << i;
  }
  EXPECT_EQ(bytes.back(), '\x1a');
}

TEST(DbfCreateTest, WritesADbase3HeaderAndReopens) {
  // Both values of the flag are created from scratch, as it shows in the header byte and again
  // after reopening.
  for (bool production_index : {false, true}) {
    TempDir dir;
    std::string path = dir.Path("T.DBF");
    DbfFile table;
    ASSERT_EQ(table.Create(path, kColumns, production_index), OpenStatus::kOpened)
        << table.error_text();
    ASSERT_TRUE(table.Close());

    std::string bytes = ReadWholeFile(path);
    // An empty table is its header and the end-of-file byte: 194 bytes.
    ASSERT_EQ(bytes.size(), kHeaderLength + 1u);
    EXPECT_EQ(bytes[0], 3);
    DbfDate today = Today();
    // The year is one byte counted from 1900, so 2025 is stored as 125. The cast matters from 2028
    // on, when the value 128 would read as negative where char is signed.
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), today.year - 1900);
    EXPECT_EQ(bytes[2], today.month);
    EXPECT_EQ(bytes[3], today.day);
    EXPECT_EQ(Get32(bytes, 4), 0u);
    EXPECT_EQ(Get16(bytes, 8), kHeaderLength);
    EXPECT_EQ(Get16(bytes, 10), kRecordLength);
    EXPECT_EQ(bytes[28], production_index ? 1 : 0);
    EXPECT_EQ(static_cast<uint8_t>(bytes[29]), kCodePageMark866);  // code page 866
    // The length is passed because the literal contains zero bytes, at which a plain conversion
    // would stop. The field is 11 bytes: "NAME", made from "name", and seven zeros.
    EXPECT_EQ(bytes.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(bytes[32 + 11], 'C');
    // Byte 192 ends the column list and byte 193, where record 1 would start, is the end-of-file
    // mark.
    EXPECT_EQ(bytes[kHeaderLength - 1], '\x0d');
    EXPECT_EQ(bytes[kHeaderLength], '\x1a');

    ASSERT_EQ(table.Open(path, ShareMode::kShared), OpenStatus::kOpened) << table.error_text();
    EXPECT_EQ(table.has_production_index(), production_index);
    EXPECT_EQ(table.record_count(), 0u);
    ASSERT_EQ(table.columns().size(), kColumns.size());
    const char* names[] = {"NAME", "AMOUNT", "RATE", "DT", "FLAG"};
    // Column offsets count from the start of the record, whose byte 0 is the deletion flag. The
    // expected values are therefore 1, 11, 23, 31 and 39, and the last column ends at 40.
    uint32_t offset = 1;
    for (size_t i = 0; i < kColumns.size(); ++i) {
      const Column& c = table.columns()[i];
      EXPECT_EQ(c.name, names[i]);
      EXPECT_EQ(c.type, kColumns[i].type);
      EXPECT_EQ(c.length, kColumns[i].length);
      EXPECT_EQ(c.decimals, kColumns[i].decimals);
      EXPECT_EQ(c.offset, offset);
      offset += c.length;
    }
  }
}

TEST(DbfCreateTest, ProductionIndexFlagCanBeSetLater) {
  TempDir dir;
  std::string path = dir.Path("T.DBF");
  DbfFile table;
  ASSERT_EQ(table.Create(path, kColumns, false), OpenStatus::kOpened);
  Append(table, Record(1));
  // Changes the header after an append. Both changes have to be in the file after Close: the flag
  // at byte 28 and the count of 1 at byte 4, so neither header update may undo the other.
  ASSERT_TRUE(table.SetProductionIndex(true));
  ASSERT_TRUE(table.Close());
  std::string bytes = ReadWholeFile(path);
  EXPECT_EQ(bytes[28], 1);
  EXPECT_EQ(Get32(bytes, 4), 1u);
  ASSERT_EQ(table.Open(path, ShareMode::kShared), OpenStatus::kOpened);
  EXPECT_TRUE(table.has_production_index());
  ASSERT_TRUE(table.SetProductionIndex(false));  // unbuffered: on disk at once
  EXPECT_EQ(ReadWholeFile(path)[28], 0);
  // The header rewrite must leave the record area as it was.
  EXPECT_EQ(Read(table, 1), Record(1));
}

// A table this library did not create keeps its code page mark through
// every change: the mark says how its text is stored, which no change of
// ours alters.
TEST(DbfCreateTest, AnOpenedTableKeepsItsCodePageMarkThroughEveryChange) {
  const uint8_t marks[] = {0x00, kCodePageMark866, 0xC9 /* 1251 */, 0x26 /* 866, old mark */};
  for (uint8_t mark : marks) {
    SCOPED_TRACE(static_cast<int>(mark));
    TempDir dir;
    std::string path = dir.Path("T.DBF");
    DbfFile table;
    ASSERT_EQ(table.Create(path, kColumns, false), OpenStatus::kOpened);
    Append(table, Record(1));
    ASSERT_TRUE(table.Close());
    std::string bytes = ReadWholeFile(path);
    // Create writes the 866 mark itself, so another mark can be had here only by patching the
    // closed file.
    bytes[kCodePageMarkOffset] = static_cast<char>(mark);
    WriteWholeFile(path, bytes);

    ASSERT_EQ(table.Open(path, ShareMode::kExclusive), OpenStatus::kOpened);
    // Marked deleted, so that the Pack below has a record to remove and does not end as a mere
    // copy of the table.
    Append(table, Record(2, true));
    std::string rewritten = Record(3);
    ASSERT_TRUE(table.WriteRecord(1, {rewritten.data(), rewritten.size()}));
    ASSERT_TRUE(table.SetProductionIndex(true));
    ASSERT_TRUE(table.Pack());
    ASSERT_TRUE(table.UpdateHeader());
    ASSERT_TRUE(table.Flush());
    // Looked at before Zap, so that a mark lost by one of the calls above is told apart from one
    // lost by Zap or by the append after it.
    EXPECT_EQ(static_cast<uint8_t>(ReadWholeFile(path)[kCodePageMarkOffset]), mark);
    ASSERT_TRUE(table.Zap());
    Append(table, Record(4));
    ASSERT_TRUE(table.Close());
    bytes = ReadWholeFile(path);
    EXPECT_EQ(Get32(bytes, 4), 1u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[kCodePageMarkOffset]), mark);
  }
}

TEST(DbfCreateTest, RefusesColumnListsItCannotWrite) {
  // Each list breaks one rule, the first by having no columns at all. "ELEVENCHARS" has 11
  // characters, which would leave no zero byte in the 11-byte name field. The number of length 4
  // with 3 decimals fails because even "0.125" takes 5 characters.
  const std::vector<std::vector<ColumnSpec>> bad = {
      {},
      {{"ELEVENCHARS", 'C', 5, 0}},
      {{"", 'C', 5, 0}},
      {{"A-B", 'C', 5, 0}},
      {{"A", 'C', 5, 0}, {"a", 'N', 5, 0}},  // the same name in another case
      {{"MEMO", 'M', 10, 0}},
      {{"X", 'C', 0, 0}},
      {{"X", 'C', 255, 0}},
      {{"X", 'N', 21, 0}},
      {{"X", 'N', 4, 3}},  // no room for the point and a digit
      {{"X", 'D', 7, 0}},
      {{"X", 'L', 2, 0}},
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    TempDir dir;
    DbfFile table;
    EXPECT_EQ(table.Create(dir.Path("t.dbf"), bad[i], false), OpenStatus::kFailed);
    EXPECT_FALSE(table.error_text().empty());
    // The columns are checked before the file is made, so a refused list leaves nothing on disk. A
    // check moved after the creation would fail here.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("t.dbf")));
  }
}

TEST(DbfCreateTest, ReplacesAnExistingTableAndItsOtherCaseSpellings) {
  TempDir dir;
  {
    // The inner scope ends this object before the next Create, which would otherwise find the
    // table in use.
    DbfFile old;
    ASSERT_EQ(old.Create(dir.Path("zeboper.dbf"), kColumns, false), OpenStatus::kOpened);
    Append(old, Record(1));
  }
  DbfFile table;
  // A different column list and spelling, so the result cannot be mistaken for the old table
  // reopened. The two checks for existing files below take a file system that tells upper from
  // lower case.
  ASSERT_EQ(table.Create(dir.Path("ZEBOPER.DBF"), {{"X", 'C', 3, 0}}, true), OpenStatus::kOpened);
  EXPECT_EQ(table.record_count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("zeboper.dbf")));
  EXPECT_TRUE(std::filesystem::exists(dir.Path("ZEBOPER.DBF")));
}

TEST(DbfCreateTest, RefusesToReplaceATableInUse) {
  TempDir dir;
  DbfFile holder;
  // Opened shared, the milder of the two modes: even a shared holder keeps others from replacing
  // the table.
  ASSERT_EQ(holder.Create(dir.Path("zeboper.dbf"), kColumns, false, ShareMode::kShared),
            OpenStatus::kOpened);
  Append(holder, Record(1));
  WriteWholeFile(dir.Path("Zeboper.dbf"), "a free spelling of the same name");
  // Covers the spelling that is held, one that has no file of its own, and one whose file nobody
  // has open. The last must be refused too, because a table counts as in use under all spellings
  // of its name.
  for (const char* name : {"zeboper.dbf", "ZEBOPER.DBF", "Zeboper.dbf"}) {
    DbfFile table;
    EXPECT_EQ(table.Create(dir.Path(name), kColumns, false), OpenStatus::kInUse) << name;
    // Nothing is removed or emptied when the table cannot be replaced.
    EXPECT_EQ(ReadWholeFile(dir.Path("Zeboper.dbf")), "a free spelling of the same name");
  }
  // Takes the count from the file again, so the check below sees what the refused calls left on
  // disk and not just the number the holder remembered.
  EXPECT_TRUE(holder.RefreshRecordCount());
  EXPECT_EQ(holder.record_count(), 1u);
  EXPECT_EQ(Read(holder, 1), Record(1));
}

// The parameter says whether write buffering is on. Tests built on this fixture must hold for both
// values, so they call Flush or Close before they look at the file, unless the operation itself
// writes at once.
class DbfWriteTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    path_ = dir_.Path("t.dbf");
    ASSERT_EQ(table_.Create(path_, kColumns, false), OpenStatus::kOpened);
    // Comes after Create because opening a table sets its own starting value for buffering.
    ASSERT_TRUE(table_.SetWriteBuffering(GetParam()));
  }

  // Members are destroyed in reverse order, so the table goes before the directory its file lies
  // in. Keep dir_ declared first.
  TempDir dir_;
  std::string path_;
  DbfFile table_;
};

TEST_P(DbfWriteTest, AppendWriteAndReadBack) {
  std::vector<std::string> records;
  for (int i = 1; i <= 5; ++i) {
    records.push_back(Record(i, i == 3));
    EXPECT_EQ(Append(table_, records.back()), static_cast<uint32_t>(i));
  }
  records[1] = Record(200);
  ASSERT_TRUE(table_.WriteRecord(2, {records[1].data(), records[1].size()}));
  std::string too_far = Record(9);
  // With five records, 6 is the number the next append would get, but WriteRecord does not extend
  // the table. Numbering starts at 1, so 0 is refused as well.
  EXPECT_FALSE(table_.WriteRecord(6, {too_far.data(), too_far.size()}));
  EXPECT_FALSE(table_.WriteRecord(0, {too_far.data(), too_far.size()}));
  // One byte short, 39 instead of 40. The append must be refused whole, and the count below stays
  // at 5.
  std::string short_record = too_far.substr(1);
  EXPECT_FALSE(table_.AppendRecord({short_record.data(), short_record.size()}));

  EXPECT_EQ(table_.record_count(), 5u);
  for (uint32_t n = 1; n <= 5; ++n) {
    EXPECT_EQ(Read(table_, n), records[n - 1]);
  }
  std::string buffer = Read(table_, 3);
  EXPECT_TRUE(DbfFile::IsDeleted({buffer.data(), buffer.size()}));
  // Works on the caller's buffer alone. The file still holds record 3 with its deletion mark,
  // which the comparison after Flush confirms.
  DbfFile::SetDeleted({buffer.data(), buffer.size()}, false);
  EXPECT_EQ(buffer[0], ' ');
  EXPECT_FALSE(DbfFile::IsDeleted({buffer.data(), buffer.size()}));

  ASSERT_TRUE(table_.Flush());
  ExpectFileHolds(path_, records);
  ASSERT_TRUE(table_.Commit());
  ASSERT_TRUE(table_.Close());
  ASSERT_EQ(table_.Open(path_, ShareMode::kShared), OpenStatus::kOpened);
  EXPECT_EQ(table_.record_count(), 5u);
  for (uint32_t n = 1; n <= 5; ++n) {
    EXPECT_EQ(Read(table_, n), records[n - 1]);
  }
}

// More records than the write buffer and the read window hold, rewritten
// out of order while buffered appends are pending.
TEST_P(DbfWriteTest, ManyRecordsAcrossBufferBoundaries) {
  std::vector<std::string> records;
  for (int i = 1; i <= 5000; ++i) {
    records.push_back(Record(i));
    Append(table_, records.back());
    // At i = 97 record 48 is rewritten with the contents of tag -97. The reads that follow check
    // both the rewritten record and the one just appended, which may still be waiting in the
    // buffer.
    if (i % 97 == 0) {
      uint32_t back = static_cast<uint32_t>(i / 2);
      records[back - 1] = Record(-i);
      ASSERT_TRUE(table_.WriteRecord(back, {records[back - 1].data(), kRecordLength}));
      EXPECT_EQ(Read(table_, back), records[back - 1]);
      EXPECT_EQ(Read(table_, static_cast<uint32_t>(i)), records.back());
    }
  }
  // Goes backwards in steps of 7, from 5000 down to 2, so that reads do not follow the order in
  // which the records were written.
  for (int n = 5000; n >= 1; n -= 7) {
    EXPECT_EQ(Read(table_, static_cast<uint32_t>(n)), records[n - 1]) << n;
  }
  // No Flush comes first: Close itself has to write what is pending, as the file is compared
  // straight after it.
  ASSERT_TRUE(table_.Close());
  ExpectFileHolds(path_, records);
}

// A run of records in one read gives what reading them one by one gives,
// and only once every write is in the file.
TEST_P(DbfWriteTest, RunsOfRecordsReadAsTheRecordsOneByOne) {
  std::vector<std::string> records;
  for (int i = 1; i <= 700; ++i) {
    records.push_back(Record(i, i % 9 == 0));
    Append(table_, records.back());
  }
  std::string run(3 * kRecordLength, '?');
  // ReadRecords takes its bytes from the file, so it gives an error while writes are pending
  // rather than returning old data. It does not flush by itself, which the next line shows: the
  // records are still unwritten after the call.
  const ReadStatus buffered = table_.ReadRecords(1, 3, {run.data(), run.size()});
  EXPECT_EQ(table_.holds_unwritten_records(), GetParam());
  EXPECT_EQ(buffered, GetParam() ? ReadStatus::kError : ReadStatus::kOk);
  ASSERT_TRUE(table_.Flush());
  EXPECT_FALSE(table_.holds_unwritten_records());
  // Blocks read through the cache, then one of them changed: the change is
  // unwritten until it is flushed.
  EXPECT_EQ(Read(table_, 300), records[299]);
  records[299] = Record(-300);
  ASSERT_TRUE(table_.WriteRecord(300, {records[299].data(), kRecordLength}));
  EXPECT_EQ(table_.holds_unwritten_records(), GetParam());
  ASSERT_TRUE(table_.Flush());

  struct Case {
    uint32_t first;
    uint32_t count;
    ReadStatus status;
  };
  // A run is accepted or refused as a whole: 52 records from 650 would end at 701, one past the
  // last, so none are returned. The run from 298 spans the rewritten record 300. A count of 0
  // succeeds with an empty buffer.
  const Case cases[] = {
      {1, 1, ReadStatus::kOk},
      {1, 700, ReadStatus::kOk},
      {298, 5, ReadStatus::kOk},
      {700, 1, ReadStatus::kOk},
      {650, 52, ReadStatus::kNoSuchRecord},
      {701, 1, ReadStatus::kNoSuchRecord},
      {0, 2, ReadStatus::kNoSuchRecord},
      {5, 0, ReadStatus::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
    // Widened before the multiplication, so the product is computed as size_t.
    std::string bytes(size_t{c.count} * kRecordLength, '?');
    ASSERT_EQ(table_.ReadRecords(c.first, c.count, {bytes.data(), bytes.size()}), c.status);
    if (c.status != ReadStatus::kOk) {
      continue;
    }
    for (uint32_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(bytes.substr(size_t{i} * kRecordLength, kRecordLength), records[c.first + i - 1])
          << c.first + i;
    }
  }
  // The buffer must be exactly count * record length: 41 bytes for one 40-byte record is an error
  // even though the record would fit.
  std::string wrong_size(kRecordLength + 1, '?');
  EXPECT_EQ(table_.ReadRecords(1, 1, {wrong_size.data(), wrong_size.size()}), ReadStatus::kError);
  // Cut short under the table: a run that reaches past the file's end fails.
  std::filesystem::resize_file(path_, kHeaderLength + 10 * kRecordLength + 5);
  std::string cut(2 * kRecordLength, '?');
  EXPECT_EQ(table_.ReadRecords(10, 2, {cut.data(), cut.size()}), ReadStatus::kError);
  EXPECT_EQ(table_.ReadRecords(9, 2, {cut.data(), cut.size()}), ReadStatus::kOk);
}

TEST_P(DbfWriteTest, PackKeepsTheLiveRecordsInOrder) {
  // Covers a table with no records, nothing to remove, nothing to keep, and deleted records at the
  // start, at the end and in alternation. The last pattern keeps records 2, 4 and 6, which become
  // 1, 2 and 3.
  const std::vector<std::vector<bool>> patterns = {
      {},
      {false, false, false},
      {true, true, true},
      {true, false, false, false},
      {false, false, false, true},
      {true, false, true, false, true, false, true},
  };
  for (const std::vector<bool>& deleted : patterns) {
    SCOPED_TRACE(::testing::PrintToString(deleted));
    // The patterns share one table, so each has to start from an empty one.
    ASSERT_TRUE(table_.Zap());
    std::vector<std::string> kept;
    for (size_t i = 0; i < deleted.size(); ++i) {
      Append(table_, Record(static_cast<int>(i) + 1, deleted[i]));
      if (!deleted[i]) {
        kept.push_back(Record(static_cast<int>(i) + 1));
      }
    }
    ASSERT_TRUE(table_.Pack()) << table_.error_text();
    EXPECT_EQ(table_.record_count(), kept.size());
    for (uint32_t n = 1; n <= kept.size(); ++n) {
      EXPECT_EQ(Read(table_, n), kept[n - 1]);
    }
    std::string buffer(kRecordLength, 'x');
    // The number just past the kept records must be gone, also where the table held a record with
    // that number before the pack.
    EXPECT_EQ(
        table_.ReadRecord(static_cast<uint32_t>(kept.size()) + 1, {buffer.data(), buffer.size()}),
        ReadStatus::kNoSuchRecord);
    // Pack must leave the buffering setting as it found it, on or off.
    EXPECT_EQ(table_.write_buffering(), GetParam());
    ASSERT_TRUE(table_.Flush());
    ExpectFileHolds(path_, kept);
  }
}

TEST_P(DbfWriteTest, ZapLeavesAnEmptyTableThatTakesNewRecords) {
  for (int i = 1; i <= 300; ++i) {
    Append(table_, Record(i));
  }
  // With buffering on, appended records may still be pending here. They have to be dropped, since
  // a later flush of them would bring old records back into the emptied table.
  ASSERT_TRUE(table_.Zap());
  EXPECT_EQ(table_.record_count(), 0u);
  EXPECT_EQ(table_.write_buffering(), GetParam());
  std::string bytes = ReadWholeFile(path_);  // the zap is on disk at once
  ASSERT_EQ(bytes.size(), kHeaderLength + 1u);
  EXPECT_EQ(bytes.back(), '\x1a');
  EXPECT_EQ(Get32(bytes, 4), 0u);
  DbfDate today = Today();
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), today.year - 1900);
  EXPECT_EQ(bytes[2], today.month);
  EXPECT_EQ(bytes[3], today.day);

  std::string buffer(kRecordLength, 'x');
  EXPECT_EQ(table_.ReadRecord(1, {buffer.data(), buffer.size()}), ReadStatus::kNoSuchRecord);
  // Numbering starts again at 1, and the whole-file comparison below would show bytes left from
  // the 300 old records.
  EXPECT_EQ(Append(table_, Record(7)), 1u);
  ASSERT_TRUE(table_.Flush());
  ExpectFileHolds(path_, {Record(7)});
}

// The generator turns the parameter into the suffix On or Off, so a failure names the buffering
// setting it happened under.
INSTANTIATE_TEST_SUITE_P(Buffering, DbfWriteTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

TEST(DbfSharingTest, BufferingStartsOnInExclusiveUseOnlyAndWritesWaitForFlush) {
  TempDir dir;
  std::string path = dir.Path("t.dbf");
  DbfFile writer;
  ASSERT_EQ(writer.Create(path, kColumns, false, ShareMode::kShared), OpenStatus::kOpened);
  EXPECT_FALSE(writer.write_buffering());
  DbfFile reader;
  ASSERT_EQ(reader.Open(path, ShareMode::kShared), OpenStatus::kOpened);

  Append(writer, Record(1));  // unbuffered: the other opener sees it at once
  ASSERT_TRUE(reader.RefreshRecordCount());
  EXPECT_EQ(reader.record_count(), 1u);
  EXPECT_EQ(Read(reader, 1), Record(1));

  ASSERT_TRUE(writer.SetWriteBuffering(true));
  Append(writer, Record(2));
  // The refresh succeeds but still finds 1, because the header count, like the record, waits for
  // the writer's flush.
  ASSERT_TRUE(reader.RefreshRecordCount());
  EXPECT_EQ(reader.record_count(), 1u);  // still in the writer's buffer
  ASSERT_TRUE(writer.Flush());
  ASSERT_TRUE(reader.RefreshRecordCount());
  EXPECT_EQ(reader.record_count(), 2u);
  EXPECT_EQ(Read(reader, 2), Record(2));

  // A record changed by the other opener is read afresh in shared use.
  std::string changed = Record(99);
  ASSERT_TRUE(writer.WriteRecord(1, {changed.data(), changed.size()}));
  // Turning buffering off has to write out what is pending: the reader sees the change on the next
  // line with no Flush in between.
  ASSERT_TRUE(writer.SetWriteBuffering(false));
  EXPECT_EQ(Read(reader, 1), changed);

  // Both openers must let go first, as the exclusive opening below needs the table to itself.
  writer.Close();
  reader.Close();
  DbfFile exclusive;
  ASSERT_EQ(exclusive.Open(path, ShareMode::kExclusive), OpenStatus::kOpened);
  EXPECT_TRUE(exclusive.write_buffering());
  DbfFile other;
  EXPECT_EQ(other.Open(path, ShareMode::kShared), OpenStatus::kInUse);
}

// Whether a table needs a Commit: after any write, buffered or handed to
// the system, also one of an earlier opening that Close did not put on disk
// (a table created, closed and opened again); not after reads only, nor
// after a Commit.
TEST(DbfCommitTest, UncommittedWritesAreKnownAcrossOpeningsUntilCommitted) {
  // The steps run on a table that holds one committed record, and `uncommitted` is what
  // has_uncommitted_writes must return after them.
  struct Case {
    const char* name;
    std::function<void(DbfFile&, const std::string&)> steps;
    bool uncommitted;
  };
  // A failed ASSERT in here leaves just this lambda, not the steps that called it, which go on
  // with the table as it is.
  const auto reopen = [](DbfFile& t, const std::string& path) {
    ASSERT_TRUE(t.Close());
    ASSERT_EQ(t.Open(path, ShareMode::kExclusive), OpenStatus::kOpened);
  };
  // Flush and Commit differ here: a flushed append still counts as uncommitted, since Flush hands
  // the data to the system without forcing it to disk. Zap, though visible in the file at once,
  // needs a Commit for the same reason.
  const Case cases[] = {
      {"committed and read", [](DbfFile& t, const std::string&) { Read(t, 1); }, false},
      {"appended to, buffered",
       [](DbfFile& t, const std::string&) {
         Append(t, Record(2));
         EXPECT_TRUE(t.holds_unwritten_records());
       },
       true},
      {"appended to and flushed",
       [](DbfFile& t, const std::string&) {
         Append(t, Record(2));
         ASSERT_TRUE(t.Flush());
       },
       true},
      {"appended to and committed",
       [](DbfFile& t, const std::string&) {
         Append(t, Record(2));
         ASSERT_TRUE(t.Commit());
       },
       false},
      {"record rewritten",
       [](DbfFile& t, const std::string&) {
         const std::string changed = Record(5);
         ASSERT_TRUE(t.WriteRecord(1, {changed.data(), changed.size()}));
       },
       true},
      {"zapped", [](DbfFile& t, const std::string&) { ASSERT_TRUE(t.Zap()); }, true},
      {"appended to, closed and opened again",
       [=](DbfFile& t, const std::string& path) {
         Append(t, Record(2));
         reopen(t, path);
       },
       true},
      {"appended to, closed, opened again and committed",
       [=](DbfFile& t, const std::string& path) {
         Append(t, Record(2));
         reopen(t, path);
         ASSERT_TRUE(t.Commit());
       },
       false},
      {"committed, closed, opened again and read",
       [=](DbfFile& t, const std::string& path) {
         reopen(t, path);
         Read(t, 1);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.Path("t.dbf");
    DbfFile table;
    ASSERT_EQ(table.Create(path, kColumns, false), OpenStatus::kOpened);
    // Creating the table is a write in itself, even before there are records.
    EXPECT_TRUE(table.has_uncommitted_writes());
    Append(table, Record(1));
    ASSERT_TRUE(table.Commit());
    // Fatal, because a flag already set at this point would let the cases that expect true pass
    // without their steps having done anything.
    ASSERT_FALSE(table.has_uncommitted_writes());
    c.steps(table, path);
    EXPECT_EQ(table.has_uncommitted_writes(), c.uncommitted);
  }
}

// A table created, closed and opened again by another object needs no
// Commit from it: that object never wrote.
TEST(DbfCommitTest, AnotherObjectOpeningAWrittenTableHasNothingToCommit) {
  TempDir dir;
  const std::string path = dir.Path("t.dbf");
  DbfFile writer;
  ASSERT_EQ(writer.Create(path, kColumns, false), OpenStatus::kOpened);
  Append(writer, Record(1));
  // Closed without a Commit, so the writer would still have something to commit on reopening. That
  // knowledge belongs to the object, not to the file, and the reader starts without it.
  ASSERT_TRUE(writer.Close());
  DbfFile reader;
  ASSERT_EQ(reader.Open(path, ShareMode::kExclusive), OpenStatus::kOpened);
  EXPECT_EQ(Read(reader, 1), Record(1));
  EXPECT_FALSE(reader.has_uncommitted_writes());
}

TEST(DbfSharingTest, CachedCountStaysUntilRefreshed) {
  TempDir dir;
  std::string path = dir.Path("t.dbf");
  DbfFile a;
  DbfFile b;
  ASSERT_EQ(a.Create(path, kColumns, false, ShareMode::kShared), OpenStatus::kOpened);
  ASSERT_EQ(b.Open(path, ShareMode::kShared), OpenStatus::kOpened);
  Append(a, Record(1));
  Append(a, Record(2));
  EXPECT_EQ(b.record_count(), 0u);
  std::string buffer(kRecordLength, 'x');
  // The record is in the file already, but reads are checked against the count this object
  // remembers, which is still 0. RefreshRecordCount is what makes it reachable.
  EXPECT_EQ(b.ReadRecord(1, {buffer.data(), buffer.size()}), ReadStatus::kNoSuchRecord);
  ASSERT_TRUE(b.RefreshRecordCount());
  EXPECT_EQ(b.record_count(), 2u);
  EXPECT_EQ(Read(b, 2), Record(2));
}

TEST(DbfOpenTest, OutcomesOfOpening) {
  TempDir dir;
  DbfFile table;
  EXPECT_EQ(table.Open(dir.Path("none.dbf"), ShareMode::kShared), OpenStatus::kMissing);
  WriteWholeFile(dir.Path("text.dbf"), "this is not a table at all, just some text");
  EXPECT_EQ(table.Open(dir.Path("text.dbf"), ShareMode::kShared), OpenStatus::kBadFormat);
  EXPECT_NE(table.error_text().find("not a data file"), std::string::npos);
  EXPECT_FALSE(table.is_open());
}

TEST(DbfOpenTest, ReadOnlyOpeningRefusesWrites) {
  TempDir dir;
  std::string path = dir.Path("t.dbf");
  {
    DbfFile table;
    ASSERT_EQ(table.Create(path, kColumns, false), OpenStatus::kOpened);
    Append(table, Record(1));
  }
  DbfFile table;
  // The third argument opens the table read-only. Write, append, pack and zap must then return
  // false, and the record must still read as before.
  ASSERT_EQ(table.Open(path, ShareMode::kShared, true), OpenStatus::kOpened);
  std::string record = Record(5);
  EXPECT_FALSE(table.WriteRecord(1, {record.data(), record.size()}));
  EXPECT_FALSE(table.AppendRecord({record.data(), record.size()}));
  EXPECT_FALSE(table.Pack());
  EXPECT_FALSE(table.Zap());
  EXPECT_EQ(Read(table, 1), Record(1));
}

TEST(DbfOpenTest, FoxProFileWithMemoColumnsOpensWithTheMemoCarried) {
  TempDir dir;
  std::string path = dir.Path("t.dbf");
  {
    DbfFile table;
    ASSERT_EQ(table.Create(path, {{"A", 'C', 4, 0}, {"B", 'C', 10, 0}}, false),
              OpenStatus::kOpened);
    // 15 bytes: the flag, "abcd" for A, and the 10 bytes of B, which are six blanks and "0001".
    // Once B is a memo column these bytes are carried through as they stand.
    std::string record = " abcd      0001";
    Append(table, record);
  }
  std::string bytes = ReadWholeFile(path);
  bytes[0] = '\xf5';
  // Skips the 32-byte prefix and the descriptor of A. The type is byte 11 of a descriptor, after
  // the name field, so this is byte 75.
  bytes[32 + 32 + 11] = 'M';  // column B becomes a memo column
  WriteWholeFile(path, bytes);
  // The memo file the version byte promises, in another case than the table.
  WriteWholeFile(dir.Path("T.FPT"), std::string(512, '\0'));
  DbfFile table;
  ASSERT_EQ(table.Open(path, ShareMode::kShared), OpenStatus::kOpened) << table.error_text();
  EXPECT_EQ(table.version(), kVersionFoxProMemo);
  ASSERT_EQ(table.columns().size(), 2u);
  EXPECT_EQ(table.columns()[1].type, 'M');
  EXPECT_EQ(Read(table, 1), " abcd      0001");
}

// Refused like a table of another version, so that a forced opening never
// takes it for damage and replaces it with an empty table.
TEST(DbfOpenTest, FoxProVersionWithoutItsMemoFileIsRefusedAndKept) {
  TempDir dir;
  std::string path = dir.Path("t.dbf");
  {
    DbfFile table;
    ASSERT_EQ(table.Create(path, {{"A", 'C', 4, 0}}, false), OpenStatus::kOpened);
    Append(table, " abcd");
  }
  std::string bytes = ReadWholeFile(path);
  // Changes the version byte alone and writes no memo file next to the table, which is the one
  // thing that makes this opening fail.
  bytes[0] = '\xf5';
  WriteWholeFile(path, bytes);
  DbfFile table;
  EXPECT_EQ(table.Open(path, ShareMode::kShared), OpenStatus::kOtherVersion);
  EXPECT_NE(table.error_text().find("memo file"), std::string::npos) << table.error_text();
  EXPECT_EQ(table.other_version(), 0xF5);
  // Compared byte for byte: the refused opening must not have touched the file.
  EXPECT_EQ(ReadWholeFile(path), bytes);
}

// A valid two-record file, then one damage at a time: each is refused as
// "not a data file" at opening, for the reason of that damage.
TEST(DbfOpenTest, MalformedFilesAreNotDataFiles) {
  TempDir dir;
  std::string good_path = dir.Path("good.dbf");
  {
    DbfFile table;
    ASSERT_EQ(table.Create(good_path, kColumns, false), OpenStatus::kOpened);
    Append(table, Record(1));
    Append(table, Record(2));
  }
  const std::string good = ReadWholeFile(good_path);
  // The three helpers take the bytes by value and return the changed copy, so `good` stays intact
  // and each case carries a single damage.
  auto put16 = [](std::string bytes, size_t at, uint16_t v) {
    std::memcpy(bytes.data() + at, &v, 2);
    return bytes;
  };
  auto put32 = [](std::string bytes, size_t at, uint32_t v) {
    std::memcpy(bytes.data() + at, &v, 4);
    return bytes;
  };
  auto set = [](std::string bytes, size_t at, char v) {
    bytes[at] = v;
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* why;  // the reason given: a case refused for another one proves nothing
  };
  // The intact file has 193 + 2 * 40 + 1 = 274 bytes. A count of FFFFFFFFh needs wide arithmetic:
  // in 32 bits, 193 plus 40 times the count wraps round to 153, which would seem to fit. The cut
  // file with version byte 30h shows that damage is reported ahead of a foreign version.
  const Case cases[] = {
      {"empty file", "", "shorter than a data file header"},
      {"shorter than the prefix", good.substr(0, 20), "shorter than a data file header"},
      {"shorter than its header", good.substr(0, 100), "file shorter than its header"},
      {"unknown version", set(good, 0, '\x77'), "unknown version byte"},
      {"another version's header with its records cut off",
       set(good.substr(0, kHeaderLength + kRecordLength + 10), 0, '\x30'),
       "record count beyond the file's size"},
      {"header length below one column", put16(good, 8, 40),
       "header length too small for one column"},
      {"header length beyond the file", put16(good, 8, 60000), "file shorter than its header"},
      {"header length cutting a column", put16(good, 8, kHeaderLength - 20),
       "column list runs past the header"},
      {"record length one too long", put16(good, 10, kRecordLength + 1),
       "columns shorter than the record length"},
      {"record length one too short", put16(good, 10, kRecordLength - 1),
       "columns longer than the record length"},
      {"record length zero", put16(good, 10, 0), "record length too small for one column"},
      {"count beyond the file's size", put32(good, 4, 4), "record count beyond the file's size"},
      {"count far beyond the file's size", put32(good, 4, 0xFFFFFFFFu),
       "record count beyond the file's size"},
      {"records cut off", good.substr(0, kHeaderLength + kRecordLength + 10),
       "record count beyond the file's size"},
      {"column list runs past the header", set(good, kHeaderLength - 1, 'X'),
       "column list runs past the header"},
      {"column of length 0", set(good, 32 + 16, '\0'), "has length 0"},
      {"column without a name", set(good, 32, '\0'), "a column without a name"},
      {"date column of 7 bytes", set(good, 32 + 3 * 32 + 16, '\x07'), "is not 8 bytes long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same name is used for all cases, so each write must replace the file before it
    // completely.
    std::string path = dir.Path("bad.dbf");
    WriteWholeFile(path, c.bytes);
    DbfFile table;
    EXPECT_EQ(table.Open(path, ShareMode::kShared), OpenStatus::kBadFormat);
    EXPECT_NE(table.error_text().find("not a data file"), std::string::npos) << table.error_text();
    EXPECT_NE(table.error_text().find(c.why), std::string::npos) << table.error_text();
  }
}

// A valid table of another dBASE or FoxPro version is another program's
// table: refused as kOtherVersion, named, in either share mode, and the file
// stays as it was.
TEST(DbfOpenTest, TablesOfOtherVersionsAreNamedNotTakenForDamage) {
  TempDir dir;
  std::string good_path = dir.Path("good.dbf");
  {
    DbfFile table;
    ASSERT_EQ(table.Create(good_path, kColumns, false), OpenStatus::kOpened);
    Append(table, Record(1));
    Append(table, Record(2));
  }
  const std::string good = ReadWholeFile(good_path);
  struct Case {
    char version;
    const char* name;
  };
  // The rest of the file is a valid table, so the version byte alone decides the outcome, and the
  // message must contain the full name given here.
  const Case cases[] = {
      {'\x30', "Visual FoxPro (version byte 30h)"},
      {'\x31', "Visual FoxPro with autoincrement (version byte 31h)"},
      {'\x83', "dBASE III PLUS with memo (version byte 83h)"},
      {'\x8B', "dBASE IV with memo (version byte 8Bh)"},
      {'\xFB', "FoxBASE with memo (version byte FBh)"},
  };
  for (const Case& c : cases) {
    for (ShareMode mode : {ShareMode::kShared, ShareMode::kExclusive}) {
      SCOPED_TRACE(c.name);
      std::string bytes = good;
      bytes[0] = c.version;
      const std::string path = dir.Path("other.dbf");
      WriteWholeFile(path, bytes);
      DbfFile table;
      EXPECT_EQ(table.Open(path, mode), OpenStatus::kOtherVersion);
      EXPECT_NE(table.error_text().find(c.name), std::string::npos) << table.error_text();
      // The cast keeps version bytes from 80h up positive: where char is signed, 83h would
      // otherwise compare as -125.
      EXPECT_EQ(table.other_version(), static_cast<uint8_t>(c.version));
      EXPECT_FALSE(table.is_open());
      EXPECT_EQ(ReadWholeFile(path), bytes);
    }
  }
}

// A file cut short by someone else after it was opened gives a read error,
// not a crash or stale bytes.
TEST(DbfOpenTest, RecordsCutAwayAfterOpeningAreAReadError) {
  TempDir dir;
  std::string path = dir.Path("t.dbf");
  DbfFile table;
  ASSERT_EQ(table.Create(path, kColumns, false, ShareMode::kShared), OpenStatus::kOpened);
  for (int i = 1; i <= 3; ++i) {
    Append(table, Record(i));
  }
  // Leaves 193 + 40 + 5 = 238 bytes, which is record 1 and a fragment of record 2.
  std::filesystem::resize_file(path, kHeaderLength + kRecordLength + 5);
  std::string buffer(kRecordLength, 'x');
  // The object still counts three records, so number 3 passes the range check and fails at the
  // read itself, hence kError and not kNoSuchRecord.
  EXPECT_EQ(table.ReadRecord(3, {buffer.data(), buffer.size()}), ReadStatus::kError);
  // On a read error the buffer is filled with blanks, so a caller that ignores the status does not
  // go on with its previous contents.
  EXPECT_EQ(buffer, std::string(kRecordLength, ' '));
  // The header still says three records, more than the shortened file can hold, so the refresh
  // fails instead of accepting that count.
  EXPECT_FALSE(table.RefreshRecordCount());
  std::string wrong_size(5, 'x');
  // Record 1 is still whole in the file; here the 5-byte buffer is what is refused.
  EXPECT_EQ(table.ReadRecord(1, {wrong_size.data(), wrong_size.size()}), ReadStatus::kError);
}

}  // namespace
}  // namespace xbase
