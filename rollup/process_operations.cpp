#include "rollup/process_operations.h"

#include "model/base_globals.h"
#include "model/entry_work_record.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "rollup/balance_lookup.h"
#include "rollup/balance_sums.h"
#include "rollup/chart_lookup.h"
#include "rollup/pass_freezer.h"
#include "rollup/progress_text.h"
#include "rollup/subconto_code.h"

namespace {

constexpr std::string_view kProcessing = "Обработка операций: ";

struct Side {
  const char* account;
  const char* subaccount;
  const char* subconto;
  int sign;  // +1 debit, -1 credit
};

void PostSide(const OperationRecord& operation, const Side& side, ChartLookup& chart,
              BalanceSums& balances) {
  static const std::string kBlankSubconto = BlankSubconto();
  const AccountRules rules = chart.SideRules(side.account, side.subaccount);
  // The currency code as the work table holds it: three characters.
  char currency[4] = "   ";
  long double currencyAmount = 0;
  if (rules.currency) {
    operation.m_currency.copy(currency, 3);
    currencyAmount = operation.m_currencyAmount;
  }
  const long double quantity = rules.quantity ? operation.m_quantity : 0;
  std::string_view subconto = side.subconto;
  if (rules.subcontoKind == "     " || SubcontoKind(subconto) != rules.subcontoKind) {
    subconto = kBlankSubconto;
  }
  balances.Add(side.account, side.subaccount, currency, subconto, side.sign * operation.m_amount,
               side.sign * currencyAmount, side.sign * quantity);
}

}  // namespace

bool ProcessOperations(RollUpJob& job, CDate from) {
  PassFreezer freezer(theDictionary,
                      {kBalanceTable, kOperationsTable, kAccountsTable, kEntryWorkTable});
  OperationRecord operation(theDictionary.GetTable(kOperationsTable), nullptr, freezer.get());
  // The sides and sums are loaded only for the operations that are posted.
  operation.LoadOnly(OperationFields::kDateAndDocument);
  ChartLookup chart(freezer.get());
  BalanceSums balances;
  const int64_t total = operation.GetRecordCount();
  int32_t counter = 0;
  for (bool positioned = operation.Goto(NC_FIRST, 1); positioned;
       positioned = operation.Goto(NC_NEXT, 1)) {
    ++counter;
    ShowCounterEvery(job.ui, kProcessing, counter, total);
    if (operation.m_kind == 'D') {
      continue;
    }
    if (operation.m_date < job.wrap.RollUpDate && operation.m_date >= from) {
      operation.LoadMore(OperationFields::kSidesAndSums);
      PostSide(
          operation,
          {operation.m_debitAccount, operation.m_debitSubaccount, operation.m_debitSubconto, 1},
          chart, balances);
      PostSide(
          operation,
          {operation.m_creditAccount, operation.m_creditSubaccount, operation.m_creditSubconto, -1},
          chart, balances);
    }
    freezer.RefreezeEvery(counter);
  }
  // A sum of many postings can outgrow the work table's columns, which hold
  // any single journal amount: say which balance, instead of the engine's
  // failed write.
  if (const std::string unfit = balances.FirstUnfitBalance(); !unfit.empty()) {
    job.ui.MessageBox("Остаток " + unfit + " не помещается в таблицу остатков!");
    return false;
  }
  BalanceLookup table(freezer.get());
  balances.WriteTo(table, /*intoExisting=*/!from.IsEmpty());
  return true;
}
