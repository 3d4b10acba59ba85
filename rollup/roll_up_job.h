// RollUpJob: what every step of one roll-up works with: the user interface,
// the dialog's parameters and job fields, and the values derived from them
// at the start of the job.
#ifndef ZEB_ROLLUP_ROLL_UP_JOB_H_
#define ZEB_ROLLUP_ROLL_UP_JOB_H_

#include <memory>

#include "rollup/carried_journal.h"
#include "rollup/job_ui.h"
#include "rollup/job_values.h"
#include "rollup/wrap_params.h"

struct PostedBalances;

struct RollUpJob {
  JobUi& ui;
  WrapJob& wrap;     // parameters, RollUpDate, LaterOperations, ByTotals
  JobValues values;  // derived once at the start
  bool repeatRollUp = false;
  // What the analysis noted for carrying the journal over filtered.
  CarriedJournal journal{};
  CDate earliestOperation{};  // found by the analysis; empty when none
  // The date of the opening balances the journal begins with (a base rolled
  // up before: its balances' date); empty when it begins otherwise.
  CDate openingBalancesDate{};
  // The balances the analysis summed, until ProcessOperations writes them.
  std::shared_ptr<PostedBalances> analysedBalances{};
};

#endif  // ZEB_ROLLUP_ROLL_UP_JOB_H_
