/*
 * Reads account rules from the chart table through its key index and, when the table is open
 * exclusively, remembers them in two layers. Find keeps the entries of exact pairs, while
 * SideRules keeps the merged result for a subaccount and its account, which ReadSideRules builds
 * from two Find calls. In shared use both read the table anew on every call and return a reference
 * to a member that the next call overwrites. The dictionary must have the chart table open before
 * an object is made, since the constructor takes the index and the share mode from it.
 */
#include "rollup/chart_lookup.h"

#include <cstring>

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

// Each code is padded in its own slot and only the characters are packed, eight bits each with the
// account first, so "60" with "1" becomes 0x363020312020.
uint64_t ChartLookup::PairKey(const char* account, const char* subaccount) {
  char pair[2 * (kAccountCodeWidth + 1)];
  SetFixedText(pair, kAccountCodeWidth, account);
  SetFixedText(pair + kAccountCodeWidth + 1, kAccountCodeWidth, subaccount);
  uint64_t key = 0;
  for (int i = 0; i < kAccountCodeWidth; ++i) {
    key = (key << 8) | static_cast<unsigned char>(pair[i]);
  }
  for (int i = 0; i < kAccountCodeWidth; ++i) {
    key = (key << 8) | static_cast<unsigned char>(pair[kAccountCodeWidth + 1 + i]);
  }
  return key;
}

const ChartEntry& ChartLookup::Find(const char* account, const char* subaccount) {
  if (!keep_) {
    last_ = Read(account, subaccount);
    return last_;
  }
  const uint64_t key = PairKey(account, subaccount);
  auto found = kept_.find(key);
  if (found == kept_.end()) {
    // Pairs missing from the chart are kept as well, so a repeated miss costs no second look-up.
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
  // Exactly five characters, so that ReadSideRules can tell a blank kind by comparing it with five
  // spaces.
  entry.rules.subcontoKind.resize(5, ' ');
  entry.asterisk = record_.IsMarkedWithAsterisk();
  return entry;
}

namespace {

// Whether `code` holds exactly kAccountCodeWidth characters.
bool IsFullWidth(const char* code) {
  for (int i = 0; i < kAccountCodeWidth; ++i) {
    if (code[i] == '\0') {
      return false;
    }
  }
  return code[kAccountCodeWidth] == '\0';
}

// PairKey of two codes of their full width: their characters as they are.
uint64_t FullWidthPairKey(const char* account, const char* subaccount) {
  uint64_t key = 0;
  for (int i = 0; i < kAccountCodeWidth; ++i) {
    key = (key << 8) | static_cast<unsigned char>(account[i]);
  }
  for (int i = 0; i < kAccountCodeWidth; ++i) {
    key = (key << 8) | static_cast<unsigned char>(subaccount[i]);
  }
  return key;
}

}  // namespace

const AccountRules& ChartLookup::SideRules(const char* account, const char* subaccount) {
  // Kept only for codes of their full width, the journal's form, whose
  // packed pair tells them apart.
  if (!keep_ || !IsFullWidth(account) || !IsFullWidth(subaccount)) {
    lastSide_ = ReadSideRules(account, subaccount);
    return lastSide_;
  }
  const uint64_t key = FullWidthPairKey(account, subaccount);
  // The top six bits of the product pick one of the 64 slots. Pairs that share a slot replace each
  // other, which is why the full key is compared before a slot is used.
  RecentSide& recent = recentSides_[(key * 0x9e3779b97f4a7c15ull) >> 58];
  if (recent.key == key) {
    return *recent.rules;
  }
  auto found = keptSides_.find(key);
  if (found == keptSides_.end()) {
    found = keptSides_.emplace(key, ReadSideRules(account, subaccount)).first;
  }
  // The map's entries stay where they are while it grows.
  recent = {key, &found->second};
  return found->second;
}

AccountRules ChartLookup::ReadSideRules(const char* account, const char* subaccount) {
  // A copy, because in shared use the second Find overwrites the entry that the first one returned
  // by reference.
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
