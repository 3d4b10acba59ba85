// The records of a generated information base, as the generator makes them
// before they are written through the engine.
//
// Texts are code page 1251, fixed-width codes at their full width:
// account and subaccount codes 3 characters left-aligned ("60 ", "1  ";
// "   " for the account itself), currency codes 3 characters right-aligned
// ("840"; "   " for none), subconto identifiers 20 characters (kind 5,
// ancestors 5 + 5, own code 5, each right-aligned; 20 blanks for none).
// Money is held in integer kopecks (hundredths), quantities in integer
// thousandths, so that every generated value is exact.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/date.h"

// Money and quantity units.
inline constexpr int64_t kKopecksPerUnit = 100;
inline constexpr int64_t kThousandthsPerUnit = 1000;

// Kopecks as a decimal text with 2 decimals ("-12.05").
inline std::string MoneyText(int64_t kopecks) {
  char text[32];
  const int64_t magnitude = kopecks < 0 ? -kopecks : kopecks;
  std::snprintf(text, sizeof text, "%s%lld.%02lld", kopecks < 0 ? "-" : "",
                static_cast<long long>(magnitude / kKopecksPerUnit),
                static_cast<long long>(magnitude % kKopecksPerUnit));
  return text;
}

inline constexpr const char* kBlankCode3 = "   ";
inline constexpr const char* kBlankKind5 = "     ";
inline constexpr const char* kBlankSubconto = "                    ";

// A line of the chart of accounts (table 2).
struct SampleAccount {
  std::string account;     // 3
  std::string subaccount;  // 3, blanks for the account itself
  std::string text;
  std::string subcontoKind;  // 5, blanks for none
  bool quantity = false;
  bool currency = false;
  bool thirdFlag = false;
};

// An analytic object (table 4).
struct SampleSubconto {
  std::string identifier;  // 20
  std::string text;
  int64_t priceKopecks = 0;
  int level = 1;  // 1 to 3
};

// A constant (table 3).
struct SampleConstant {
  char type = ' ';
  std::string number;
  std::string name;
  std::string value;
};

// A document record (table 10): a header or a line of a document.
struct SampleDocument {
  char type = 'Q';
  std::string key;  // document kind (5) and number (6)
  std::string data;
};

// One journal row (table 7): an entry of an operation, or the row of a
// document that made an operation (kind 'D').
struct SampleEntry {
  CDate date;
  char series = '5';
  int32_t number = 0;
  int32_t line = 0;
  char kind = ' ';             // 'D', 'Q' or blank
  std::string documentKind;    // 5, kinds 'D' and 'Q'
  std::string documentNumber;  // 6, kinds 'D' and 'Q'
  std::string secondCode;      // 6, kind 'D'
  std::string debitAccount = kBlankCode3;
  std::string debitSubaccount = kBlankCode3;
  std::string creditAccount = kBlankCode3;
  std::string creditSubaccount = kBlankCode3;
  std::string debitSubconto = kBlankSubconto;
  std::string creditSubconto = kBlankSubconto;
  int64_t amount = 0;          // kopecks
  int64_t currencyAmount = 0;  // kopecks of the currency
  int64_t quantity = 0;        // thousandths
  std::string text;
  std::string currency = kBlankCode3;
  std::string journal;  // 2
  int16_t mark = 0;
  std::string status;  // 3
  std::string stamp;   // 12
};

// A subconto kind (table 9): its code (5), name and number of levels.
struct SampleSubcontoKind {
  std::string kind;
  std::string name;
  int16_t levels = 1;
};

// A journal of operations (table 11).
struct SampleJournal {
  std::string code;  // 2
  std::string name;
};

// A typical entry (table 8): debit and credit as account "." subaccount.
struct SampleTemplate {
  std::string code;  // 5
  std::string name;
  std::string debit;   // 7
  std::string credit;  // 7
};

// A line of the general ledger (table 6): the amount turnovers of an
// account or subaccount in one quarter, in kopecks.
struct SampleLedgerLine {
  std::string period;
  std::string account;
  std::string subaccount;
  int64_t debit = 0;
  int64_t credit = 0;
};

// The kinds of totals records.
inline constexpr char kAmountTotals = 'S';
inline constexpr char kCurrencyTotals = 'V';
inline constexpr char kQuantityTotals = 'K';

// A totals record (table 5): one combination of account, subaccount level,
// currency level and subconto level in one quarter. Sums in kopecks, for
// quantity totals in thousandths.
struct SampleTotals {
  std::string period;  // year and quarter, "%04d%d"
  char kind = kAmountTotals;
  std::string account;
  std::string subaccount;
  std::string subconto;
  std::string currency;
  int64_t opening = 0;  // sum 1: balance at the start of the quarter
  int64_t debit = 0;    // sum 2: debit turnover
  int64_t credit = 0;   // sum 3: credit turnover
};

// The two one-record system tables (tables 0 and 1).
struct SampleSystemRecords {
  // Table 0.
  int16_t version = 0;
  int16_t mode = 1;
  int16_t totalsState = 0;
  std::string totalsPeriod;  // the quarter after the last one with totals
  int16_t runCounter = 0;
  int32_t session = 0;
  CDate closedDate;
  CDate lastRollUpDate;
  CDate journalFrom;
  CDate journalTo;
  int16_t journalFilterMode = 0;
  std::string journalFilterList;
  // Table 1.
  int16_t settingsVersion = 3;
  std::string defaultJournal = "0 ";
  int16_t amountDecimals = 2;
  int16_t quantityDecimals = 2;
  bool flags[14] = {true,  false, false, true,  true,  false, false,
                    false, false, true,  false, false, false, false};
  int16_t workMode = 0;
  std::string currentPeriod;
  int16_t option = 0;
  char defaultSeries = '5';
};
