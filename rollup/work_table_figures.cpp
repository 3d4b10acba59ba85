/*
 * Walks the balance work table once and turns each record into a row of integer figures, before
 * and after denomination. The after sums come from DenominatedSums, which also carries the
 * rounding difference from record to record. That difference is settled only after the last
 * record.
 */
#include "rollup/work_table_figures.h"

#include <cmath>

#include "model/balance_record.h"
#include "model/base_globals.h"
#include "model/table_numbers.h"
#include "rollup/balance_lookup.h"
#include "rollup/chart_lookup.h"
#include "rollup/opening_balances.h"
#include "rollup/round_amount.h"
#include "rollup/self_check.h"

namespace {

int64_t Units(long double value, long double scale) {
  // Rounds to nearest, halves away from zero: 28.9999 kopecks become 29, where a bare cast would
  // give 28.
  return static_cast<int64_t>(std::llround(value * scale));
}

BalanceFigures FiguresOf(long double amount, long double currencyAmount, long double quantity) {
  return {Units(amount, 100), Units(currencyAmount, 100), Units(quantity, 1000)};
}

}  // namespace

void DenominateWorkTable(RollUpJob& job, SelfCheckResult& result) {
  const JobValues& values = job.values;
  ChartLookup chart(nullptr);
  BalanceRecord balance(theDictionary.GetTable(kBalanceTable), nullptr, nullptr);
  long double difference = 0;
  for (bool positioned = balance.Goto(NC_FIRST, 1); positioned;
       positioned = balance.Goto(NC_NEXT, 1)) {
    const WrittenSums sums = DenominatedSums(balance, job, chart, difference);
    CheckedBalance row;
    row.account = balance.m_account;
    row.subaccount = balance.m_subaccount;
    row.currency = CurrencyCode(balance.m_currency);
    row.subconto = balance.m_subconto;
    row.before = FiguresOf(balance.m_amount, balance.m_currencyAmount, balance.m_quantity);
    row.after = FiguresOf(sums.amount, sums.currencyAmount, sums.quantity);
    // A zero divisor marks the row as not denominated without consulting the list.
    row.denominated = values.divisor != 0 && IsDenominated(values.notDenominatedList,
                                                           balance.m_account, balance.m_subaccount);
    result.balances.push_back(std::move(row));
  }
  // Rounded before the zero test, so a residue of 0.004 counts as no difference.
  RoundAmount(difference, 2);
  // Otherwise expectedDifference keeps the caller's value.
  if (difference != 0 && !values.differenceAccount.IsBlank()) {
    result.expectedDifference = Units(difference, 100);
  }
}
