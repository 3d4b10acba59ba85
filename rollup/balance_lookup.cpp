/*
 * Works on table 13 through a single record object: Find moves it, AddFound changes it in place.
 * Add chains the two, while AddNew skips the search. A caller using them separately must hand
 * Find's answer to AddFound before anything else moves the object. In exclusive use a map from key
 * text to record address spares a repeated combination the index search.
 */
#include "rollup/balance_lookup.h"

#include "model/base_globals.h"
#include "model/table_numbers.h"

namespace {

CTable* Balances() {
  return theDictionary.GetTable(kBalanceTable);
}

}  // namespace

std::string CurrencyCode(std::string_view text) {
  std::string code(text.substr(0, 3));
  code.resize(3, ' ');
  return code;
}

BalanceLookup::BalanceLookup(CFreezer* freezer, bool ordered)
    : record_(Balances(), ordered ? Balances()->GetIndex(kBalanceKeyIndex) : nullptr, freezer),
      key_(Balances()->GetIndex(kBalanceKeyIndex)),
      keep_(Balances()->m_shareMode == SMC_EXCLUSIVE) {}

// The currency is brought to 3 characters here, so "" and three blanks share one address; the
// other parts are taken as they are.
std::string BalanceLookup::KeyText(const BalanceCombination& combination) {
  return combination.account + '|' + combination.subaccount + '|' +
         CurrencyCode(combination.currency) + '|' + combination.subconto;
}

bool BalanceLookup::Find(const BalanceCombination& combination) {
  const std::string keyText = keep_ ? KeyText(combination) : std::string();
  if (keep_) {
    const auto known = addresses_.find(keyText);
    if (known != addresses_.end()) {
      CRecAddr address = known->second;
      // An address that cannot be reached is no error: the index search below decides, and a hit
      // replaces the kept address.
      if (record_.Goto(address, 1)) {
        return true;
      }
    }
  }
  SetFixedText(key_.m_account, combination.account);
  SetFixedText(key_.m_subaccount, combination.subaccount);
  key_.m_currency = combination.currency;
  SetFixedText(key_.m_subconto, combination.subconto);
  const bool found = record_.Goto(&key_, CC_EQUAL, 1);
  if (found && keep_) {
    addresses_[keyText] = CRecAddr(&record_);
  }
  return found;
}

void BalanceLookup::Add(const BalanceCombination& combination, long double amount,
                        long double currencyAmount, long double quantity) {
  AddFound(Find(combination), combination, amount, currencyAmount, quantity);
}

void BalanceLookup::AddFound(bool found, const BalanceCombination& combination, long double amount,
                             long double currencyAmount, long double quantity) {
  // When nothing was found the record object is blank, so adding to it gives New exactly the sums
  // passed in.
  record_.m_amount += amount;
  record_.m_currencyAmount += currencyAmount;
  record_.m_quantity += quantity;
  if (found) {
    record_.Update();
    return;
  }
  SetFixedText(record_.m_account, combination.account);
  SetFixedText(record_.m_subaccount, combination.subaccount);
  SetFixedText(record_.m_subconto, combination.subconto);
  record_.m_currency = combination.currency;
  record_.m_nPass = 0;
  if (record_.New() && keep_) {
    addresses_[KeyText(combination)] = CRecAddr(&record_);
  }
}

void BalanceLookup::AddNew(const BalanceCombination& combination, long double amount,
                           long double currencyAmount, long double quantity) {
  // AddFound adds to whatever the object holds; without this step the sums of the record last
  // visited would leak into the new one.
  record_.Goto(NC_NONE, 1);
  AddFound(false, combination, amount, currencyAmount, quantity);
}
