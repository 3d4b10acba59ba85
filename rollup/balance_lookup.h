// BalanceLookup: the balance work table (table 13) as the balance steps
// fill it: a balance is found by account code, subaccount code, currency
// code and subconto exactly, and sums are added to it or, when it is not
// there yet, to a new record.
#ifndef ZEB_ROLLUP_BALANCE_LOOKUP_H_
#define ZEB_ROLLUP_BALANCE_LOOKUP_H_

#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/rec_addr.h"
#include "model/balance_record.h"

class CFreezer;

// A currency code text at the width of the work table's key: cut or padded
// with blanks to 3 characters.
std::string CurrencyCode(std::string_view text);

// The four parts of a balance's key, at their full widths.
struct BalanceCombination {
  std::string account;     // 3
  std::string subaccount;  // 3
  std::string currency;    // 3
  std::string subconto;    // 20
};

// In exclusive use, where no other program can change the work table, the
// record address of every balance found or added is kept, so that a balance
// met again is reached by its address instead of an index search.
class BalanceLookup {
 public:
  // Over table 13 in record order (`ordered` false) or in the order of its
  // index 0.
  BalanceLookup(CFreezer* freezer, bool ordered = false);

  // Positions the record object on the balance; true when found, otherwise
  // it holds the blank record.
  bool Find(const BalanceCombination& combination);

  // Adds the sums to the balance of `combination`: Update when found, New
  // (with the combination and pass mark 0) when not.
  void Add(const BalanceCombination& combination, long double amount, long double currencyAmount,
           long double quantity);
  // The same after Find(combination) answered `found`.
  void AddFound(bool found, const BalanceCombination& combination, long double amount,
                long double currencyAmount, long double quantity);

  // Adds a new record for `combination` with these sums and pass mark 0,
  // as Add does for a balance it does not find.
  void AddNew(const BalanceCombination& combination, long double amount, long double currencyAmount,
              long double quantity);

  BalanceRecord& Record() { return record_; }
  BalanceKey& Key() { return key_; }

 private:
  static std::string KeyText(const BalanceCombination& combination);

  BalanceRecord record_;
  BalanceKey key_;
  bool keep_;
  std::unordered_map<std::string, CRecAddr> addresses_;
};

#endif  // ZEB_ROLLUP_BALANCE_LOOKUP_H_
