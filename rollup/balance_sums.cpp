#include "rollup/balance_sums.h"

#include <algorithm>
#include <cstdio>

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

ColumnValue::ColumnValue(CTable& table, int field, long double scale) : scale_(scale) {
  const CFieldPlace& place = table.m_pOpenState->fieldPlaces.at(static_cast<size_t>(field));
  length_ = place.length;
  // The decimals the field exchange writes with.
  decimals_ = std::min(std::max(place.decimals, place.fieldDecimals),
                       static_cast<int>(xbase::kMaxFieldDecimals));
}

long double ColumnValue::Stored(long double value) const {
  long double stored = 0;
  if (length_ <= 0 || length_ > kLongestColumn ||
      !xbase::StoredFieldNumber(value * scale_, length_, decimals_, &stored)) {
    return value;
  }
  return stored / scale_;
}

bool ColumnValue::Fits(long double value) const {
  char text[kLongestColumn];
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
  PutKeyOf(account, subaccount, currency, subconto, key_);
  const auto [at, added] = positions_.try_emplace(key_, balances_.size());
  if (added) {
    balances_.push_back({BalanceCombination{std::string(account), std::string(subaccount),
                                            std::string(currency), std::string(subconto)}});
  }
  Balance& balance = balances_[at->second];
  // A sum the posting leaves as it is stays as the column holds it.
  if (amount != 0 || added) {
    balance.amount = amount_.Stored(balance.amount + amount);
  }
  if (currencyAmount != 0 || added) {
    balance.currencyAmount = currencyAmount_.Stored(balance.currencyAmount + currencyAmount);
  }
  if (quantity != 0 || added) {
    balance.quantity = quantity_.Stored(balance.quantity + quantity);
  }
}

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
