/*
 * Turns each record of the balance table into opening-balance operations dated the balance date,
 * divided by the job's divisor where one applies. Writing first removes the opening operations
 * already there, then walks the balances: Denominate computes the sums, WriteBalance posts them
 * against the opening account, and the rounding difference gathered on the way is posted last. The
 * same walk fills the trial balance handed to the job's facts. The check that the sums fit the
 * operation columns goes through the same Denominate, so it tests the figures that writing would
 * produce.
 */
#include "rollup/opening_balances.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/rec_addr.h"
#include "engine/table.h"
#include "model/balance_record.h"
#include "model/base_globals.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "rollup/balance_lookup.h"
#include "rollup/chart_lookup.h"
#include "rollup/operation_numbering.h"
#include "rollup/pass_freezer.h"
#include "rollup/progress_text.h"
#include "rollup/round_amount.h"
#include "rollup/subconto_code.h"
#include "rollup/text_lists.h"
#include "rollup/trial_balance.h"
#include "runtime/ansi_literal.h"
#include "runtime/code_page.h"
#include "runtime/text_format.h"
#include "xbase/field_text.h"

namespace {

constexpr std::string_view kPreparing = "Подготовка к записи проводок...";
constexpr std::string_view kWriting = "Запись входящих остатков: ";
constexpr std::string_view kDifferenceSuffix = " Разн."_ansi;
constexpr std::string_view kJournal = "ДН"_ansi;
constexpr const char* kBlankCode = "   ";

// Removes the operations of the balance date whose text begins with the
// opening-balance text.
int32_t RemoveEarlierOpeningBalances(RollUpJob& job) {
  job.ui.ShowProgress(kPreparing);
  PassFreezer freezer(theDictionary, {kOperationsTable});
  CTable* table = theDictionary.GetTable(kOperationsTable);
  OperationRecord cursor(table, table->GetIndex(kOperationKeyIndex), freezer.get());
  OperationRecord doomed(table, nullptr, freezer.get());
  OperationKey key(table->GetIndex(kOperationKeyIndex));
  // Only the date part of the key takes part in the comparison, so the loop starts at the first
  // operation of the balance date and ends at the first one of another date.
  key.SetKeyLength(1, 0);
  key.m_date = job.values.balanceDate;
  const std::string& openingText = job.values.openingText;
  int32_t removed = 0;
  bool positioned = cursor.Goto(&key, CC_GREATER_EQUAL, 1);
  while (positioned && cursor.Compare(&key, CC_EQUAL)) {
    if (cursor.m_text.compare(0, openingText.size(), openingText) != 0) {
      positioned = cursor.Goto(NC_NEXT, 1);
      continue;
    }
    // The cursor steps on before the record is deleted through the second object; deleting under
    // the cursor would take away the place it has to step on from.
    CRecAddr address(&cursor);
    doomed.Goto(address, 0);
    positioned = cursor.Goto(NC_NEXT, 1);
    doomed.Delete();
    ++removed;
    freezer.RefreezeEvery(removed);
  }
  return removed;
}

// A blank operation of the balance date with the common fields of the
// operations written here.
void StartOperation(OperationRecord& operation, const RollUpJob& job, const std::string& text) {
  operation.Goto(NC_NONE, 1);
  operation.m_kind = ' ';
  operation.m_date = job.values.balanceDate;
  operation.m_text = text;
  operation.m_journal = std::string(kJournal);
  operation.m_series = kOpeningSeries;
}

void AddOperation(OperationRecord& operation, OpeningBalancesResult& result) {
  AssignOperationNumber(operation, /*fast=*/true);
  AddStampedOperation(operation);
  ++result.written;
}

struct Sums {
  long double amount;
  long double currencyAmount;
  long double quantity;
};

// The balance denominated as the job's values say; adds to the difference.
Sums Denominate(const BalanceRecord& balance, const RollUpJob& job, ChartLookup& chart,
                long double& difference) {
  Sums sums{balance.m_amount, balance.m_currencyAmount, balance.m_quantity};
  const long double divisor = job.values.divisor;
  // With no divisor or a listed account the sums go back unchanged and nothing is added to the
  // difference, since no rounding took place.
  if (divisor == 0 ||
      !IsDenominated(job.values.notDenominatedList, balance.m_account, balance.m_subaccount)) {
    return sums;
  }
  const long double original = sums.amount;
  sums.amount = DivideAmount(original, divisor);
  // Keeps a stock of objects from losing its whole value: when a nonzero amount comes out as 0 and
  // the account keeps quantities, one hundredth is written instead. Its sign follows the quantity,
  // so -5 pieces give -0.01, while a zero quantity gives 0.01.
  if (sums.amount == 0 && original != 0 && SubcontoHasObject(balance.m_subconto)) {
    if (chart.Find(balance.m_account, balance.m_subaccount).rules.quantity) {
      sums.amount = sums.quantity < 0 ? -0.01L : 0.01L;
    }
  }
  // Currency amounts are divided only when they are in the base currency; sums in other currencies
  // and quantities keep their size.
  if (CurrencyCode(balance.m_currency) == job.values.baseCurrency) {
    sums.currencyAmount = DivideAmount(sums.currencyAmount, divisor);
  }
  // The mark is looked up on the account itself, with a blank subaccount; accounts that carry it
  // stay out of the difference.
  if (!chart.Find(balance.m_account, kBlankCode).asterisk) {
    difference += sums.amount;
  }
  return sums;
}

long double PositivePart(long double value) {
  return value > 0 ? value : 0;
}

// The debit operation of the positive components and the credit operation
// of the negative ones.
void WriteBalance(const BalanceRecord& balance, const Sums& sums, RollUpJob& job,
                  OperationRecord& operation, OpeningBalancesResult& result) {
  const AccountPair& opening = job.values.openingAccount;
  // Components may differ in sign. An amount of 100 with a quantity of -5 gives a debit operation
  // of 100 with quantity 0 and a credit operation of 0 with quantity 5. A balance whose components
  // are all zero gives none.
  if (sums.amount > 0 || sums.quantity > 0 || sums.currencyAmount > 0) {
    StartOperation(operation, job, job.values.openingText);
    SetFixedText(operation.m_debitAccount, balance.m_account);
    SetFixedText(operation.m_debitSubaccount, balance.m_subaccount);
    SetFixedText(operation.m_debitSubconto, balance.m_subconto);
    SetFixedText(operation.m_creditAccount, opening.account);
    SetFixedText(operation.m_creditSubaccount, opening.subaccount);
    operation.m_amount = PositivePart(sums.amount);
    operation.m_currencyAmount = PositivePart(sums.currencyAmount);
    operation.m_quantity = PositivePart(sums.quantity);
    operation.m_currency = balance.m_currency;
    AddOperation(operation, result);
  }
  if (sums.amount < 0 || sums.quantity < 0 || sums.currencyAmount < 0) {
    StartOperation(operation, job, job.values.openingText);
    SetFixedText(operation.m_creditAccount, balance.m_account);
    SetFixedText(operation.m_creditSubaccount, balance.m_subaccount);
    SetFixedText(operation.m_creditSubconto, balance.m_subconto);
    SetFixedText(operation.m_debitAccount, opening.account);
    SetFixedText(operation.m_debitSubaccount, opening.subaccount);
    operation.m_amount = PositivePart(-sums.amount);
    operation.m_currencyAmount = PositivePart(-sums.currencyAmount);
    operation.m_quantity = PositivePart(-sums.quantity);
    operation.m_currency = balance.m_currency;
    AddOperation(operation, result);
  }
}

void WriteDifference(long double difference, RollUpJob& job, OperationRecord& operation,
                     OpeningBalancesResult& result) {
  const AccountPair& opening = job.values.openingAccount;
  const AccountPair& other = job.values.differenceAccount;
  // The posting clears what rounding left on the opening account. Balances written as 1.00, 1.00
  // and -2.01 credit it 2.00 and debit it 2.01; their difference of -0.01 makes it the credit side
  // here, for 0.01.
  const AccountPair& debit = difference > 0 ? opening : other;
  const AccountPair& credit = difference > 0 ? other : opening;
  // The text still begins with the opening-balance text, so a later run removes this operation
  // together with the others.
  StartOperation(operation, job, job.values.openingText + std::string(kDifferenceSuffix));
  SetFixedText(operation.m_debitAccount, debit.account);
  SetFixedText(operation.m_debitSubaccount, debit.subaccount);
  SetFixedText(operation.m_creditAccount, credit.account);
  SetFixedText(operation.m_creditSubaccount, credit.subaccount);
  operation.m_amount = difference > 0 ? difference : -difference;
  operation.m_currency = kBlankCode;
  AddOperation(operation, result);
}

// The money and quantity columns of an operation (table 7).
constexpr int kAmountField = 3;
constexpr int kCurrencyAmountField = 4;
constexpr int kQuantityField = 5;

// Whether `value` can be written to column `field` of `table`.
bool FitsColumn(const CTable& table, int field, long double value) {
  const CFieldPlace& place = table.m_pOpenState->fieldPlaces.at(static_cast<size_t>(field));
  const int decimals = std::min(std::max(place.decimals, place.fieldDecimals),
                                static_cast<int>(xbase::kMaxFieldDecimals));
  char text[256];
  // The length is checked against the buffer before the number is formatted into it. The absolute
  // value is enough, because operations store sums without a sign, on the debit or the credit
  // side.
  return place.length > 0 && place.length < static_cast<int>(sizeof text) &&
         xbase::NumberToFieldText(std::fabs(value), place.length, decimals, text);
}

std::string AccountText(const BalanceRecord& balance) {
  std::string text = TrimText(balance.m_account);
  if (balance.m_subaccount[0] != ' ') {
    text += "." + TrimText(balance.m_subaccount);
  }
  return AnsiToUtf8(text);
}

std::string AmountText(long double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*Lf", decimals, value);
  return text;
}

}  // namespace

bool CheckOpeningBalancesFit(RollUpJob& job) {
  const CTable& operations = *theDictionary.GetTable(kOperationsTable);
  ChartLookup chart(nullptr);
  BalanceRecord balance(theDictionary.GetTable(kBalanceTable), nullptr, nullptr);
  long double difference = 0;
  for (bool positioned = balance.Goto(NC_FIRST, 1); positioned;
       positioned = balance.Goto(NC_NEXT, 1)) {
    // The difference is gathered only because Denominate asks for it; it is not used here, and
    // nothing is written.
    const Sums sums = Denominate(balance, job, chart, difference);
    const struct {
      int field;
      long double value;
      int decimals;
    } parts[] = {{kAmountField, sums.amount, 2},
                 {kCurrencyAmountField, sums.currencyAmount, 2},
                 {kQuantityField, sums.quantity, 3}};
    for (const auto& part : parts) {
      if (!FitsColumn(operations, part.field, part.value)) {
        job.ui.MessageBox("Остаток " + AmountText(part.value, part.decimals) + " по счету " +
                          AccountText(balance) + " не помещается в проводку!");
        return false;
      }
    }
  }
  return true;
}

bool IsDenominated(const std::string& notDenominatedList, const char* account,
                   const char* subaccount) {
  if (notDenominatedList.empty()) {
    return true;
  }
  // An account on the list exempts all its subaccounts: "12" covers 12.1 and 12.2, whereas "12.1"
  // alone leaves 12.2 to be divided.
  const std::string accountText = TrimText(account);
  if (ListHolds(notDenominatedList, accountText)) {
    return false;
  }
  return subaccount[0] == ' ' ||
         !ListHolds(notDenominatedList, accountText + "." + TrimText(subaccount));
}

WrittenSums DenominatedSums(const BalanceRecord& balance, const RollUpJob& job, ChartLookup& chart,
                            long double& difference) {
  // Adds to the caller's difference rather than setting it, so a caller summing over many balances
  // starts it at 0.
  const Sums sums = Denominate(balance, job, chart, difference);
  return {sums.amount, sums.currencyAmount, sums.quantity};
}

OpeningBalancesResult WriteOpeningBalances(RollUpJob& job) {
  OpeningBalancesResult result;
  // Must come before the writing: the new operations have the same date and text and would be
  // removed too.
  result.removed = RemoveEarlierOpeningBalances(job);

  PassFreezer freezer(theDictionary,
                      {kOperationsTable, kAccountsTable, kBalanceTable, kEntryWorkTable});
  OperationRecord operation(theDictionary.GetTable(kOperationsTable), nullptr, freezer.get());
  ChartLookup chart(freezer.get());
  BalanceRecord balance(theDictionary.GetTable(kBalanceTable), nullptr, freezer.get());
  long double difference = 0;
  // What is written, for the report.
  auto written = std::make_shared<TrialBalance>();
  for (bool positioned = balance.Goto(NC_FIRST, 1); positioned;
       positioned = balance.Goto(NC_NEXT, 1)) {
    ++result.balances;
    ShowCounterEvery(job.ui, kWriting, result.balances);
    const Sums sums = Denominate(balance, job, chart, difference);
    WriteBalance(balance, sums, job, operation, result);
    written->rows.push_back(MakeTrialBalanceRow(
        balance, {sums.amount, sums.currencyAmount, sums.quantity},
        job.values.divisor != 0 &&
            IsDenominated(job.values.notDenominatedList, balance.m_account, balance.m_subaccount)));
    freezer.RefreezeEvery(result.balances);
  }
  ShowFinalCounter(job.ui, kWriting, result.balances);
  // Rounded before the test for zero, as a sum of binary fractions can keep a tiny remainder that
  // would otherwise be posted as a difference.
  RoundAmount(difference, 2);
  if (difference != 0 && !job.values.differenceAccount.IsBlank()) {
    WriteDifference(difference, job, operation, result);
    result.difference = difference;
    NoteDifference(*written, job.values, difference);
  }
  // Taken after the difference operation so that it is counted as well.
  written->openingOperations = result.written;
  CompleteTrialBalance(*written);
  job.wrap.Facts.trialBalance = std::move(written);
  return result;
}
