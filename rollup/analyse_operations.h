// AnalyseOperations: the first look at the existing base's journal and
// totals, before any balance is computed.
//
// Sets the job's later-operations flag when an operation is dated on or
// after the roll-up date, and, when non-zero totals exist for a quarter
// before the earliest ordinary operation (operations were removed from the
// journal), shows "Существуют удаленные операции!" and sets ByTotals. Never
// clears either flag; writes nothing.
//
// On the way it sums the balances that ProcessOperations may be asked for
// next (see process_operations.h) and leaves them in the job.
#ifndef ZEB_ROLLUP_ANALYSE_OPERATIONS_H_
#define ZEB_ROLLUP_ANALYSE_OPERATIONS_H_

#include "rollup/roll_up_job.h"

// False when the pass could not read the journal to its end: the record it
// stood on went away (after the error handler, which is told the journal
// and TE_NO_RECORD).
bool AnalyseOperations(RollUpJob& job);

#endif  // ZEB_ROLLUP_ANALYSE_OPERATIONS_H_
