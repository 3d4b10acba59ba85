// The proof of a new base's opening entries: the balances the proof computed
// from the existing base (proof_balances.h), denominated by the rules of the
// roll-up, must be exactly the opening-balance operations and the difference
// operation of the new journal, each with the journal code, series, status,
// texts and numbering the roll-up gives them.
//
// The rules: with a divisor every amount is divided and rounded to kopecks,
// half away from zero, except on the accounts of the no-denomination list;
// an amount that rounds to 0 on a subconto object of an account that keeps
// quantities becomes 0.01 with the sign of the quantity; a currency amount
// is divided only in the base currency; quantities never. The rounded
// amounts of every account whose name holds no "*" add up to the
// difference, booked between the opening-balance account and the
// difference account unless it is 0 or that account is blank.
#ifndef ZEB_ROLLUP_PROOF_OPENING_H_
#define ZEB_ROLLUP_PROOF_OPENING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "rollup/job_values.h"
#include "rollup/proof_balances.h"
#include "rollup/proof_chart.h"
#include "rollup/proof_findings.h"
#include "rollup/proof_table_scan.h"

// What the opening entries are written by, the texts as the files hold
// them (code page 866).
struct OpeningRules {
  std::string balanceDate;  // "CCYYMMDD"
  std::string openingText;
  std::string differenceText;
  std::string journal;  // 2 characters
  char series = '5';
  int64_t divisor = 0;
  std::string baseCurrency;  // 3 characters, right-aligned
  std::string openingAccount, openingSubaccount;
  std::string differenceAccount, differenceSubaccount;
  bool differenceAccountBlank = true;
  std::string notDenominatedList;  // search form
  // The status rules of the new base's system record.
  std::string journalFrom = "        ";  // "CCYYMMDD", blank when empty
  std::string journalTo = "        ";
  int filterMode = 0;
  std::string filterList;
};

// The rules of the job's values; the status rules are the system record's.
OpeningRules OpeningRulesOf(const JobValues& values);

struct DenominatedBalance {
  std::string key;  // ProofKey
  ProofFigures before;
  ProofFigures after;
  bool denominated = false;
};

// The difference operation found in the new journal.
struct BookedDifference {
  bool found = false;
  int32_t number = 0;
  std::string debit;  // "account.subaccount", UTF-8
  std::string credit;
  int64_t amount = 0;  // kopecks, signed: positive debits the opening-balance account
};

struct OpeningProof {
  std::vector<DenominatedBalance> balances;  // ordered by key
  int64_t difference = 0;                    // due, kopecks, signed as BookedDifference
  BookedDifference booked;
  int64_t operations = 0;  // opening-balance operations found, the difference one included
};

// `amount` kopecks divided by `divisor` and rounded half away from zero.
int64_t DivideKopecks(int64_t amount, int64_t divisor);

// The balances denominated and the difference due.
OpeningProof DenominateBalances(const ProvenBalances& balances, const ScannedChart& chart,
                                const OpeningRules& rules);

// The opening-balance operations of the new journal: those dated the
// balance date whose text begins with the opening-balance text, the
// records' bytes in record order (journal_comparison.h keeps them).
struct OpeningRecords {
  std::vector<std::string> records;
};

// Compares those operations (the fields as `journal` lays them out) with
// what `proof` says they must be; notes what was found in it.
void CompareOpeningEntries(const ScannedTable& journal, const OpeningRecords& found,
                           const OpeningRules& rules, OpeningProof& proof, ProofFindings& findings);

// "60.1" for a pair of 3-character codes (code page 866), in UTF-8.
std::string AccountTextOf(std::string_view account, std::string_view subaccount);

#endif  // ZEB_ROLLUP_PROOF_OPENING_H_
