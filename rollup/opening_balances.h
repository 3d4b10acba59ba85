// Opening balances: every record of the balance work table becomes
// opening-balance operations of the new base, dated the balance date and
// posted against the opening-balance account (debit balances on the debit of
// their account, credit balances on the credit).
//
// With a divisor, money amounts are divided and rounded to 2 decimals,
// except on the accounts listed as not to denominate and for foreign-currency
// amounts; the rounding difference is posted once, between the
// opening-balance account and the difference account. Opening balances of an
// earlier run to the same date are removed first, so a repeat roll-up
// replaces them.
#ifndef ZEB_ROLLUP_OPENING_BALANCES_H_
#define ZEB_ROLLUP_OPENING_BALANCES_H_

#include <cstdint>
#include <string>

#include "rollup/roll_up_job.h"

// What WriteOpeningBalances did.
struct OpeningBalancesResult {
  int32_t removed = 0;         // operations of an earlier run removed
  int32_t balances = 0;        // balance records read
  int32_t written = 0;         // operations added, the difference operation included
  long double difference = 0;  // rounded; 0 when none was written
};

// The number series of the operations written (their journal is "ДН").
inline constexpr char kOpeningSeries = '5';

// True when the balance of `account`/`subaccount` (3-character codes) is to
// be denominated: unless the list (search form) holds the account, or, for a
// subaccount, "account.subaccount" (both trimmed).
bool IsDenominated(const std::string& notDenominatedList, const char* account,
                   const char* subaccount);

OpeningBalancesResult WriteOpeningBalances(RollUpJob& job);

class BalanceRecord;
class ChartLookup;

// A balance's amount, currency amount and quantity as they are written.
struct WrittenSums {
  long double amount = 0;
  long double currencyAmount = 0;
  long double quantity = 0;
};

// The sums WriteOpeningBalances writes for `balance`: denominated as the
// job's values say; what counts towards the rounding difference is added to
// `difference` (before its final rounding).
WrittenSums DenominatedSums(const BalanceRecord& balance, const RollUpJob& job, ChartLookup& chart,
                            long double& difference);

// With the balances computed (on the existing base, whose chart the new base
// takes over): every opening-balance operation that WriteOpeningBalances
// will write holds its amounts in the journal's columns. Otherwise shows
// which account and amount do not fit and returns false.
bool CheckOpeningBalancesFit(RollUpJob& job);

#endif  // ZEB_ROLLUP_OPENING_BALANCES_H_
