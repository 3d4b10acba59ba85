// A data file carried over with only some of its records: the copy holds
// the records marked to stay that are not marked deleted, in their order,
// under a header that counts them, whichever blocks of the source hold
// them; a source shorter than its header's count is refused even where the
// missing records are not among those that stay.
#include "rollup/kept_records_copy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "recording_job_ui.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "xbase/dbf_file.h"

namespace {

// Enough records of 10 bytes to fill several blocks of the copy's reads.
constexpr uint32_t kRecords = 70000;
constexpr std::size_t kRecordLength = 10;

std::string RecordText(uint32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%9u", static_cast<unsigned>(number));
  return text;
}

// Every seventh record is marked deleted.
bool MarkedDeleted(uint32_t number) {
  return number % 7 == 0;
}

// A data file of kRecords records, record n holding n.
std::string WriteSource(const zeb_test::TempDir& dir) {
  const std::string path = dir.Path("SOURCE.DBF");
  xbase::DbfFile file;
  EXPECT_EQ(file.Create(path, {{"N", 'C', 9, 0}}, false), xbase::OpenStatus::kOpened);
  std::vector<char> record(kRecordLength);
  for (uint32_t n = 1; n <= kRecords; ++n) {
    const std::string text = RecordText(n);
    record[0] = MarkedDeleted(n) ? '*' : ' ';
    std::copy(text.begin(), text.end(), record.begin() + 1);
    EXPECT_TRUE(file.AppendRecord(record));
  }
  EXPECT_TRUE(file.Close());
  return path;
}

// The numbers held by the records of a copy, read from its bytes.
std::vector<uint32_t> NumbersIn(const std::string& bytes, uint32_t* counted) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes.at(at)); };
  *counted = byte(4) | byte(5) << 8 | byte(6) << 16 | static_cast<uint32_t>(byte(7)) << 24;
  const std::size_t header = byte(8) | byte(9) << 8;
  std::vector<uint32_t> numbers;
  for (std::size_t at = header; at + kRecordLength <= bytes.size(); at += kRecordLength) {
    EXPECT_EQ(bytes[at], ' ') << "record at " << at;
    numbers.push_back(static_cast<uint32_t>(std::stoul(bytes.substr(at + 1, 9))));
  }
  return numbers;
}

struct KeepCase {
  const char* name;
  std::function<bool(uint32_t)> keep;  // by record number
};

void PrintTo(const KeepCase& c, std::ostream* os) {
  *os << c.name;
}

class KeptRecordsCopyTest : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeptRecordsCopyTest, HoldsTheLiveRecordsKeptInOrder) {
  zeb_test::TempDir dir("kept-records");
  const std::string source = WriteSource(dir);
  std::vector<bool> keep(kRecords);
  std::vector<uint32_t> expected;
  for (uint32_t n = 1; n <= kRecords; ++n) {
    keep[n - 1] = GetParam().keep(n);
    if (keep[n - 1] && !MarkedDeleted(n)) {
      expected.push_back(n);
    }
  }
  RecordingJobUi ui;
  const std::string target = dir.Path("TARGET.DBF");
  ASSERT_EQ(CopyKeptRecords(ui, source, target, keep, static_cast<int64_t>(expected.size())),
            CopyOutcome::kCopied)
      << testing::PrintToString(ui.BoxTexts());
  const std::string bytes = zeb_test::ReadWholeFile(target);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\x1a');
  uint32_t counted = 0;
  EXPECT_EQ(NumbersIn(bytes.substr(0, bytes.size() - 1), &counted), expected);
  EXPECT_EQ(counted, expected.size());
  xbase::DbfFile copy;
  ASSERT_EQ(copy.Open(target, xbase::ShareMode::kShared, true), xbase::OpenStatus::kOpened);
  EXPECT_EQ(copy.record_count(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, KeptRecordsCopyTest,
    testing::Values(KeepCase{"None", [](uint32_t) { return false; }},
                    KeepCase{"Every", [](uint32_t) { return true; }},
                    KeepCase{"EveryOther", [](uint32_t n) { return n % 2 == 1; }},
                    KeepCase{"FromTheMiddleOn", [](uint32_t n) { return n > 30001; }},
                    KeepCase{"UpToTheMiddle", [](uint32_t n) { return n <= 41000; }},
                    KeepCase{"RunsInsideBlocks",
                             [](uint32_t n) {
                               return (n >= 100 && n < 200) || n == 52001 ||
                                      (n >= 60000 && n < 60010);
                             }},
                    KeepCase{"FirstAndLast", [](uint32_t n) { return n == 1 || n == kRecords; }}),
    [](const testing::TestParamInfo<KeepCase>& info) { return info.param.name; });

TEST(KeptRecordsCopy, ASourceShorterThanItsCountIsNotCopied) {
  zeb_test::TempDir dir("kept-records-short");
  const std::string source = WriteSource(dir);
  // The last records are gone, though only the first ones are to stay.
  std::string bytes = zeb_test::ReadWholeFile(source);
  bytes.resize(bytes.size() - 1 - 3 * kRecordLength);
  zeb_test::WriteWholeFile(source, bytes);
  std::vector<bool> keep(kRecords);
  for (uint32_t n = 1; n <= 10; ++n) {
    keep[n - 1] = true;
  }
  RecordingJobUi ui;
  EXPECT_EQ(CopyKeptRecords(ui, source, dir.Path("TARGET.DBF"), keep), CopyOutcome::kNotCopied);
  EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{"Не скопирован файл " + source});
}

TEST(KeptRecordsCopy, ASourceCountingOtherRecordsIsRefusedUntouched) {
  zeb_test::TempDir dir("kept-records-other");
  const std::string source = WriteSource(dir);
  const std::string target = dir.Write("TARGET.DBF", "earlier");
  RecordingJobUi ui;
  EXPECT_EQ(CopyKeptRecords(ui, source, target, std::vector<bool>(kRecords - 1, true)),
            CopyOutcome::kCannotOpen);
  EXPECT_EQ(zeb_test::ReadWholeFile(target), "earlier");
  EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
}

}  // namespace
