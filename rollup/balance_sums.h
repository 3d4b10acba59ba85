// BalanceSums: the balances of the pass over the journal, summed in memory
// and written to the balance work table once, when the pass ends, instead
// of reading and rewriting a work-table record for every posting.
//
// The records written are those that adding every posting to its record
// would leave: after each posting a sum takes the value its column holds
// once written and read back (the amounts to their decimals, the quantity at
// ten times its value, as the work table keeps it), and the balances are
// added in the order in which their combinations were first posted.
#ifndef ZEB_ROLLUP_BALANCE_SUMS_H_
#define ZEB_ROLLUP_BALANCE_SUMS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rollup/balance_lookup.h"

class CTable;

// A numeric column of an open table as a stored value: what a long double
// becomes when the column is written from it and read back.
class ColumnValue {
 public:
  ColumnValue(CTable& table, int field, long double scale = 1);
  // `value` as the column gives it back (scaled by `scale` on the way in and
  // out); a value that does not fit the column is left as it is, so that
  // writing it fails where the record is written.
  long double Stored(long double value) const;
  // Whether `value` can be written to the column at all.
  bool Fits(long double value) const;

 private:
  int length_ = 0;
  int decimals_ = 0;
  long double scale_ = 1;
};

class BalanceSums {
 public:
  // For the balance work table (table 13) of the open base.
  BalanceSums();

  // Adds one posting to the balance of `combination`.
  void Add(const BalanceCombination& combination, long double amount, long double currencyAmount,
           long double quantity);
  // The same for the combination of these codes, which are copied only when
  // the combination is posted to for the first time.
  void Add(std::string_view account, std::string_view subaccount, std::string_view currency,
           std::string_view subconto, long double amount, long double currencyAmount,
           long double quantity);
  // Adds a record for every balance through `table`, in the order of first
  // posting; with `intoExisting`, adds each balance to the record of its
  // combination when the table holds one.
  void WriteTo(BalanceLookup& table, bool intoExisting = false) const;
  // The first balance, in the order of first posting, one of whose sums the
  // work table cannot hold, as "amount by account[.subaccount]" text; empty
  // when every balance fits.
  std::string FirstUnfitBalance() const;
  size_t size() const { return balances_.size(); }

 private:
  struct Balance {
    BalanceCombination combination;
    long double amount = 0;
    long double currencyAmount = 0;
    long double quantity = 0;
  };

  // The key of a combination whose codes have their full widths, as the
  // journal's postings give them: the four codes side by side.
  struct FullWidthKey {
    static constexpr size_t kWords = 4;
    uint64_t words[kWords] = {};
    friend bool operator==(const FullWidthKey&, const FullWidthKey&) = default;
  };
  // The positions of the full-width combinations, by open addressing over
  // a power-of-two number of slots, each 0 (free) or the high half of its
  // key's hash above the number of its entry plus one.
  class FullWidthIndex {
   public:
    // The position of `key`, or `next` when it is new (then noted).
    size_t Find(const FullWidthKey& key, size_t next, bool* added);

   private:
    static uint64_t Hash(const FullWidthKey& key);
    // The slot of `hash` where its entry is, or the free one it would take.
    size_t SlotOf(uint64_t hash, const FullWidthKey& key) const;
    void Grow();

    std::vector<uint64_t> slots_;
    struct Entry {
      FullWidthKey key;
      uint64_t hash;
      size_t position;
    };
    std::vector<Entry> entries_;
  };
  // The position of the balance of the combination, added at the end when
  // it is new; `added` tells which.
  size_t PositionOf(std::string_view account, std::string_view subaccount,
                    std::string_view currency, std::string_view subconto, bool* added);

  ColumnValue amount_;
  ColumnValue currencyAmount_;
  ColumnValue quantity_;
  std::vector<Balance> balances_;
  FullWidthIndex fullWidthPositions_;
  // The other combinations, by their codes joined with "|".
  std::unordered_map<std::string, size_t> positions_;
  std::string key_;  // of the posting at hand
};

#endif  // ZEB_ROLLUP_BALANCE_SUMS_H_
