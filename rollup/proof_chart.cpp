/*
 * Turns the chart's data file into a lookup from account pair to flags, and cuts column and side
 * texts into the blank-padded 3-character codes that lookup uses. Read must run first, since Find
 * and SideRules answer from the map it fills. SideRules builds on Find and merges a subaccount's
 * record with its account's.
 */
#include "rollup/proof_chart.h"

#include <algorithm>

namespace {

// Fields of table 2.
constexpr int kAccountField = 0;
constexpr int kSubaccountField = 1;
constexpr int kNameField = 2;
constexpr int kKindField = 3;
constexpr int kQuantityField = 4;
constexpr int kFlagsField = 5;

}  // namespace

std::string CodeOfColumn(std::string_view column) {
  const std::size_t dot = column.find('.');
  // Without a "." `dot` is npos, so the minimum falls to 3: "51.1" gives "51 ", "511" stays "511".
  std::string code(column.substr(0, std::min<std::size_t>(dot, 3)));
  code.resize(3, ' ');
  return code;
}

std::pair<std::string, std::string> PairOfSideText(std::string_view side) {
  const std::size_t dot = side.find('.');
  std::string account(side.substr(0, std::min<std::size_t>(dot, 3)));
  account.resize(3, ' ');
  std::string subaccount =
      dot == std::string_view::npos ? std::string() : std::string(side.substr(dot + 1, 3));
  subaccount.resize(3, ' ');
  return {std::move(account), std::move(subaccount)};
}

uint64_t ScannedChart::PairKey(std::string_view account, std::string_view subaccount) {
  uint64_t key = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    // The cast keeps code page 866 letters above 127 from sign-extending over the bytes already
    // shifted in.
    key = key << 8 | static_cast<unsigned char>(i < account.size() ? account[i] : ' ');
  }
  for (std::size_t i = 0; i < 3; ++i) {
    key = key << 8 | static_cast<unsigned char>(i < subaccount.size() ? subaccount[i] : ' ');
  }
  return key;
}

void ScannedChart::Read(ScannedTable& table, ProofFindings& findings) {
  accounts_.clear();
  while (const char* record = table.Next()) {
    if (record[0] == '*') {
      continue;
    }
    ScannedAccount account;
    account.quantity = table.Field(record, kQuantityField).starts_with('+');
    account.currency = table.Field(record, kFlagsField).starts_with('+');
    std::string kind(table.Field(record, kKindField).substr(0, 5));
    // SideRules compares the kind with exactly five blanks, so a shorter field must be padded.
    kind.resize(5, ' ');
    account.subcontoKind = kind;
    account.asterisk = table.Field(record, kNameField).find('*') != std::string_view::npos;
    // emplace leaves an existing pair alone, which makes the first record win.
    accounts_.emplace(PairKey(CodeOfColumn(table.Field(record, kAccountField)),
                              CodeOfColumn(table.Field(record, kSubaccountField))),
                      std::move(account));
  }
  if (table.failed()) {
    findings.Add("Не читается план счетов " + table.file_name());
  }
}

// The pointer goes into the map and lasts only until the next Read.
const ScannedAccount* ScannedChart::Find(std::string_view account,
                                         std::string_view subaccount) const {
  const auto found = accounts_.find(PairKey(account, subaccount));
  return found != accounts_.end() ? &found->second : nullptr;
}

ScannedAccount ScannedChart::SideRules(std::string_view account,
                                       std::string_view subaccount) const {
  static const ScannedAccount kNone;
  const ScannedAccount* own = Find(account, subaccount);
  ScannedAccount rules = own != nullptr ? *own : kNone;
  // A subaccount missing from the chart still takes its account's flags and kind; the asterisk is
  // not inherited.
  if (!subaccount.empty() && subaccount[0] != ' ') {
    if (const ScannedAccount* parent = Find(account, "   ")) {
      rules.quantity = rules.quantity || parent->quantity;
      rules.currency = rules.currency || parent->currency;
      if (rules.subcontoKind == "     ") {
        rules.subcontoKind = parent->subcontoKind;
      }
    }
  }
  return rules;
}
