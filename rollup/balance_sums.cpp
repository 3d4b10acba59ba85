/*
 * Keeps one running balance per combination in a vector, in order of first posting, with two
 * indexes that turn a combination into its place there. Add finds or appends the place, then
 * passes each changed sum through its ColumnValue, so that memory follows what the table would
 * hold after the same posting. A sum too large for its column stays unrounded, and
 * FirstUnfitBalance reports it if asked before WriteTo starts writing. No balance is removed or
 * moved, so a place once given stays valid.
 */
#include "rollup/balance_sums.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/table.h"
#include "model/base_globals.h"
#include "model/table_numbers.h"
#include "runtime/code_page.h"
#include "runtime/text_format.h"
#include "xbase/field_text.h"

namespace {

// Fields of the balance work table (table 13).
constexpr int kAmountField = 4;
constexpr int kCurrencyAmountField = 5;
constexpr int kQuantityField = 6;
// The quantity lies in the work table as ten times its value.
constexpr long double kQuantityScale = 10;
// The widths of the codes of a balance's key.
constexpr size_t kCodeWidth = kAccountCodeWidth;
constexpr size_t kSubcontoSize = kSubcontoWidth;
// The codes take 3 * 3 + 20 = 29 bytes and fit the four 8-byte words of FullWidthKey; the three
// spare bytes stay zero, so equal codes give equal words.
static_assert(3 * kCodeWidth + kSubcontoSize <= 32);
// Columns longer than this are never summed as stored values.
constexpr int kLongestColumn = 256;

// The text of a balance's key fields, as its record holds them, into `key`
// (whose buffer is kept from one posting to the next).
void PutKeyOf(std::string_view account, std::string_view subaccount, std::string_view currency,
              std::string_view subconto, std::string& key) {
  key.clear();
  key.append(account).append(1, '|').append(subaccount).append(1, '|');
  currency = currency.substr(0, 3);
  key.append(currency).append(3 - currency.size(), ' ').append(1, '|').append(subconto);
}

std::string NumberText(long double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*Lf", decimals, value);
  return text;
}

std::string AccountText(const BalanceCombination& c) {
  std::string text = TrimText(c.account);
  if (c.subaccount[0] != ' ') {
    text += "." + TrimText(c.subaccount);
  }
  return AnsiToUtf8(text);
}

}  // namespace

// The work table must be open, since the widths come from its open state; a field number outside
// it makes at() throw.
ColumnValue::ColumnValue(CTable& table, int field, long double scale) : scale_(scale) {
  const CFieldPlace& place = table.m_pOpenState->fieldPlaces.at(static_cast<size_t>(field));
  length_ = place.length;
  // The decimals the field exchange writes with.
  decimals_ = std::min(std::max(place.decimals, place.fieldDecimals),
                       static_cast<int>(xbase::kMaxFieldDecimals));
}

// Rounding is done on the scaled value: with scale 10 and 2 decimals, 1.2346 goes in as 12.346, is
// kept as 12.35 and returns as 1.235.
long double ColumnValue::Stored(long double value) const {
  long double stored = 0;
  // Scaling by 1 changes no value: the amounts skip it.
  const bool scaled = scale_ != 1;
  if (length_ <= 0 || length_ > kLongestColumn ||
      !xbase::StoredFieldNumber(scaled ? value * scale_ : value, length_, decimals_, &stored)) {
    return value;
  }
  return scaled ? stored / scale_ : stored;
}

bool ColumnValue::Fits(long double value) const {
  char text[kLongestColumn];
  // The length is tested first, which keeps the conversion inside the 256-byte buffer.
  return length_ > 0 && length_ <= kLongestColumn &&
         xbase::NumberToFieldText(value * scale_, length_, decimals_, text);
}

BalanceSums::BalanceSums()
    : amount_(*theDictionary.GetTable(kBalanceTable), kAmountField),
      currencyAmount_(*theDictionary.GetTable(kBalanceTable), kCurrencyAmountField),
      quantity_(*theDictionary.GetTable(kBalanceTable), kQuantityField, kQuantityScale) {}

void BalanceSums::Add(const BalanceCombination& combination, long double amount,
                      long double currencyAmount, long double quantity) {
  Add(combination.account, combination.subaccount, combination.currency, combination.subconto,
      amount, currencyAmount, quantity);
}

void BalanceSums::Add(std::string_view account, std::string_view subaccount,
                      std::string_view currency, std::string_view subconto, long double amount,
                      long double currencyAmount, long double quantity) {
  bool added = false;
  // The reference holds only within this call: the next new combination may make the vector move
  // its elements.
  Balance& balance = balances_[PositionOf(account, subaccount, currency, subconto, &added)];
  // A sum the posting leaves as it is stays as the column holds it.
  if (amount != 0 || added) {
    // Rounded per posting, not once at the end: at 2 decimals, two postings of 0.004 leave 0.00,
    // whereas their total of 0.008 would round to 0.01.
    balance.amount = amount_.Stored(balance.amount + amount);
  }
  if (currencyAmount != 0 || added) {
    balance.currencyAmount = currencyAmount_.Stored(balance.currencyAmount + currencyAmount);
  }
  if (quantity != 0 || added) {
    balance.quantity = quantity_.Stored(balance.quantity + quantity);
  }
}

// The shift folds the high half into the low one after every word, because SlotOf takes the
// starting slot from the low bits and the tag from the high half.
uint64_t BalanceSums::FullWidthIndex::Hash(const FullWidthKey& key) {
  uint64_t hash = 0x9e3779b97f4a7c15ull;
  for (const uint64_t word : key.words) {
    hash = (hash ^ word) * 0xff51afd7ed558ccdull;
    hash ^= hash >> 32;
  }
  return hash;
}

// Linear probing that wraps round by the mask, which is why the slot count must be a power of two.
// The loop ends only on a match or a free slot, so Find has to keep free slots available. The tag
// spares most visits to entries_, but only the full key comparison decides a match.
size_t BalanceSums::FullWidthIndex::SlotOf(uint64_t hash, const FullWidthKey& key) const {
  const size_t mask = slots_.size() - 1;
  const uint64_t tag = hash >> 32;
  for (size_t slot = static_cast<size_t>(hash) & mask;; slot = (slot + 1) & mask) {
    const uint64_t held = slots_[slot];
    if (held == 0) {
      return slot;
    }
    if (held >> 32 == tag && entries_[(held & 0xffffffffu) - 1].key == key) {
      return slot;
    }
  }
}

// Entries never move; only the slots are rebuilt, from the hashes the entries keep. Storing entry
// + 1 leaves 0 to mean free, even for a key whose tag is 0.
void BalanceSums::FullWidthIndex::Grow() {
  slots_.assign(slots_.empty() ? 64 : 2 * slots_.size(), 0);
  for (size_t entry = 0; entry < entries_.size(); ++entry) {
    const Entry& e = entries_[entry];
    slots_[SlotOf(e.hash, e.key)] = (e.hash >> 32 << 32) | (entry + 1);
  }
}

size_t BalanceSums::FullWidthIndex::Find(const FullWidthKey& key, size_t next, bool* added) {
  // At most half the slots taken, so that a search ends soon on a free one.
  if (2 * (entries_.size() + 1) > slots_.size()) {
    Grow();
  }
  const uint64_t hash = Hash(key);
  const size_t slot = SlotOf(hash, key);
  if (slots_[slot] != 0) {
    *added = false;
    return entries_[(slots_[slot] & 0xffffffffu) - 1].position;
  }
  entries_.push_back({key, hash, next});
  // After the push the size is the new entry's number plus one, the form SlotOf expects.
  slots_[slot] = (hash >> 32 << 32) | entries_.size();
  *added = true;
  return next;
}

// The widths choose the index: full-width codes go to the packed one, others to the map of joined
// texts. Both number into the same vector, and a given combination meets the same test each time,
// so it cannot get two places. The currency needs no test because both keys bring it to 3
// characters.
size_t BalanceSums::PositionOf(std::string_view account, std::string_view subaccount,
                               std::string_view currency, std::string_view subconto, bool* added) {
  const size_t next = balances_.size();
  size_t position = 0;
  if (account.size() == kCodeWidth && subaccount.size() == kCodeWidth &&
      subconto.size() == kSubcontoSize) {
    // The same parts as the joined key: the codes as they are, the currency
    // cut or padded to its width.
    // Put together in registers: bytes stored one by one and read back as
    // words would wait for the stores.
    const auto byte = [](std::string_view text, size_t i) -> uint64_t {
      return i < text.size() ? static_cast<unsigned char>(text[i]) : uint64_t{' '};
    };
    const auto word = [](const char* text) {
      uint64_t value = 0;
      std::memcpy(&value, text, sizeof value);
      return value;
    };
    uint32_t subcontoTail = 0;
    // Bytes 16 to 19 of the subconto; the size test above makes these fixed-length reads stay
    // inside the text.
    std::memcpy(&subcontoTail, subconto.data() + 2 * sizeof(uint64_t), sizeof subcontoTail);
    FullWidthKey key;
    // Account in bytes 0 to 2, subaccount in 3 to 5, then two characters of the currency; its
    // third goes above the subconto's tail in the last word.
    key.words[0] = byte(account, 0) | byte(account, 1) << 8 | byte(account, 2) << 16 |
                   byte(subaccount, 0) << 24 | byte(subaccount, 1) << 32 |
                   byte(subaccount, 2) << 40 | byte(currency, 0) << 48 | byte(currency, 1) << 56;
    key.words[1] = word(subconto.data());
    key.words[2] = word(subconto.data() + sizeof(uint64_t));
    key.words[3] = subcontoTail | byte(currency, 2) << 32;
    position = fullWidthPositions_.Find(key, next, added);
  } else {
    PutKeyOf(account, subaccount, currency, subconto, key_);
    // An existing key keeps its old position; a new one takes `next`, which the push_back below
    // makes true.
    const auto found = positions_.try_emplace(key_, next);
    position = found.first->second;
    *added = found.second;
  }
  if (*added) {
    balances_.push_back({BalanceCombination{std::string(account), std::string(subaccount),
                                            std::string(currency), std::string(subconto)}});
  }
  return position;
}

// Without `intoExisting` no search is made, so a combination the table already holds would get a
// second record.
void BalanceSums::WriteTo(BalanceLookup& table, bool intoExisting) const {
  for (const Balance& balance : balances_) {
    if (intoExisting) {
      table.Add(balance.combination, balance.amount, balance.currencyAmount, balance.quantity);
    } else {
      table.AddNew(balance.combination, balance.amount, balance.currencyAmount, balance.quantity);
    }
  }
}

std::string BalanceSums::FirstUnfitBalance() const {
  for (const Balance& balance : balances_) {
    // The decimals here shape only the message; Fits applies the column's own decimals and the
    // quantity's scale itself.
    const struct {
      const ColumnValue& column;
      long double value;
      int decimals;
    } sums[] = {{amount_, balance.amount, 2},
                {currencyAmount_, balance.currencyAmount, 2},
                {quantity_, balance.quantity, 3}};
    for (const auto& sum : sums) {
      if (!sum.column.Fits(sum.value)) {
        return NumberText(sum.value, sum.decimals) + " по счету " +
               AccountText(balance.combination);
      }
    }
  }
  return {};
}
