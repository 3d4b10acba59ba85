/*
 * Builds the roll-up's trial balance: the balances before and after denomination, the difference
 * operation, and the names that go with the codes. TrialBalanceOfWorkTable makes one row per
 * work-table record while the denomination difference adds up, then counts the operations, notes
 * the difference and completes the result. CompleteTrialBalance runs last because the rows decide
 * which account and subconto names are looked up. Tables are reached through the shared
 * theDictionary, and figures are kept as whole hundredths or thousandths.
 */
#include "rollup/trial_balance.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "engine/table.h"
#include "model/account_record.h"
#include "model/balance_record.h"
#include "model/base_globals.h"
#include "model/constant_record.h"
#include "model/subconto_record.h"
#include "model/table_numbers.h"
#include "rollup/chart_lookup.h"
#include "rollup/opening_balances.h"
#include "rollup/round_amount.h"
#include "rollup/subconto_code.h"
#include "runtime/code_page.h"
#include "runtime/text_format.h"

namespace {

// The constant that names the organisation keeping the base.
constexpr const char* kOrganisationConstant = "ORGNAME";
constexpr char kFirmConstantType = 'C';

// Two decimals scale by 100, any other value by 1000. Halves round away from zero: -0.125 with 2
// decimals gives -13.
int64_t Units(long double value, int decimals) {
  return static_cast<int64_t>(std::llroundl(value * (decimals == 2 ? 100.0L : 1000.0L)));
}

int64_t Positive(int64_t value) {
  return value > 0 ? value : 0;
}

std::string Utf8Trimmed(const std::string& ansi) {
  return AnsiToUtf8(TrimText(ansi));
}

void ReadOrganisation(TrialBalance& balance) {
  CTable* table = theDictionary.GetTable(kConstantsTable);
  if (table == nullptr) {
    return;
  }
  ConstantRecord constant(table, table->GetIndex(kConstantKeyIndex), nullptr);
  ConstantKey key(table->GetIndex(kConstantKeyIndex));
  key.m_type = kFirmConstantType;
  key.m_name = kOrganisationConstant;
  // The key covers just the length of the name sought, so longer names with the same beginning
  // match too; the trimmed comparison in the loop picks out the exact one.
  key.SetKeyLength(1, static_cast<int>(key.m_name.size()));
  for (bool found = constant.Goto(&key, CC_EQUAL, 1); found && constant.Compare(&key, CC_EQUAL);
       found = constant.Goto(NC_NEXT, 1)) {
    if (TrimText(constant.m_name) == kOrganisationConstant) {
      balance.organisation = Utf8Trimmed(constant.m_value);
      return;
    }
  }
}

// Wants two codes per row, the account with a blank subaccount and the full pair, so a heading
// name is there even when no row stands on the account itself. One pass over the table fills both.
void ReadAccountNames(TrialBalance& balance) {
  std::set<std::string> wanted;
  for (const TrialBalanceRow& row : balance.rows) {
    wanted.insert(row.account + "   ");
    wanted.insert(row.account + row.subaccount);
  }
  CTable* table = theDictionary.GetTable(kAccountsTable);
  AccountRecord account(table, nullptr, nullptr);
  for (bool positioned = account.Goto(NC_FIRST, 1); positioned;
       positioned = account.Goto(NC_NEXT, 1)) {
    const std::string code = std::string(account.m_account) + account.m_subaccount;
    if (wanted.contains(code)) {
      balance.names[code] = Utf8Trimmed(account.m_text);
    }
  }
}

// The subconto objects of the rows and their ancestors.
void ReadSubcontoNames(TrialBalance& balance) {
  std::set<std::string> wanted;
  for (const TrialBalanceRow& row : balance.rows) {
    // Climbs from the object to its level-1 ancestor, whose parent is blank and ends the loop. A
    // code already in the set had its ancestors added along with it, so the climb can stop there.
    for (std::string code = row.subconto; SubcontoHasObject(code); code = SubcontoParent(code)) {
      if (!wanted.insert(code).second) {
        break;
      }
    }
  }
  if (wanted.empty()) {
    return;
  }
  SubcontoRecord subconto(theDictionary.GetTable(kSubcontoTable), nullptr, nullptr);
  for (bool positioned = subconto.Goto(NC_FIRST, 1); positioned;
       positioned = subconto.Goto(NC_NEXT, 1)) {
    if (wanted.contains(subconto.m_identifier)) {
      balance.names[subconto.m_identifier] = Utf8Trimmed(subconto.m_text);
    }
  }
}

}  // namespace

BalanceParts BalanceParts::Debit() const {
  return {Positive(amount), Positive(currencyAmount), Positive(quantity)};
}

// Negating first turns a credit balance into a positive figure: an amount of -500 gives 0 in Debit
// and 500 here.
BalanceParts BalanceParts::Credit() const {
  return {Positive(-amount), Positive(-currencyAmount), Positive(-quantity)};
}

// The code must keep its padding spaces, as the names are stored under untrimmed codes; an unknown
// code gives an empty text.
std::string TrialBalance::NameOf(const std::string& code) const {
  const auto found = names.find(code);
  return found == names.end() ? std::string() : found->second;
}

// Each figure picks its side by its own sign, so a row with amount 500 and quantity -2 has both a
// debit and a credit part and counts as two operations.
OperationsPerRow CountOperationsPerRow(const TrialBalance& balance) {
  OperationsPerRow count;
  for (const TrialBalanceRow& row : balance.rows) {
    const int operations =
        (row.after.Debit().IsZero() ? 0 : 1) + (row.after.Credit().IsZero() ? 0 : 1);
    (operations == 0 ? count.none : operations == 1 ? count.one : count.two) += 1;
  }
  return count;
}

TrialBalanceRow MakeTrialBalanceRow(const BalanceRecord& balance, const WrittenSums& written,
                                    bool denominated) {
  TrialBalanceRow row;
  row.account = balance.m_account;
  row.subaccount = balance.m_subaccount;
  row.currency = FitText(balance.m_currency, 3, TA_RIGHT);
  row.subconto = balance.m_subconto;
  row.before = {Units(balance.m_amount, 2), Units(balance.m_currencyAmount, 2),
                Units(balance.m_quantity, 3)};
  row.after = {Units(written.amount, 2), Units(written.currencyAmount, 2),
               Units(written.quantity, 3)};
  row.denominated = denominated;
  return row;
}

void CompleteTrialBalance(TrialBalance& balance) {
  std::sort(balance.rows.begin(), balance.rows.end(),
            [](const TrialBalanceRow& a, const TrialBalanceRow& b) {
              // Subconto comes before currency, which keeps the currencies of one object together.
              return std::tie(a.account, a.subaccount, a.subconto, a.currency) <
                     std::tie(b.account, b.subaccount, b.subconto, b.currency);
            });
  ReadOrganisation(balance);
  ReadAccountNames(balance);
  ReadSubcontoNames(balance);
}

TrialBalance TrialBalanceOfWorkTable(RollUpJob& job) {
  TrialBalance result;
  ChartLookup chart(nullptr);
  BalanceRecord balance(theDictionary.GetTable(kBalanceTable), nullptr, nullptr);
  long double difference = 0;
  for (bool positioned = balance.Goto(NC_FIRST, 1); positioned;
       positioned = balance.Goto(NC_NEXT, 1)) {
    const WrittenSums sums = DenominatedSums(balance, job, chart, difference);
    const bool denominated =
        job.values.divisor != 0 &&
        IsDenominated(job.values.notDenominatedList, balance.m_account, balance.m_subaccount);
    result.rows.push_back(MakeTrialBalanceRow(balance, sums, denominated));
  }
  // Rounded once, on the total of all rows, before the test against zero that decides whether
  // there is a difference operation.
  RoundAmount(difference, 2);
  const OperationsPerRow perRow = CountOperationsPerRow(result);
  result.openingOperations = perRow.one + 2 * perRow.two;
  if (difference != 0 && !job.values.differenceAccount.IsBlank()) {
    NoteDifference(result, job.values, difference);
    ++result.openingOperations;
  }
  CompleteTrialBalance(result);
  return result;
}

// The stored difference keeps its sign, while the accounts swap sides: -12.50 is kept as -1250,
// debiting the difference account and crediting the opening account.
void NoteDifference(TrialBalance& balance, const JobValues& values, long double difference) {
  const AccountPair& opening = values.openingAccount;
  const AccountPair& other = values.differenceAccount;
  balance.difference = Units(difference, 2);
  const AccountPair& debit = difference > 0 ? opening : other;
  const AccountPair& credit = difference > 0 ? other : opening;
  balance.differenceDebit = AccountPairText(debit.account, debit.subaccount);
  balance.differenceCredit = AccountPairText(credit.account, credit.subaccount);
}

std::string AccountPairText(const std::string& account, const std::string& subaccount) {
  const std::string sub = TrimText(subaccount);
  return AnsiToUtf8(sub.empty() ? TrimText(account) : TrimText(account) + "." + sub);
}
