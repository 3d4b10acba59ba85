// The balances of an existing base as of a roll-up date, computed for the
// proof of the new base (self_check.h) from the records of its data files
// read in record order: the journal (table 7) for a roll-up by operations,
// the quarterly totals (table 5) for one by totals, the chart (table 2) for
// the rules of each account. Integer arithmetic on kopecks and thousandths:
// nothing is rounded, nothing is read from the job's work tables.
#ifndef ZEB_ROLLUP_PROOF_BALANCES_H_
#define ZEB_ROLLUP_PROOF_BALANCES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rollup/proof_chart.h"
#include "rollup/proof_findings.h"
#include "rollup/proof_table_scan.h"

// Amount and currency amount in kopecks, quantity in thousandths.
struct ProofFigures {
  int64_t amount = 0;
  int64_t currencyAmount = 0;
  int64_t quantity = 0;
  bool IsZero() const { return amount == 0 && currencyAmount == 0 && quantity == 0; }
  friend bool operator==(const ProofFigures&, const ProofFigures&) = default;
};

// The key of a balance: account (3), subaccount (3), currency code (3) and
// subconto (20), the bytes as the files hold them (code page 866).
inline constexpr std::size_t kProofKeyLength = 29;
std::string ProofKey(std::string_view account, std::string_view subaccount,
                     std::string_view currency, std::string_view subconto);
inline std::string_view KeyAccount(std::string_view key) {
  return key.substr(0, 3);
}
inline std::string_view KeySubaccount(std::string_view key) {
  return key.substr(3, 3);
}
inline std::string_view KeyCurrency(std::string_view key) {
  return key.substr(6, 3);
}
inline std::string_view KeySubconto(std::string_view key) {
  return key.substr(9, 20);
}

class ProvenBalances {
 public:
  // Adds `figures` times `sign` to the balance of `key`, made at 0 when new.
  void Add(const std::string& key, const ProofFigures& figures, int sign);
  ProofFigures& At(const std::string& key) { return balances_[key]; }
  const std::unordered_map<std::string, ProofFigures>& all() const { return balances_; }
  // The balances ordered by their keys.
  std::vector<std::pair<std::string, ProofFigures>> Sorted() const;
  // A sum went beyond 64 bits.
  bool overflowed() const { return overflowed_; }
  void MarkOverflowed() { overflowed_ = true; }

 private:
  std::unordered_map<std::string, ProofFigures> balances_;
  bool overflowed_ = false;
};

// What the proof takes from the existing journal besides the balances.
struct ExistingJournal {
  bool laterOperations = false;  // a live operation dated on or after the roll-up date
  // The document codes (kind and number, 11 characters) of the document
  // operations dated before the roll-up date: their documents and document
  // constants do not travel.
  std::vector<std::string> droppedDocuments;
  // The date ("CCYYMMDD") of the earliest operation that a document did not
  // make; empty when there is none.
  std::string earliest;
  // Opening balances of an earlier roll-up lie on that date: their text
  // begins with `openingTextStart` and the date as "DD.MM.YY".
  bool opensWithBalances = false;
  std::string openingTextStart;  // given: "Авт. Входящий остаток на " in code page 866
};

// Dates as the files hold them ("CCYYMMDD"); the blank date sorts first.
struct JournalSpan {
  std::string from;    // empty: from the first entry
  std::string before;  // the roll-up date
  bool sums = true;    // false: only what ExistingJournal holds is noted
};

// Adds every live entry of `journal` that a document did not make, dated
// within `span`, to `balances`: each side on its account, subaccount,
// currency and subconto as the chart's rules keep them. Notes what
// ExistingJournal holds when `existing` is given. A record whose numbers do
// not read is a finding.
void SumJournal(ScannedTable& journal, const ScannedChart& chart, const JournalSpan& span,
                ProvenBalances& balances, ExistingJournal* existing, ProofFindings& findings);

// The balances of a roll-up by totals: every totals record of `period`
// (year and quarter, "19991") that the chart keeps gives its balance at the
// quarter's end (`quarterEnds`) or its opening balance, and each
// combination then keeps only the part that no finer combination carries
// (the combinations that refine it add up to its total). Added to
// `balances`.
void SumTotals(ScannedTable& totals, const ScannedChart& chart, std::string_view period,
               bool quarterEnds, ProvenBalances& balances, ProofFindings& findings);

// The earliest period ("19991") of a live totals record whose sum 1, 2 or
// 3 is not 0; empty when there is none. Totals of a quarter before the
// earliest operation's mean that operations were removed from the journal,
// whose balances then come from the totals (unless the journal opens with
// the opening balances of an earlier roll-up: the totals of the quarters
// before them are its history).
std::string EarliestPeriodWithSums(ScannedTable& totals, ProofFindings& findings);

// The period ("19991") of a date "CCYYMMDD"; empty for an empty date.
std::string PeriodOfDate(std::string_view date);

#endif  // ZEB_ROLLUP_PROOF_BALANCES_H_
