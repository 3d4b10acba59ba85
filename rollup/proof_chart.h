// ScannedChart: the chart of accounts (table 2) as the proof of a new base
// reads it: every live record of the data file in record order, no index.
// A pair found twice counts as its first record.
#ifndef ZEB_ROLLUP_PROOF_CHART_H_
#define ZEB_ROLLUP_PROOF_CHART_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "rollup/proof_findings.h"
#include "rollup/proof_table_scan.h"

// One account or subaccount of the chart (code page 866 texts).
struct ScannedAccount {
  bool quantity = false;               // "+" in the quantity column
  bool currency = false;               // "+" first in the flags column
  std::string subcontoKind = "     ";  // 5 characters
  bool asterisk = false;               // "*" in the account's name
};

class ScannedChart {
 public:
  // Reads the chart from `table`, open on the chart's data file; a read that
  // fails is a finding.
  void Read(ScannedTable& table, ProofFindings& findings);

  // The record of the pair (3-character codes), or null.
  const ScannedAccount* Find(std::string_view account, std::string_view subaccount) const;

  // What an entry's side takes from the chart: the pair's record, and for a
  // subaccount its account's as well (either flag on either record, the
  // account's kind when the subaccount's is blank). A pair not in the chart
  // gives no flags and a blank kind.
  ScannedAccount SideRules(std::string_view account, std::string_view subaccount) const;

  std::size_t size() const { return accounts_.size(); }

 private:
  static uint64_t PairKey(std::string_view account, std::string_view subaccount);
  std::unordered_map<uint64_t, ScannedAccount> accounts_;
};

// The code of an account or subaccount column: the characters before the
// first "." (at most 3), padded with blanks to 3.
std::string CodeOfColumn(std::string_view column);

// The account pair of an entry's side text (code page 866): the characters
// before the first "." (at most 3) and up to 3 after it, each padded with
// blanks; a side without "." has a blank subaccount.
std::pair<std::string, std::string> PairOfSideText(std::string_view side);

#endif  // ZEB_ROLLUP_PROOF_CHART_H_
