// BalancesFromTotals: the balances of the existing base computed from its
// quarterly totals, for a roll-up by totals (operations were removed from
// the journal).
//
// Preparation adds every totals record of the quarter that holds the
// balance date into the balance work table (table 13). The totals carry each
// balance at every level of detail (with and without subaccount, with and
// without currency, per object and per level of the subconto hierarchy, and
// without subconto), so processing then runs sixteen passes over the work
// table, finest level first, each taking a record's balance away from every
// coarser combination that contains it. Afterwards every record carries
// only the part of the balance that no finer record carries, and the
// records together count every balance once.
#ifndef ZEB_ROLLUP_BALANCES_FROM_TOTALS_H_
#define ZEB_ROLLUP_BALANCES_FROM_TOTALS_H_

#include <cstdint>

#include "rollup/roll_up_job.h"

class BalanceLookup;
class ChartLookup;

// What the two routines of processing share.
struct TotalsContext {
  BalanceLookup& balances;  // over table 13 in record order
  ChartLookup& chart;
  int16_t pass = 1;  // 1 to 16
};

// Always true. Expects the work table to be empty. When the balance date
// lies inside its quarter, only the quarter's opening balances are taken:
// the journal's operations from the quarter's first day to the balance date
// are then added by ProcessOperations.
bool BalancesFromTotals(RollUpJob& job);

// True when the balance date is the last day of its quarter, the one day of
// a quarter whose balance the totals hold whole.
bool BalanceDateEndsQuarter(const JobValues& values);

// One pass of processing over the work table: the records not yet marked,
// with a subaccount when `withSubaccount`, with a currency code when
// `withCurrency`, with an object of subconto level `level` when `level` > 0.
// Each gets the pass number as its mark.
void TotalsPass(bool withSubaccount, int level, bool withCurrency, TotalsContext& context);

// Takes the balance under the context's record object away from every
// coarser combination (subaccount, currency, subconto ancestors, no
// subconto) and leaves the record object on that balance again.
void SubtractFromAncestors(TotalsContext& context);

#endif  // ZEB_ROLLUP_BALANCES_FROM_TOTALS_H_
