// TrialBalance: the balances a roll-up carries, laid out as the bookkeeper's
// trial balance of the report: every balance of the balance work table on
// its debit and credit side, before and after denomination, exactly as the
// opening-balance operations carry it (the debit operation holds the
// positive parts of a balance, the credit operation the negative ones), with
// the names the base gives its accounts, subaccounts and subconto objects,
// and the organisation's name from its constants.
//
// The job fills it as it writes the opening balances; a preview fills it
// from the work table with the same denomination, without writing.
#ifndef ZEB_ROLLUP_TRIAL_BALANCE_H_
#define ZEB_ROLLUP_TRIAL_BALANCE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rollup/roll_up_job.h"

// Amounts and currency amounts in kopecks, quantities in thousandths:
// exact to add. Signed: positive parts go to the debit.
struct BalanceParts {
  int64_t amount = 0;
  int64_t currencyAmount = 0;
  int64_t quantity = 0;

  // The positive parts (the debit operation's) and the negative parts made
  // positive (the credit operation's).
  BalanceParts Debit() const;
  BalanceParts Credit() const;
  bool IsZero() const { return amount == 0 && currencyAmount == 0 && quantity == 0; }
  friend bool operator==(const BalanceParts&, const BalanceParts&) = default;
};

struct TrialBalanceRow {
  // Codes as the base holds them (code page 1251): 3, 3, 3 and 20
  // characters.
  std::string account;
  std::string subaccount;
  std::string currency;
  std::string subconto;
  BalanceParts before;
  BalanceParts after;
  bool denominated = false;
};

struct TrialBalance {
  std::string organisation;  // UTF-8; empty when the base names none
  // In the order of the chart: account, subaccount, subconto, currency.
  std::vector<TrialBalanceRow> rows;
  // UTF-8 names by code: an account or subaccount by its 6 characters
  // (account and subaccount code), a subconto object by its 20.
  std::map<std::string, std::string> names;
  // The rounding difference booked, in kopecks: positive when it debits the
  // opening-balance account; 0 when none is booked.
  int64_t difference = 0;
  std::string differenceDebit;  // "account.subaccount", UTF-8, when booked
  std::string differenceCredit;
  // The opening-balance operations written for the rows and the difference.
  int64_t openingOperations = 0;

  // The name of a code, or empty.
  std::string NameOf(const std::string& code) const;
};

// How many operations the writing makes of the rows: each row with a
// positive part, each with a negative part (both for a row with both), none
// for a row that is zero after denomination.
struct OperationsPerRow {
  int64_t one = 0;   // rows with one operation
  int64_t two = 0;   // rows with a debit and a credit operation
  int64_t none = 0;  // rows zero after denomination
};
OperationsPerRow CountOperationsPerRow(const TrialBalance& balance);

class BalanceRecord;
struct WrittenSums;

// The row of `balance` with the sums written for it.
TrialBalanceRow MakeTrialBalanceRow(const BalanceRecord& balance, const WrittenSums& written,
                                    bool denominated);

// Puts the rows into the order of the chart (account, subaccount,
// subconto, currency) and the organisation's name and the names of the
// rows' accounts, subaccounts and subconto objects (with their ancestors)
// from the open base into `balance`.
void CompleteTrialBalance(TrialBalance& balance);

// The trial balance of the open base's work table as WriteOpeningBalances
// would write it, named; for a preview.
TrialBalance TrialBalanceOfWorkTable(RollUpJob& job);

// Notes the rounding difference booked (`difference` rounded, non-zero)
// between the opening-balance account and the difference account.
void NoteDifference(TrialBalance& balance, const JobValues& values, long double difference);

// "account.subaccount" (the account alone for a blank subaccount),
// trimmed, UTF-8.
std::string AccountPairText(const std::string& account, const std::string& subaccount);

#endif  // ZEB_ROLLUP_TRIAL_BALANCE_H_
