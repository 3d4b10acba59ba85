// Update skips the tags whose bytes did not change: which record bytes a tag
// reads, and that every tag stays right when each field alone changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/tag_reads.h"
#include "store_test_util.h"
#include "xbase/cdx_tag.h"
#include "xbase/expression.h"

using namespace engine_test;

namespace {

// Tests that an update may pass over a tag when none of the record bytes it reads changed.
// TagReads parses key and filter texts over these columns, without a table, and compares the byte
// spans found for them. UpdateKeys fills a real table, changes one member in each record, closes
// the table and compares its tags with the data file. It runs for each pairing of share mode and
// changed member.
const xbase::ColumnList kColumns = {
    {"CODE", 'C', 2, 0, 1}, {"NAME", 'C', 10, 0, 3},  {"SUM", 'N', 12, 2, 13},
    {"DAY", 'D', 8, 0, 25}, {"NAMES", 'C', 4, 0, 33},
};

struct SpanCase {
  const char* key;
  const char* filter;  // null: none
  std::vector<RecordSpan> spans;
};

TEST(TagReads, ColumnsNamedInKeyAndFilter) {
  // Spans are offset and length, in record order, and touching ones merge: DAY (25, 8) follows SUM
  // (13, 12) directly, giving {13, 20}. A column's name inside a quoted string counts as well.
  const SpanCase cases[] = {
      {"CODE", nullptr, {{0, 3}}},  // the deleted mark and CODE side by side
      {"UPPER(name)+Code", nullptr, {{0, 13}}},
      {"DTOS(DAY)+STR(SUM,12,2)", nullptr, {{0, 1}, {13, 20}}},
      {"CODE", "SUM > 0", {{0, 3}, {13, 12}}},
      // NAMES contains NAME: both count (too wide is safe).
      {"NAMES", nullptr, {{0, 1}, {3, 10}, {33, 4}}},
      {"\"SUM\"+CODE", nullptr, {{0, 3}, {13, 12}}},
      {"\"X\"", "!DELETED()", {{0, 1}}},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.key);
    xbase::CdxTag tag(nullptr, "T", 0, xbase::CdxKeyFormat{});
    auto key = xbase::Expression::Parse(c.key, kColumns, nullptr);
    ASSERT_NE(key, nullptr);
    std::unique_ptr<xbase::Expression> filter;
    if (c.filter != nullptr) {
      filter = xbase::Expression::Parse(c.filter, kColumns, nullptr);
      ASSERT_NE(filter, nullptr);
    }
    tag.SetExpressions(std::move(key), std::move(filter));
    const std::vector<RecordSpan> spans = SpansReadByTag(tag, kColumns);
    ASSERT_EQ(spans.size(), c.spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
      EXPECT_EQ(spans[i].offset, c.spans[i].offset) << i;
      EXPECT_EQ(spans[i].length, c.spans[i].length) << i;
    }
  }
  const std::vector<RecordSpan> spans = {{0, 1}, {3, 2}};
  // Bytes 1, 2 and 5 differ but lie outside both spans. The next two cases change byte 0, the
  // deleted mark, and byte 4.
  EXPECT_TRUE(SameInSpans(spans, " ab12c", " xy12z"));
  EXPECT_FALSE(SameInSpans(spans, " ab12c", "*ab12c"));
  EXPECT_FALSE(SameInSpans(spans, " ab12c", " ab13c"));
}

// Which member one round of updates changes.
enum class Change { kCode, kName, kSum, kQty, kDay, kNothing };

// If OpenAll fails, ASSERT_TRUE leaves SetUp with acc still null, and gtest skips the test body.
class UpdateKeys : public ::testing::TestWithParam<std::tuple<ShareModeCtl, Change>> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base.OpenAll(std::get<0>(GetParam())));
    acc = base.Table(kAccTable);
  }
  TestBase base;
  CTable* acc = nullptr;
};

TEST_P(UpdateKeys, EveryTagFollowsTheFieldThatChanged) {
  const Change change = std::get<1>(GetParam());
  {
    AccRecord rec(acc);
    for (int i = 0; i < 150; ++i) {
      // Codes are distinct: 0 gives "A0", 26 gives "A1", 149 gives "T5".
      char code[3] = {static_cast<char>('A' + i % 26), static_cast<char>('0' + i / 26), 0};
      char name[11];
      // 7 and 150 share no factor, so the names are distinct but out of record order.
      std::snprintf(name, sizeof name, "n%d", i * 7 % 150);
      rec.Set(code, name, i * 0.25L, static_cast<int16_t>(i), 2451244 + i % 9);
      ASSERT_TRUE(rec.New()) << i;
    }
    // Every record changes once, walking in record order.
    int i = 0;
    // In key order, a changed key could move its record within the walk, to be met twice or
    // missed.
    for (bool ok = rec.Goto(NC_FIRST, 1); ok; ok = rec.Goto(NC_NEXT, 1), ++i) {
      switch (change) {
        case Change::kCode:
          rec.m_code[0] = static_cast<char>('a' + i % 26);
          break;
        case Change::kName:
          std::snprintf(rec.m_name, sizeof rec.m_name, "m%d", (1000 - i) % 10000);
          break;
        case Change::kSum:
          // Sums rose with the record number; now they fall from 500 to 276.5, reversing their
          // order.
          rec.m_sum = 500 - i * 1.5L;
          break;
        case Change::kQty:
          rec.m_qty = static_cast<int16_t>(rec.m_qty + 1);
          break;
        case Change::kDay:
          // Shifts run from +40 to -39 days, so dates move both ways; records 40 and 120 keep
          // theirs.
          rec.m_day = CDate(rec.m_day.DayNumber() + 40 - i % 80);
          break;
        case Change::kNothing:
          break;
      }
      ASSERT_TRUE(rec.Update()) << i << ": " << rec.m_nLastError;
    }
    EXPECT_EQ(i, 150);
  }
  ASSERT_TRUE(acc->CloseAccess(SC_FORCE));
  EXPECT_EQ(CheckTagsAgainstData(base.Dir() + "ZEBACC.DBF"), "");
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<ShareModeCtl, Change>>& info) {
  // Indexed by the enum's value, so the order must match Change; a case reads "SharedQty".
  static const char* const names[] = {"Code", "Name", "Sum", "Qty", "Day", "Nothing"};
  return std::string(std::get<0>(info.param) == SMC_EXCLUSIVE ? "Exclusive" : "Shared") +
         names[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(FieldsAndModes, UpdateKeys,
                         ::testing::Combine(::testing::Values(SMC_EXCLUSIVE, SMC_SHARED),
                                            ::testing::Values(Change::kCode, Change::kName,
                                                              Change::kSum, Change::kQty,
                                                              Change::kDay, Change::kNothing)),
                         CaseName);

}  // namespace
