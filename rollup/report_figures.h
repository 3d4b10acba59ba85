// The figures both forms of the report show (report_html.h, report_csv.h):
// the facts of the run as name and value, the totals of the trial balance
// per account and overall, and the texts of amounts.
#ifndef ZEB_ROLLUP_REPORT_FIGURES_H_
#define ZEB_ROLLUP_REPORT_FIGURES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rollup/report_check.h"
#include "rollup/run_facts.h"
#include "rollup/trial_balance.h"
#include "rollup/wrap_params.h"

struct RollUpReport {
  bool preview = false;
  WrapParams params;
  std::string pathFrom;  // absolute, UTF-8
  std::string pathTo;
  CDate rollUpDate;
  bool byTotals = false;
  const TrialBalance* balances = nullptr;  // required
  CarriedCounts counts;
  ReportCheck check;  // of the new base; not run for a preview
  double seconds = 0;
  std::string madeAt;  // "24.12.2026 07:30"
};

// How a form writes its numbers: "1 234 567,89" on the page (a no-break
// space between groups), "1234567,89" in the spreadsheet file. Both take
// the decimal comma, the bookkeeper's own.
struct NumberStyle {
  std::string_view groupSeparator;
};
inline constexpr NumberStyle kPageNumbers{"\u00A0"};
inline constexpr NumberStyle kFileNumbers{""};

// `units` with `decimals` (2 or 3) places: "-1 234,50".
std::string NumberText(int64_t units, int decimals, NumberStyle style);

// One line of the report's head: a name and its value, which is a number
// for a spreadsheet when `number` is set.
struct ReportFact {
  std::string name;
  std::string value;
  bool number = false;
};
std::vector<ReportFact> ReportFacts(const RollUpReport& report, NumberStyle style);

// Money totals of the debit and credit columns, in kopecks.
struct ColumnTotals {
  int64_t debitBefore = 0;
  int64_t creditBefore = 0;
  int64_t debitAfter = 0;
  int64_t creditAfter = 0;
  void Add(const TrialBalanceRow& row);
};

struct AccountTotals {
  std::string account;  // code page 1251, 3 characters
  ColumnTotals totals;
};

// The totals of every account of the rows (its subaccounts with it), in the
// rows' order.
std::vector<AccountTotals> TotalsByAccount(const TrialBalance& balance);
ColumnTotals OverallTotals(const TrialBalance& balance);

// A subconto code as the report shows it: the kind and the codes it holds,
// trimmed, between "/": "2/1/4/17"; empty for no subconto.
std::string SubcontoText(const std::string& subconto);

#endif  // ZEB_ROLLUP_REPORT_FIGURES_H_
