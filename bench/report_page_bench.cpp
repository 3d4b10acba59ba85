// The report of a roll-up at the sizes a large base gives: the time to make
// the page of 1,000 to 100,000 balances, and the time headless Chromium
// takes to load, lay out and paint the page of 100,000 (scripts/render-page),
// which must stay a matter of seconds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <tuple>

#include "rollup/roll_up_report.h"

namespace {

// A report of `count` balances spread over accounts and subconto objects.
struct SampleReport {
  // Values depend only on `i`, so equal counts give equal reports. `report` keeps a pointer to the
  // sibling member `balances`, so a copied or moved sample would still point into the old object.
  explicit SampleReport(int count) {
    for (int i = 0; i < count; ++i) {
      TrialBalanceRow row;
      row.account = std::to_string(10 + i % 80);
      row.account.resize(3, ' ');
      row.subaccount = std::to_string(1 + i % 7);
      row.subaccount.resize(3, ' ');
      row.currency = i % 11 == 0 ? "840" : "   ";
      // Four fields of width 5 plus the terminating zero. The last field, `i % 100000`, stays
      // within five digits and makes each subconto distinct up to 100,000 rows, so no entry of
      // `names` is overwritten.
      char subconto[21];
      std::snprintf(subconto, sizeof subconto, "%5d%5d%5d%5d", 1 + i % 4, i % 50, i % 900,
                    i % 100000);
      row.subconto = subconto;
      const int64_t amount = (i % 2 == 0 ? 1 : -1) * (123456789LL + i * 7919LL);
      // Only rows with a currency code (every 11th) get a currency amount; quantities cycle
      // through 0, 1500 and 3000.
      row.before = {amount, i % 11 == 0 ? amount / 30 : 0, (i % 3) * 1500};
      // Derived from `before`, so it must follow it. Integer division drops the remainder: for i =
      // 1, -123464708 becomes -123464.
      row.after = {amount / 1000, row.before.currencyAmount / 1000, row.before.quantity};
      row.denominated = true;
      balances.rows.push_back(row);
      balances.names[row.subconto] = "Объект " + std::to_string(i);
    }
    // Accounts cycle with `i`, so rows are generated out of order. Blank padding gives the strings
    // equal widths for the comparison.
    std::sort(balances.rows.begin(), balances.rows.end(),
              [](const TrialBalanceRow& a, const TrialBalanceRow& b) {
                return std::tie(a.account, a.subaccount, a.subconto) <
                       std::tie(b.account, b.subaccount, b.subconto);
              });
    balances.difference = 7;
    balances.openingOperations = count;
    report.rollUpDate = CDate(1999, 7, 1);
    report.balances = &balances;
    report.counts = {1000000, 500000, 100000, 50000};
    report.madeAt = "24.12.2026 07:30";
  }
  TrialBalance balances;
  RollUpReport report;
};

void BM_ReportHtml(benchmark::State& state) {
  // Built outside the loop, so only the making of the HTML is timed.
  const SampleReport sample(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string html = ReportHtml(sample.report);
    bytes = html.size();
    benchmark::DoNotOptimize(html.data());
  }
  state.counters["balances"] = static_cast<double>(state.range(0));
  state.counters["MiB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_ReportHtml)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ChromiumRendersReport(benchmark::State& state) {
  const SampleReport sample(static_cast<int>(state.range(0)));
  // A path prefix, not a directory; the process number keeps simultaneous runs apart.
  const std::string dir = "/tmp/zeb-report-bench-" + std::to_string(::getpid());
  const std::string page = dir + ".html";
  const std::string picture = dir + ".png";
  // The temporary stream closes at the end of this statement, so the page is fully written before
  // the command reads it.
  std::ofstream(page, std::ios::binary) << ReportHtml(sample.report);
  const std::string command = std::string(ZEB_SOURCE_DIR) + "/scripts/render-page '" + page +
                              "' '" + picture + "' 1280 1600";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("headless Chromium could not render the page");
      break;
    }
  }
  // Reached after a failed render too, since the loop is left by `break`.
  std::remove(page.c_str());
  std::remove(picture.c_str());
  state.counters["balances"] = static_cast<double>(state.range(0));
}
// The work happens in child processes, whose processor time is not this one's, hence wall-clock
// time.
BENCHMARK(BM_ChromiumRendersReport)
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
