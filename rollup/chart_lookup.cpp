#include "rollup/chart_lookup.h"

#include "model/base_globals.h"
#include "model/table_numbers.h"
#include "rollup/text_lists.h"

namespace {

constexpr const char* kBlankCode = "   ";

CTable* Chart() {
  return theDictionary.GetTable(kAccountsTable);
}

}  // namespace

ChartLookup::ChartLookup(CFreezer* freezer)
    : record_(Chart(), Chart()->GetIndex(kAccountKeyIndex), freezer),
      key_(Chart()->GetIndex(kAccountKeyIndex)),
      keep_(Chart()->m_shareMode == SMC_EXCLUSIVE) {}

const ChartEntry& ChartLookup::Find(const char* account, const char* subaccount) {
  if (!keep_) {
    last_ = Read(account, subaccount);
    return last_;
  }
  const auto key = std::make_pair(std::string(account), std::string(subaccount));
  auto found = kept_.find(key);
  if (found == kept_.end()) {
    found = kept_.emplace(key, Read(account, subaccount)).first;
  }
  return found->second;
}

ChartEntry ChartLookup::Read(const char* account, const char* subaccount) {
  SetFixedText(key_.m_account, account);
  SetFixedText(key_.m_subaccount, subaccount);
  ChartEntry entry;
  entry.found = record_.Goto(&key_, CC_EQUAL, 1);
  entry.rules.quantity = record_.m_quantity;
  entry.rules.currency = record_.m_currency;
  entry.rules.subcontoKind = record_.m_subcontoKind;
  entry.rules.subcontoKind.resize(5, ' ');
  entry.asterisk = record_.IsMarkedWithAsterisk();
  return entry;
}

AccountRules ChartLookup::SideRules(const char* account, const char* subaccount) {
  AccountRules rules = Find(account, subaccount).rules;
  if (subaccount[0] != ' ') {
    const ChartEntry& parent = Find(account, kBlankCode);
    if (parent.found) {
      rules.quantity = rules.quantity || parent.rules.quantity;
      rules.currency = rules.currency || parent.rules.currency;
      if (rules.subcontoKind == "     ") {
        rules.subcontoKind = parent.rules.subcontoKind;
      }
    }
  }
  return rules;
}
