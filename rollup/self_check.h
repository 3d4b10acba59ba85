// The self-check of a new information base: before the job says "Перенос
// информации завершен успешно" it re-reads the base it has just committed and
// proves it against what the job computed from the existing base.
//
// What is proved:
//   - the balance work table carried into the new base is the one the job
//     computed in the existing base (record for record);
//   - the balances of the new base's own journal as of the roll-up date
//     (every entry dated before it, each side on its own account,
//     subaccount, currency and subconto) equal the balances computed from the
//     existing base after denomination, together with their contra entries
//     on the opening-balance account and the difference operation;
//   - the denominated balances that count towards the rounding difference
//     sum exactly to the difference the new base books (none when none is
//     due);
//   - every operation of the existing base dated on or after the roll-up
//     date is in the new journal unchanged, and no other operation dated
//     before it is left (journal_comparison.h);
//   - every tag of every table agrees with its data file (tag_agreement.h).
//
// The check reads through the engine and the table-library layer only and
// writes nothing to either base.
#ifndef ZEB_ROLLUP_SELF_CHECK_H_
#define ZEB_ROLLUP_SELF_CHECK_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/table.h"
#include "rollup/roll_up_job.h"

// Amounts in kopecks and quantities in thousandths, as the journal holds
// them; exact to add and compare.
struct BalanceFigures {
  int64_t amount = 0;
  int64_t currencyAmount = 0;
  int64_t quantity = 0;
  friend bool operator==(const BalanceFigures&, const BalanceFigures&) = default;
};

// One balance of the work table, before and after denomination (code page
// 1251 codes).
struct CheckedBalance {
  std::string account;     // 3
  std::string subaccount;  // 3
  std::string currency;    // 3
  std::string subconto;    // 20
  BalanceFigures before;
  BalanceFigures after;
  bool denominated = false;
};

// The difference operation found in the new base.
struct DifferenceOperation {
  bool found = false;
  int32_t number = 0;
  std::string debit;  // "account.subaccount", UTF-8
  std::string credit;
  int64_t amount = 0;  // kopecks
};

struct SelfCheckResult {
  int64_t differences = 0;          // found in all
  std::vector<std::string> listed;  // the first ones, UTF-8
  std::vector<CheckedBalance> balances;
  int64_t expectedDifference = 0;  // kopecks, signed: positive debits the opening account
  DifferenceOperation difference;
  int64_t openingOperations = 0;
  bool laterCompared = false;   // the later operations were compared
  int64_t laterOperations = 0;  // of the existing base, found in the new one
  int64_t olderOperations = 0;  // of the existing base, dated before the roll-up date
  int tagsChecked = 0;

  bool Passed() const { return differences == 0; }
  // "Проверка новой информационной базы не пройдена!" and the differences
  // listed, one a line.
  std::string FailureText() const;
};

inline constexpr int kDifferencesListed = 5;

// Checks the new base in `pathTo` against the existing base in `pathFrom`
// (both ending in "/") with the job's values. No base may be open in the
// dictionary; the tables read are opened in `mode` and closed again.
// `compareLater` false (a repeat roll-up, whose new base may have been worked
// in since) leaves out the comparison of the later operations.
SelfCheckResult CheckNewBase(RollUpJob& job, const std::string& pathFrom, const std::string& pathTo,
                             ShareModeCtl mode, bool compareLater);

// The balances of the open base's work table, before and after
// denomination as the roll-up writes them, into `result.balances`, and the
// rounding difference due into `result.expectedDifference`.
void DenominateWorkTable(RollUpJob& job, SelfCheckResult& result);

// The check at the end of a roll-up, once the new base's writes are handed
// to the system: closes it, checks it (the later operations only outside a
// repeat roll-up), then asks `committed` (when given) whether the files are
// on disk: false from it returns false with nothing shown and no result
// kept. Otherwise keeps the result in the job's facts; on a failure shows
// FailureText and returns false.
bool SelfCheckAfterRollUp(RollUpJob& job, const std::string& pathFrom, const std::string& pathTo,
                          const std::function<bool()>& committed = {});

// `zebwrap --check`: checks an existing pair of bases, the existing one in
// `pathFrom` and the new one in `pathTo`, for the roll-up date and values
// of the parameters, opening their tables for shared use and writing
// nothing. True when the check passed; otherwise its message (or that of a
// wrong date or a missing directory) has been shown.
bool RunCheckOnly(JobUi& ui, WrapJob& wrap, const std::string& pathFrom, const std::string& pathTo);

#endif  // ZEB_ROLLUP_SELF_CHECK_H_
