// WrapParams and WrapJob: the parameters of one roll-up and the job fields
// that the dialog keeps for it.
#ifndef ZEB_ROLLUP_WRAP_PARAMS_H_
#define ZEB_ROLLUP_WRAP_PARAMS_H_

#include <string>

#include "rollup/run_facts.h"
#include "runtime/date.h"

// The ten texts of the main dialog, exactly as typed (UTF-8); they are kept
// in the settings file between runs. Their reading (date, numbers, account
// codes, lists) belongs to the job.
struct WrapParams {
  std::string PathFrom;       // directory of the existing information base
  std::string PathTo;         // directory of the new information base
  std::string WrapDate;       // roll-up date
  std::string DenMainVal;     // base currency code
  std::string DenRate;        // denomination divisor
  std::string DenSch;         // account for the opening-balance entries
  std::string DenSchDelta;    // account for writing off the balance difference
  std::string DenNotUseSchs;  // accounts not to denominate, comma list
  std::string DenPrice;       // subconto kinds whose prices are denominated
  std::string DenParams;      // subconto parameters to denominate, "b.m" list

  friend bool operator==(const WrapParams&, const WrapParams&) = default;
};

// What the job reads and writes besides the parameters. The flags outlive a
// job: ByTotals, once set, holds for the rest of the program run.
struct WrapJob {
  WrapParams params;
  CDate RollUpDate;              // the parsed roll-up date
  bool LaterOperations = false;  // operations dated on or after RollUpDate exist
  bool ByTotals = false;         // roll-up by totals
  RunMode Mode = RunMode::RM_ROLL_UP;
  // A check (RM_CHECK) of the pair a repeat roll-up left: proved as the
  // check at the end of that repeat proves it.
  bool CheckRepeat = false;
  RunFacts Facts;  // what the last run found and did
  // The journal travels filtered (only the operations that stay); when
  // false it is copied whole, its old operations deleted and the table
  // packed: the road whose files the filtered one must equal.
  bool FilterJournal = true;
};

#endif  // ZEB_ROLLUP_WRAP_PARAMS_H_
