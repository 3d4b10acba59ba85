// The balances of the job's work table as the roll-up will write them, for
// the preview, which shows what a roll-up would do without building a new
// base. (The proof of a built base recomputes them on its own, see
// self_check.h.)
#ifndef ZEB_ROLLUP_WORK_TABLE_FIGURES_H_
#define ZEB_ROLLUP_WORK_TABLE_FIGURES_H_

#include "rollup/roll_up_job.h"

struct SelfCheckResult;

// The balances of the open base's work table, before and after
// denomination as the roll-up writes them, into `result.balances`, and the
// rounding difference due into `result.expectedDifference`.
void DenominateWorkTable(RollUpJob& job, SelfCheckResult& result);

#endif  // ZEB_ROLLUP_WORK_TABLE_FIGURES_H_
