// Index keys of the journal's shape (DTOS of a date, a character column, STR
// of two number columns) and of an upper-cased name, written by the key
// plan (EvaluateKey) beside the same key made from the tree's value; and
// the text conversions of number columns.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "xbase/expression.h"
#include "xbase/field_text.h"

namespace {

// DAY D, SER C(1), NUM N(10,0), LINE N(6,0), NAME C(40), SUM N(19,2).
xbase::ColumnList Columns() {
  return {
      {"DAY", 'D', 8, 0, 1},   {"SER", 'C', 1, 0, 9},    {"NUM", 'N', 10, 0, 10},
      {"LINE", 'N', 6, 0, 20}, {"NAME", 'C', 40, 0, 26}, {"SUM", 'N', 19, 2, 66},
  };
}
constexpr size_t kRecordLength = 85;
constexpr size_t kRecords = 4096;

// Records of varied values, one after another.
std::vector<uint8_t> Records() {
  std::vector<uint8_t> records(kRecords * kRecordLength, ' ');
  for (size_t n = 0; n < kRecords; ++n) {
    char text[kRecordLength + 1];
    std::snprintf(text, sizeof text, " 1999%02zu%02zuA%10zu%6zu%-40s%19.2f", n % 12 + 1, n % 28 + 1,
                  n * 7919 % 1000000, n % 50,
                  ("name of operation " + std::to_string(n % 977)).c_str(),
                  static_cast<double>(n) * 12.34);
    std::memcpy(records.data() + n * kRecordLength, text, kRecordLength);
  }
  return records;
}

std::unique_ptr<xbase::Expression> Parse(const char* text) {
  auto expression = xbase::Expression::Parse(text, Columns(), nullptr);
  if (!expression)
    std::abort();
  return expression;
}

constexpr const char* kJournalKey = "DTOS(DAY)+SER+STR(NUM,10)+STR(LINE,6)";
constexpr const char* kNameKey = "UPPER(NAME)+SER";

void KeyByPlan(benchmark::State& state, const char* text) {
  const std::vector<uint8_t> records = Records();
  const auto expression = Parse(text);
  if (!expression->HasKeyPlan())
    state.SkipWithError("no plan");
  std::vector<uint8_t> key(static_cast<size_t>(expression->KeyLength()));
  size_t n = 0;
  for (auto _ : state) {
    expression->EvaluateKey(records.data() + n * kRecordLength, key.data());
    benchmark::DoNotOptimize(key.data());
    n = (n + 1) % kRecords;
  }
  state.SetItemsProcessed(state.iterations());
}

void KeyByTree(benchmark::State& state, const char* text) {
  const std::vector<uint8_t> records = Records();
  const auto expression = Parse(text);
  std::vector<uint8_t> key(static_cast<size_t>(expression->KeyLength()));
  size_t n = 0;
  for (auto _ : state) {
    const xbase::Value value = expression->Evaluate(records.data() + n * kRecordLength);
    const size_t used = std::min(key.size(), value.text.size());
    std::memcpy(key.data(), value.text.data(), used);
    std::memset(key.data() + used, ' ', key.size() - used);
    benchmark::DoNotOptimize(key.data());
    n = (n + 1) % kRecords;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_JournalKeyByPlan(benchmark::State& state) {
  KeyByPlan(state, kJournalKey);
}
void BM_JournalKeyByTree(benchmark::State& state) {
  KeyByTree(state, kJournalKey);
}
void BM_NameKeyByPlan(benchmark::State& state) {
  KeyByPlan(state, kNameKey);
}
void BM_NameKeyByTree(benchmark::State& state) {
  KeyByTree(state, kNameKey);
}
BENCHMARK(BM_JournalKeyByPlan);
BENCHMARK(BM_JournalKeyByTree);
BENCHMARK(BM_NameKeyByPlan);
BENCHMARK(BM_NameKeyByTree);

// An amount column's text read as a number and written back.
void BM_FieldTextToNumber(benchmark::State& state) {
  const std::vector<uint8_t> records = Records();
  size_t n = 0;
  for (auto _ : state) {
    const char* text = reinterpret_cast<const char*>(records.data() + n * kRecordLength + 66);
    benchmark::DoNotOptimize(xbase::FieldTextToNumber(text, 19));
    n = (n + 1) % kRecords;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FieldTextToNumber);

void BM_NumberToFieldText(benchmark::State& state) {
  char text[19];
  long double value = 0;
  for (auto _ : state) {
    xbase::NumberToFieldText(value, 19, 2, text);
    benchmark::DoNotOptimize(text);
    value += 12.34L;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumberToFieldText);

}  // namespace

BENCHMARK_MAIN();
