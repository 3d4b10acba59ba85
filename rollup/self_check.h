// The self-check of a new information base: before the job says "Перенос
// информации завершен успешно" it re-reads the base it has just committed and
// proves it against the existing base. `zebwrap --check` runs the same proof
// on a pair of bases at any time.
//
// The proof shares nothing with what it proves: it reads the data files of
// both bases in record order (no index, no work table, none of the job's
// passes) and checks
//   - the balances as of the roll-up date, recomputed from the existing
//     journal's entries with the chart's rules (or, for a roll-up by totals,
//     from the quarter's totals, proof_balances.h), against the new base's
//     opening-balance operations and its difference operation, with their
//     denomination, journal code, series, status and numbering
//     (proof_opening.h);
//   - every carried table against its source by the rules of the roll-up
//     (proof_carried.h);
//   - every operation of the existing base dated on or after the roll-up
//     date is in the new journal unchanged, and no other operation dated
//     before it is left (journal_comparison.h);
//   - every tag of every table of the new base agrees with its data file
//     (tag_agreement.h).
// It depends on the two directories and the job's parameters only, so the
// check at the end of a run and a later `--check` of the same pair give one
// verdict; it writes nothing to either base. The one exception is the check
// at the end of a repeat roll-up, which wrote the opening balances only into
// a base that may have been worked in since: it proves those, the system
// record's totals fields and that every later operation of the existing
// base is still in the new one, and leaves the other tables to the base;
// `zebwrap --check --repeat` proves a pair the same way.
#ifndef ZEB_ROLLUP_SELF_CHECK_H_
#define ZEB_ROLLUP_SELF_CHECK_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rollup/roll_up_job.h"
#include "rollup/work_table_figures.h"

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
// (both ending in "/") with the job's values; a roll-up by totals when the
// job says so (ByTotals) or when the existing base's totals show removed
// operations. No base may be open in the dictionary; the files are read for
// shared use.
SelfCheckResult CheckNewBase(RollUpJob& job, const std::string& pathFrom,
                             const std::string& pathTo);

// The check at the end of a roll-up, once the new base's writes are handed
// to the system: closes it, checks it, then asks `committed` (when given) whether the files are
// on disk: false from it returns false with nothing shown and no result
// kept. Otherwise keeps the result in the job's facts; on a failure shows
// FailureText and returns false.
bool SelfCheckAfterRollUp(RollUpJob& job, const std::string& pathFrom, const std::string& pathTo,
                          const std::function<bool()>& committed = {});

// `zebwrap --check`: checks an existing pair of bases, the existing one in
// `pathFrom` and the new one in `pathTo`, for the roll-up date and values
// of the parameters (as a repeat roll-up left it when wrap.CheckRepeat),
// opening their tables for shared use and writing nothing. True when the check passed; otherwise
// its message (or that of a wrong date or a missing directory) has been shown.
bool RunCheckOnly(JobUi& ui, WrapJob& wrap, const std::string& pathFrom, const std::string& pathTo);

#endif  // ZEB_ROLLUP_SELF_CHECK_H_
