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
      key_(Chart()->GetIndex(kAccountKeyIndex)) {}

bool ChartLookup::Find(const char* account, const char* subaccount) {
  SetFixedText(key_.m_account, account);
  SetFixedText(key_.m_subaccount, subaccount);
  return record_.Goto(&key_, CC_EQUAL, 1);
}

AccountRules ChartLookup::Rules() const {
  AccountRules rules;
  rules.quantity = record_.m_quantity;
  rules.currency = record_.m_currency;
  rules.subcontoKind = record_.m_subcontoKind;
  rules.subcontoKind.resize(5, ' ');
  return rules;
}

AccountRules ChartLookup::SideRules(const char* account, const char* subaccount) {
  Find(account, subaccount);
  AccountRules rules = Rules();
  if (subaccount[0] != ' ' && Find(account, kBlankCode)) {
    const AccountRules parent = Rules();
    rules.quantity = rules.quantity || parent.quantity;
    rules.currency = rules.currency || parent.currency;
    if (rules.subcontoKind == "     ") {
      rules.subcontoKind = parent.subcontoKind;
    }
  }
  return rules;
}
