// ChartLookup: the chart of accounts as the balance steps consult it, by
// account code and subaccount code through its index 0. A code that is not
// in the chart leaves the blank record: no flags, a blank subconto kind, an
// empty text.
#ifndef ZEB_ROLLUP_CHART_LOOKUP_H_
#define ZEB_ROLLUP_CHART_LOOKUP_H_

#include <string>

#include "model/account_record.h"

class CFreezer;

// What one side of an entry or balance takes from the chart.
struct AccountRules {
  bool quantity = false;
  bool currency = false;
  std::string subcontoKind = "     ";
};

class ChartLookup {
 public:
  explicit ChartLookup(CFreezer* freezer);

  // Looks the pair up exactly; true when found. The record (found or blank)
  // stays under Record().
  bool Find(const char* account, const char* subaccount);
  const AccountRecord& Record() const { return record_; }

  // The rules of the record last found (or of the blank record).
  AccountRules Rules() const;

  // The rules of a side: those of (account, subaccount), and for a
  // subaccount those of its account as well: either flag set on either
  // record counts, and a blank kind takes the account's kind.
  AccountRules SideRules(const char* account, const char* subaccount);

 private:
  AccountRecord record_;
  AccountKey key_;
};

#endif  // ZEB_ROLLUP_CHART_LOOKUP_H_
