// ProcessOperations: the balances of the existing base computed from its
// journal into the balance work table (table 13).
//
// Every entry dated before the roll-up date, except the rows of documents
// (kind "D"), is added to the balance of its debit side and taken from the
// balance of its credit side. A side keeps its currency only on a currency
// account, its quantity only on a quantity account, and its subconto only
// when it is of the account's subconto kind; a subaccount falls back on its
// account's flags and kind. Nothing is divided or rounded here.
#ifndef ZEB_ROLLUP_PROCESS_OPERATIONS_H_
#define ZEB_ROLLUP_PROCESS_OPERATIONS_H_

#include "rollup/roll_up_job.h"

// Always true. Expects the work table to be empty, unless `from` is given:
// then only the entries dated from `from` on are added, to the balances the
// work table already holds.
bool ProcessOperations(RollUpJob& job, CDate from = CDate());

#endif  // ZEB_ROLLUP_PROCESS_OPERATIONS_H_
