/*
 * Fills the balance work table from the totals of the quarter that holds the balance date, then
 * removes the overlap between detailed and summary totals. A preparation step adds the totals
 * records that the chart of accounts allows. Sixteen passes follow, from the finest combinations
 * to the coarsest, each subtracting a balance from the coarser combinations the chart allows and
 * marking its record with the pass number. What stays in a record is the part that no finer record
 * explains, so the order of the passes matters.
 */
#include "rollup/balances_from_totals.h"

#include <string>
#include <vector>

#include "engine/rec_addr.h"
#include "model/base_globals.h"
#include "model/table_numbers.h"
#include "model/totals_record.h"
#include "rollup/balance_lookup.h"
#include "rollup/chart_lookup.h"
#include "rollup/pass_freezer.h"
#include "rollup/progress_text.h"
#include "rollup/subconto_code.h"
#include "rollup/text_lists.h"

namespace {

constexpr std::string_view kPreparing = "Подготовка итогов: ";
constexpr std::string_view kProcessingTotals = "Обработка итогов: ";

bool IsQuantityTotals(char kind) {
  return kind == 'K';
}

bool IsCurrencyTotals(char kind) {
  return kind == 'C' || kind == 'V';
}

// Adds one totals record to the work table unless the chart leaves it out.
void PrepareTotals(const TotalsRecord& totals, bool quarterEnds, ChartLookup& chart,
                   BalanceLookup& balances) {
  const BalanceCombination combination{totals.m_account, totals.m_subaccount,
                                       CurrencyCode(totals.m_currency), totals.m_subconto};
  const AccountRules& rules = chart.Find(totals.m_account, totals.m_subaccount).rules;
  if (IsQuantityTotals(totals.m_kind) && !rules.quantity) {
    return;
  }
  // A detail left out here is not subtracted from its coarser totals later, so its amount stays in
  // them.
  if (!IsBlank(combination.currency) && !rules.currency) {
    return;
  }
  if (SubcontoHasObject(combination.subconto) &&
      SubcontoKind(combination.subconto) != rules.subcontoKind) {
    return;
  }
  // At the quarter's end its turnovers count; inside the quarter only its
  // opening balance, and the journal adds the days up to the balance date.
  const long double balance =
      quarterEnds ? totals.m_sums[0] + totals.m_sums[1] - totals.m_sums[2] : totals.m_sums[0];
  long double amount = 0;
  long double currencyAmount = 0;
  long double quantity = 0;
  // The kind picks the one sum that receives the balance. Kind "K" with sums 100, 30 and 10 at the
  // quarter's end adds a quantity of 120 and leaves both amounts at 0.
  if (IsQuantityTotals(totals.m_kind)) {
    quantity = balance;
  } else if (IsCurrencyTotals(totals.m_kind)) {
    currencyAmount = balance;
  } else {
    amount = balance;
  }
  if (amount == 0 && currencyAmount == 0 && quantity == 0) {
    return;
  }
  balances.Add(combination, amount, currencyAmount, quantity);
}

void PreparationPhase(RollUpJob& job, PassFreezer& freezer, ChartLookup& chart,
                      BalanceLookup& balances) {
  CTable* table = theDictionary.GetTable(kTotalsTable);
  TotalsRecord totals(table, table->GetIndex(kTotalsKeyIndex), freezer.get());
  TotalsKey key(table->GetIndex(kTotalsKeyIndex));
  // Only the period is matched: a balance date of 15 May 2003 selects the totals of "20032".
  key.SetKeyLength(1, 0);
  key.m_period = job.values.balanceDate.Format(CDate::DF_PERIOD);
  int32_t counter = 0;
  // The comparison is repeated after each move because the next record in index order may belong
  // to a later quarter.
  for (bool positioned = totals.Goto(&key, CC_EQUAL, 1) && totals.Compare(&key, CC_EQUAL);
       positioned; positioned = totals.Goto(NC_NEXT, 1) && totals.Compare(&key, CC_EQUAL)) {
    ++counter;
    ShowCounterEvery(job.ui, kPreparing, counter);
    PrepareTotals(totals, BalanceDateEndsQuarter(job.values), chart, balances);
    freezer.RefreezeEvery(counter);
  }
  ShowFinalCounter(job.ui, kPreparing, counter);
}

// The subaccount levels of a balance: its own and, for a subaccount, the
// account itself.
std::vector<std::string> SubaccountLevels(const std::string& subaccount) {
  // A blank subaccount gives one level only; listing it twice would subtract the same balance
  // twice.
  if (!subaccount.empty() && subaccount[0] != ' ') {
    return {subaccount, "   "};
  }
  return {subaccount};
}

std::vector<std::string> CurrencyLevels(const std::string& currency) {
  if (!IsBlank(currency)) {
    return {currency, "   "};
  }
  return {currency};
}

// The next coarser subconto: the parent, the blank subconto after level 1.
std::string CoarserSubconto(const std::string& subconto) {
  return SubcontoLevel(subconto) == 1 ? BlankSubconto() : SubcontoParent(subconto);
}

}  // namespace

bool BalanceDateEndsQuarter(const JobValues& values) {
  return values.balanceDate == values.balanceDate.EndOfQuarter();
}

bool BalancesFromTotals(RollUpJob& job) {
  PassFreezer freezer(theDictionary, {kBalanceTable, kTotalsTable, kAccountsTable});
  ChartLookup chart(freezer.get());
  BalanceLookup balances(freezer.get());
  PreparationPhase(job, freezer, chart, balances);

  // Passes count from 1 to 16, as mark 0 means a record not yet processed.
  TotalsContext context{balances, chart, 1};
  for (int level = 3; level >= 0; --level) {
    for (int withCurrency = 1; withCurrency >= 0; --withCurrency) {
      for (int withSubaccount = 1; withSubaccount >= 0; --withSubaccount) {
        job.ui.ShowProgress(CounterText(kProcessingTotals, context.pass));
        TotalsPass(withSubaccount != 0, level, withCurrency != 0, context);
        ++context.pass;
      }
    }
  }
  return true;
}

// A false flag or level 0 sets no condition, so a pass relies on the earlier ones having marked
// the finer records. The last pass takes everything left.
void TotalsPass(bool withSubaccount, int level, bool withCurrency, TotalsContext& context) {
  BalanceRecord& record = context.balances.Record();
  for (bool positioned = record.Goto(NC_FIRST, 1); positioned;
       positioned = record.Goto(NC_NEXT, 1)) {
    if (record.m_nPass != 0) {
      continue;
    }
    if (withSubaccount && (record.m_subaccount[0] == ' ' || record.m_subaccount[0] == '\0')) {
      continue;
    }
    if (withCurrency && IsBlank(record.m_currency)) {
      continue;
    }
    if (level > 0 &&
        (!SubcontoHasObject(record.m_subconto) || SubcontoLevel(record.m_subconto) != level)) {
      continue;
    }
    if (record.m_amount != 0 || record.m_currencyAmount != 0 || record.m_quantity != 0) {
      SubtractFromAncestors(context);
    }
    // Records with zero sums are marked too. The record object must be back on the source here,
    // for the update and the next move.
    record.m_nPass = context.pass;
    record.Update();
  }
}

void SubtractFromAncestors(TotalsContext& context) {
  BalanceRecord& record = context.balances.Record();
  // The sums are copied first because Find and AddFound below move the same record object.
  const long double amount = record.m_amount;
  const long double currencyAmount = record.m_currencyAmount;
  const long double quantity = record.m_quantity;
  CRecAddr source(&record);
  const std::string account = record.m_account;
  const std::vector<std::string> subaccounts = SubaccountLevels(record.m_subaccount);
  const std::vector<std::string> currencies = CurrencyLevels(CurrencyCode(record.m_currency));

  std::string subconto = record.m_subconto;
  // Visits each combination of subaccount, currency and subconto levels, ending with the blank
  // subconto. A level 3 object with subaccount and currency gives 2 * 2 * 4 = 16 targets, one of
  // them the source itself.
  for (;;) {
    const bool hasObject = SubcontoHasObject(subconto);
    for (const std::string& subaccount : subaccounts) {
      for (const std::string& currency : currencies) {
        const AccountRules& rules = context.chart.Find(account.c_str(), subaccount.c_str()).rules;
        if ((!IsBlank(currency) && !rules.currency) ||
            (hasObject && SubcontoKind(subconto) != rules.subcontoKind)) {
          continue;
        }
        const BalanceCombination target{account, subaccount, currency, subconto};
        const bool found = context.balances.Find(target);
        if (found && CRecAddr(&record) == source) {
          continue;
        }
        // Currency amounts go only to targets with a currency, quantities only to those with an
        // object. A missing ancestor is added with negative sums and mark 0, so a later pass
        // handles it.
        context.balances.AddFound(found, target, -amount, IsBlank(currency) ? 0 : -currencyAmount,
                                  hasObject ? -quantity : 0);
      }
    }
    if (!hasObject) {
      break;
    }
    subconto = CoarserSubconto(subconto);
  }
  record.Goto(source, 1);
}
