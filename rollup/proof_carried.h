// The proof of the tables a roll-up carries into the new base: each read
// from the data files of both bases in record order and compared with its
// source by the rules of the roll-up.
//
//   - the settings record, the chart of accounts, the totals and the
//     journals' names: record for record, byte for byte;
//   - the subconto: the same, the price of every kind in the price list
//     divided by the divisor and rounded to kopecks;
//   - the three tables that never travel hold no record;
//   - the system record: its version and mode as the source's, no totals
//     state, the totals boundary at the balance date's quarter, no dates of
//     closing and of a roll-up, and the journal's visible interval and
//     filter as the source's when later operations travel, else from the
//     first day of the balance date's month to the end of the roll-up
//     date's quarter with no filter;
//   - the constants: with later operations the source's live records less
//     the document constants of the document operations that went (the
//     first "Q" constant of each document, every "E" one); without, the
//     source's live records less every document constant; in both the
//     values of the listed subconto parameters divided and rounded;
//   - the documents: with later operations the source's live records less
//     those of the document operations that went; without, none.
// The work tables of either base are never read.
#ifndef ZEB_ROLLUP_PROOF_CARRIED_H_
#define ZEB_ROLLUP_PROOF_CARRIED_H_

#include <cstdint>
#include <string>
#include <vector>

#include "rollup/job_values.h"
#include "rollup/proof_balances.h"
#include "rollup/proof_findings.h"

class CDataDictionary;

// What the comparison goes by (texts in code page 866).
struct CarriedRules {
  int64_t divisor = 0;
  std::string priceKindList;       // search form
  std::string parameterList;       // search form
  std::string balancePeriod;       // "19991"
  std::string rebuiltJournalFrom;  // "CCYYMMDD"
  std::string rebuiltJournalTo;
};

CarriedRules CarriedRulesOf(const JobValues& values);

// The journal filter of the new base's system record, which the status of
// the opening entries follows.
struct JournalFilter {
  std::string from = "        ";  // "CCYYMMDD", blank when empty
  std::string to = "        ";
  int mode = 0;
  std::string list;
};

// Compares the system records of the bases in `from` and `to` (ending in
// "/"); the new one's journal filter into `filter`. After a repeat roll-up
// (`repeat`) only the totals state and boundary are the roll-up's.
void CompareSystemRecords(CDataDictionary& dictionary, const std::string& from,
                          const std::string& to, const CarriedRules& rules,
                          const ExistingJournal& journal, bool repeat, JournalFilter& filter,
                          ProofFindings& findings);

// Compares the tables carried whatever the journal holds: the settings
// record, the chart, the totals, the journals' names, the subconto and the
// three tables that never travel.
void CompareUnchangedTables(CDataDictionary& dictionary, const std::string& from,
                            const std::string& to, const CarriedRules& rules,
                            ProofFindings& findings);

// Compares the constants and the documents, which follow the journal.
void CompareDocumentTables(CDataDictionary& dictionary, const std::string& from,
                           const std::string& to, const CarriedRules& rules,
                           const ExistingJournal& journal, ProofFindings& findings);

#endif  // ZEB_ROLLUP_PROOF_CARRIED_H_
