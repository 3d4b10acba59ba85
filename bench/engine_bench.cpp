// Store objects on a table with four tags, in exclusive use under a
// freezer: key search, the opening's check of every record, Update without
// key change and New on 100,000 records, the index-order scan over
// 1,000,000 (loading every record, and with the fields loaded on demand).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/record_checks.h"
#include "engine/tabula.h"
#include "xbase/dbf_file.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kScanRecords = 1000000;

const char* const kDictionary =
    "$$BENCH|benchmark base|1\n"
    "T|OPS|operations|U|OPS|0\n"
    "F|CODE|code|0|8|0|CODE|C|8|0\n"
    "F|NAME|name|0|20|0|NAME|C|20|0\n"
    "F|SUM|amount|0|15|2|SUM|N|15|2\n"
    "F|DAY|date|0|8|0|DAY|D|8|0\n"
    "F|QTY|quantity|0|10|0|QTY|N|10|0\n"
    "I|BYCODE|by code|1|CODE{CODE}|BYCODE\n"
    "I|BYNAME|by name|0|NAME{UPPER(NAME)},CODE{CODE}|BYNAME\n"
    "I|BYDAY|by day|0|DAY{DTOS(DAY)},CODE{CODE}|BYDAY\n"
    "I|BYSUM|by amount|0|SUM{STR(SUM,15,2)},CODE{CODE}|BYSUM\n";

class OpRecord : public CStoreObj {
 public:
  using CStoreObj::CStoreObj;
  char m_code[9] = {};
  char m_name[21] = {};
  long double m_sum = 0;
  CDate m_day;
  int32_t m_qty = 0;

  void Fill(int n) {
    std::snprintf(m_code, sizeof m_code, "%08u", static_cast<unsigned>(n) * 7919u % 10000019u);
    std::snprintf(m_name, sizeof m_name, "NAME %d", n % 997);
    m_sum = (n % 100000) / 100.0L;
    m_day = CDate(2451000 + n % 3650);
    m_qty = n;
  }

 protected:
  void FieldExchange(int direction) override {
    FX_String(0, m_code, sizeof m_code, direction);
    FX_String(1, m_name, sizeof m_name, direction);
    FX_LongDouble(2, m_sum, direction);
    FX_Date(3, m_day, direction);
    FX_Long(4, m_qty, direction);
  }
};

class CodeKey : public CKeyObj {
 public:
  using CKeyObj::CKeyObj;
  char m_code[9] = {};
  void FillKey() override { m_pStoreObj->FX_String(0, m_code, sizeof m_code, 1); }
};

// A base, built once: the table filled with `records` records, open
// exclusively and frozen.
struct Base {
  explicit Base(int records) : next(records + 1) {
    std::string pattern = (std::filesystem::temp_directory_path() / "engine_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      std::abort();
    dir = pattern + "/";
    std::ofstream(dir + "bench.dd") << kDictionary;
    dd = std::make_unique<CDataDictionary>(dir.c_str(), dir.c_str(), dir.c_str(), "bench.dd");
    table = dd->GetTable(0);
    if (table == nullptr || !table->OpenAccess(SMC_EXCLUSIVE, SC_FORCE))
      std::abort();
    freezer = std::make_unique<CFreezer>(dd.get());
    freezer->AddTable(0);
    if (!freezer->Freeze())
      std::abort();
    OpRecord rec(table, nullptr, freezer.get());
    for (int n = 1; n <= records; ++n) {
      rec.Fill(n);
      if (!rec.New())
        std::abort();
    }
  }
  ~Base() {
    freezer.reset();
    dd.reset();
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  std::unique_ptr<CDataDictionary> dd;
  CTable* table = nullptr;
  std::unique_ptr<CFreezer> freezer;
  int next;
};

Base& TheBase() {
  static Base base(kRecords);
  return base;
}

Base& TheScanBase() {
  static Base base(kScanRecords);
  return base;
}

void BM_GotoByKeyEqual(benchmark::State& state) {
  Base& base = TheBase();
  OpRecord rec(base.table, nullptr, base.freezer.get());
  CodeKey key(base.table->GetIndex(0));
  std::mt19937 random(42);
  std::vector<int> targets(4096);
  for (int& t : targets)
    t = static_cast<int>(random() % kRecords) + 1;
  size_t i = 0;
  for (auto _ : state) {
    std::snprintf(key.m_code, sizeof key.m_code, "%08u",
                  static_cast<unsigned>(targets[i++ % targets.size()]) * 7919u % 10000019u);
    if (!rec.Goto(&key, CC_EQUAL, 1))
      state.SkipWithError("key not found");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GotoByKeyEqual);

void BM_GotoNextInIndexOrder(benchmark::State& state) {
  Base& base = TheScanBase();
  OpRecord rec(base.table, base.table->GetIndex(1), base.freezer.get());
  rec.Goto(NC_FIRST, 1);
  for (auto _ : state) {
    if (!rec.Goto(NC_NEXT, 1))
      rec.Goto(NC_FIRST, 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GotoNextInIndexOrder);

// The same walk with the fields loaded on demand: each step only places the
// object, and every 64th record is read (ReRead loads its members).
void BM_GotoNextInIndexOrderFieldsOnDemand(benchmark::State& state) {
  Base& base = TheScanBase();
  OpRecord rec(base.table, base.table->GetIndex(1), base.freezer.get());
  rec.Goto(NC_FIRST, 0);
  int64_t step = 0;
  for (auto _ : state) {
    if (!rec.Goto(NC_NEXT, 0))
      rec.Goto(NC_FIRST, 0);
    if (++step % 64 == 0 && !rec.ReRead())
      state.SkipWithError("record not read");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GotoNextInIndexOrderFieldsOnDemand);

// The pass over every record that the opening of a base makes: the values
// of each live record, and each tag's records against its keys (counted on
// a second thread, so the time is the wall clock's).
void BM_CheckTableRecords(benchmark::State& state) {
  Base& base = TheBase();
  for (auto _ : state) {
    const TableRecordsCheck check = CheckTableRecords(*base.table);
    if (check.readFailed || check.badValue || check.keyCountsDiffer || check.tagUnreadable)
      state.SkipWithError("the table does not pass");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(base.next - 1));
}
BENCHMARK(BM_CheckTableRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// The check of one record's values that every read makes, on the records
// of the table held in memory.
void BM_FindBadValue(benchmark::State& state) {
  Base& base = TheBase();
  xbase::DbfFile& data = *base.table->m_pOpenState->data;
  const size_t length = data.record_length();
  std::vector<char> records(length * static_cast<size_t>(base.next - 1));
  for (uint32_t n = 1; n < static_cast<uint32_t>(base.next); ++n) {
    if (data.ReadRecord(n, {records.data() + (n - 1) * length, length}) != xbase::ReadStatus::kOk)
      std::abort();
  }
  size_t n = 0;
  const size_t count = static_cast<size_t>(base.next - 1);
  for (auto _ : state) {
    CTableDamage damage;
    if (FindBadValue(*base.table, records.data() + n * length, &damage))
      state.SkipWithError("a bad value");
    if (++n == count)
      n = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindBadValue);

void BM_UpdateWithoutKeyChange(benchmark::State& state) {
  Base& base = TheBase();
  OpRecord rec(base.table, base.table->GetIndex(0), base.freezer.get());
  rec.Goto(NC_FIRST, 1);
  for (auto _ : state) {
    ++rec.m_qty;
    if (!rec.Update())
      state.SkipWithError("update failed");
    if (!rec.Goto(NC_NEXT, 1))
      rec.Goto(NC_FIRST, 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateWithoutKeyChange);

void BM_New(benchmark::State& state) {
  Base& base = TheBase();
  OpRecord rec(base.table, nullptr, base.freezer.get());
  for (auto _ : state) {
    rec.Fill(base.next++);
    if (!rec.New())
      state.SkipWithError("new failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_New);

}  // namespace

BENCHMARK_MAIN();
