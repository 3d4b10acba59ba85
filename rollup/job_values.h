// JobValues: what the roll-up job derives once from the dialog's parameters
// at its start and keeps for the whole run.
//
// The parameters arrive as typed (UTF-8); the values derived from them are
// code page 1251, one byte per character, like every text that goes into a
// record.
#ifndef ZEB_ROLLUP_JOB_VALUES_H_
#define ZEB_ROLLUP_JOB_VALUES_H_

#include <string>
#include <string_view>

#include "rollup/account_pair.h"
#include "rollup/wrap_params.h"
#include "runtime/date.h"

struct JobValues {
  CDate rollUpDate;
  CDate balanceDate;               // the day before the roll-up date
  long double divisor = 0;         // 0: no denomination
  std::string baseCurrency;        // right-aligned in 3 characters
  AccountPair openingAccount;      // account of the opening-balance entries
  AccountPair differenceAccount;   // account for the rounding difference
  std::string notDenominatedList;  // search form (text_lists.h)
  std::string priceKindList;       // search form
  std::string parameterList;       // search form
  std::string openingText;         // "Авт. Входящий остаток на DD.MM.YY"
};

// The roll-up date typed as DD.MM.YYYY or, failing that, DD.MM.YY; the empty
// date when neither reads.
CDate ParseRollUpDate(std::string_view text);

// The integer value of the divisor text: leading spaces and tabs skipped, an
// optional sign, decimal digits up to the first other character; 0 when
// there are none. Values beyond the 32-bit range are held at its ends.
long ParseDivisor(std::string_view text);

// "Авт. Входящий остаток на " followed by the balance date as DD.MM.YY.
std::string OpeningBalanceText(CDate balanceDate);

// All values of the job for a roll-up date that has been read.
JobValues DeriveJobValues(const WrapParams& params, CDate rollUpDate);

#endif  // ZEB_ROLLUP_JOB_VALUES_H_
