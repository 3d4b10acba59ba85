// ChartLookup: the chart of accounts as the balance steps consult it, by
// account code and subaccount code through its index 0. A code that is not
// in the chart leaves the blank record: no flags, a blank subconto kind, an
// empty text.
#ifndef ZEB_ROLLUP_CHART_LOOKUP_H_
#define ZEB_ROLLUP_CHART_LOOKUP_H_

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "model/account_record.h"

class CFreezer;

// What one side of an entry or balance takes from the chart.
struct AccountRules {
  bool quantity = false;
  bool currency = false;
  std::string subcontoKind = "     ";
};

// What a look-up found: the rules, and whether the text carries "*".
struct ChartEntry {
  bool found = false;
  AccountRules rules;
  bool asterisk = false;
};

// In exclusive use, where no other program can change the chart while a pass
// runs, the entries found are kept for the lifetime of the object, so that
// each pair is looked up in the table once.
class ChartLookup {
 public:
  explicit ChartLookup(CFreezer* freezer);

  // Looks the pair up exactly; a pair that is not in the chart gives the
  // entry of the blank record: not found, no flags, a blank kind, no "*".
  const ChartEntry& Find(const char* account, const char* subaccount);

  // The rules of a side: those of (account, subaccount), and for a
  // subaccount those of its account as well: either flag set on either
  // record counts, and a blank kind takes the account's kind. Valid until
  // the next call.
  const AccountRules& SideRules(const char* account, const char* subaccount);

 private:
  // The pair as the chart's key holds it (each code cut or padded to its
  // width), packed into one number.
  static uint64_t PairKey(const char* account, const char* subaccount);
  ChartEntry Read(const char* account, const char* subaccount);
  AccountRules ReadSideRules(const char* account, const char* subaccount);

  AccountRecord record_;
  AccountKey key_;
  bool keep_;
  ChartEntry last_;
  std::unordered_map<uint64_t, ChartEntry> kept_;
  std::unordered_map<uint64_t, AccountRules> keptSides_;
  // The last rules of a side that are not kept.
  AccountRules lastSide_;
  // Kept side rules met lately, by a few bits of their pair's key, before
  // the map is searched.
  struct RecentSide {
    uint64_t key = ~uint64_t{0};  // no pair's key: those fill six bytes
    const AccountRules* rules = nullptr;
  };
  std::array<RecentSide, 64> recentSides_{};
};

#endif  // ZEB_ROLLUP_CHART_LOOKUP_H_
