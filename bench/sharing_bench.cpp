// Costs of sharing a table with other programs:
//   - a key change of a record that another program's unique tag lists, on
//     tables of 10,000 and 1,000,000 records: as cheap as any key change,
//     whatever the size of the table (the tag loses the value, no record is
//     looked for to take it over);
//   - the processor time a freeze spends waiting for another program that
//     holds the table: next to nothing, against the wall-clock time of the
//     wait (the "CPU" column against "Time", and cpu_per_wait_ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/tabula.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"
#include "xbase/file.h"
#include "xbase/file_names.h"
#include "xbase/lock_offsets.h"

namespace {

const char* const kDictionary =
    "$$BENCH|benchmark base|1\n"
    "T|OPS|operations|U|OPS|0\n"
    "F|CODE|code|0|8|0|CODE|C|8|0\n"
    "F|NAME|name|0|20|0|NAME|C|20|0\n"
    "F|QTY|quantity|0|10|0|QTY|N|10|0\n"
    "I|BYCODE|by code|1|CODE{CODE}|BYCODE\n";

class OpRecord : public CStoreObj {
 public:
  using CStoreObj::CStoreObj;
  char m_code[9] = {};
  char m_name[21] = {};
  int32_t m_qty = 0;

 protected:
  void FieldExchange(int direction) override {
    FX_String(0, m_code, sizeof m_code, direction);
    FX_String(1, m_name, sizeof m_name, direction);
    FX_Long(2, m_qty, direction);
  }
};

std::string MakeDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sharing_bench_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    std::abort();
  return pattern + "/";
}

// Adds to the table's production index a unique tag on NAME that the
// dictionary does not name, as another program adds its tags.
void AddForeignUniqueTag(const std::string& dataPath) {
  xbase::DbfFile data;
  if (data.Open(dataPath, xbase::ShareMode::kExclusive) != xbase::OpenStatus::kOpened)
    std::abort();
  const std::string indexPath = xbase::CdxIndex::ProductionIndexPath(dataPath);
  std::vector<xbase::CdxTagSpec> specs;
  {
    xbase::CdxIndex index;
    if (index.Open(indexPath, xbase::ShareMode::kExclusive, data.columns()) !=
        xbase::OpenStatus::kOpened)
      std::abort();
    specs = index.Specs();
  }
  specs.push_back({"UNAME", "NAME", ".NOT.DELETED()", true, false});
  xbase::CdxIndex index;
  if (index.Create(indexPath, xbase::ShareMode::kExclusive, data, specs) !=
      xbase::CdxBuildResult::kDone)
    std::abort();
}

// A base whose table holds `records` records with distinct names, every one
// of them listed by the foreign unique tag; open exclusively and frozen.
struct UniqueBase {
  explicit UniqueBase(int records) : dir(MakeDirectory()) {
    std::ofstream(dir + "bench.dd") << kDictionary;
    dd = std::make_unique<CDataDictionary>(dir.c_str(), dir.c_str(), dir.c_str(), "bench.dd");
    table = dd->GetTable(0);
    if (table == nullptr || !table->OpenAccess(SMC_EXCLUSIVE, SC_FORCE))
      std::abort();
    {
      CFreezer filling(dd.get());
      filling.AddTable(0);
      if (!filling.Freeze())
        std::abort();
      OpRecord rec(table, nullptr, &filling);
      for (int n = 1; n <= records; ++n) {
        const auto number = static_cast<unsigned>(n % 100000000);
        std::snprintf(rec.m_code, sizeof rec.m_code, "%08u", number);
        std::snprintf(rec.m_name, sizeof rec.m_name, "NAME %08u", number);
        rec.m_qty = n;
        if (!rec.New())
          std::abort();
      }
      filling.Unfreeze();
    }
    const std::string dataPath = xbase::ResolvePathIgnoringCase(table->GetDataFilePath() + ".dbf");
    table->CloseAccess(SC_SAFE);
    AddForeignUniqueTag(dataPath);
    if (!table->OpenAccess(SMC_EXCLUSIVE, SC_SAFE))
      std::abort();
    freezer = std::make_unique<CFreezer>(dd.get());
    freezer->AddTable(0);
    if (!freezer->Freeze())
      std::abort();
  }
  ~UniqueBase() {
    freezer.reset();
    dd.reset();
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  std::unique_ptr<CDataDictionary> dd;
  CTable* table = nullptr;
  std::unique_ptr<CFreezer> freezer;
};

UniqueBase& TheUniqueBase(int records) {
  static std::map<int, std::unique_ptr<UniqueBase>> bases;
  std::unique_ptr<UniqueBase>& base = bases[records];
  if (!base)
    base = std::make_unique<UniqueBase>(records);
  return *base;
}

// Update of NAME of the records in turn, each to a new value: every change
// takes a listed value out of the unique tag and puts a new one in.
void BM_KeyChangeUnderForeignUniqueTag(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  UniqueBase& base = TheUniqueBase(records);
  OpRecord rec(base.table, base.table->GetIndex(0), base.freezer.get());
  rec.Goto(NC_FIRST, 1);
  int64_t change = 0;
  for (auto _ : state) {
    ++change;
    std::snprintf(rec.m_name, sizeof rec.m_name, "CHANGED %09u",
                  static_cast<unsigned>(change % 1000000000));
    if (!rec.Update())
      state.SkipWithError("update failed");
    if (!rec.Goto(NC_NEXT, 1))
      rec.Goto(NC_FIRST, 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyChangeUnderForeignUniqueTag)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A freeze in shared use that waits its whole timeout (1 second) for a lock
// held through another open file description (as another process would
// hold it): the engine's own freeze byte, or the FoxPro family's append
// byte. The wait must cost next to no processor time.
void BM_FreezeWaitingForAnotherProgram(benchmark::State& state) {
  const bool foreign = state.range(0) != 0;
  const std::string dir = MakeDirectory();
  std::ofstream(dir + "bench.dd") << kDictionary;
  {
    CDataDictionary dd(dir.c_str(), dir.c_str(), dir.c_str(), "bench.dd");
    dd.m_nFreezeTimeout = 1;
    CTable* table = dd.GetTable(0);
    if (table == nullptr || !table->OpenAccess(SMC_SHARED, SC_FORCE))
      std::abort();
    const std::string dataPath = xbase::ResolvePathIgnoringCase(table->GetDataFilePath() + ".dbf");
    xbase::File holder;
    if (holder.Open(dataPath, xbase::ShareMode::kShared) != xbase::OpenStatus::kOpened)
      std::abort();
    const uint64_t held =
        foreign ? xbase::FoxProLockScheme::kIndexedBase : xbase::kFreezeLockOffset;
    if (holder.Lock(held, 1) != xbase::LockStatus::kGranted)
      std::abort();
    CFreezer freezer(&dd);
    freezer.AddTable(0);
    double cpu = 0;
    for (auto _ : state) {
      const double before = ProcessCpuSeconds();
      if (freezer.Freeze())
        state.SkipWithError("the freeze did not wait");
      cpu += ProcessCpuSeconds() - before;
    }
    state.counters["cpu_per_wait_ms"] =
        benchmark::Counter(cpu * 1000 / static_cast<double>(state.iterations()));
    table->CloseAccess(SC_FORCE);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FreezeWaitingForAnotherProgram)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("foxpro_lock")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
