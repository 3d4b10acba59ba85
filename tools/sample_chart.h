// SampleChart: the chart of accounts and the subconto directories of a
// generated base, and the rules by which an account side keeps currency,
// quantity and subconto.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/sample_random.h"
#include "tools/sample_records.h"

// What an account side keeps: the flags and subconto kind of its chart
// line, completed from the account's own line for a subaccount (a flag set
// on either counts; a blank kind takes the account's kind).
struct SideRules {
  bool known = false;  // the pair is in the chart
  bool quantity = false;
  bool currency = false;
  std::string subcontoKind = kBlankKind5;
};

class SampleChart {
 public:
  // Builds the fixed chart of accounts and subconto objects of random names
  // and prices in hierarchies of up to three levels.
  explicit SampleChart(SampleRandom& random);

  const std::vector<SampleAccount>& Accounts() const { return m_accounts; }
  const std::vector<SampleSubconto>& Objects() const { return m_objects; }
  const std::vector<SampleSubcontoKind>& Kinds() const { return m_kinds; }

  // The rules of an account pair (3 + 3 characters).
  const SideRules& RulesOf(std::string_view account, std::string_view subaccount) const;

  // The objects of a kind that entries name: the leaves of its hierarchy.
  const std::vector<int>& LeavesOf(std::string_view kind) const;
  // A random leaf of the kind; blanks for a blank or unknown kind.
  const std::string& RandomLeaf(std::string_view kind, SampleRandom& random) const;
  // The object with this identifier, or null.
  const SampleSubconto* Find(std::string_view identifier) const;
  // The identifier of the object's parent; blanks for a level-1 object.
  const std::string& ParentOf(std::string_view identifier) const;

 private:
  void AddKind(std::string_view kind, std::string_view name, const std::vector<int>& fanOut,
               bool priced, SampleRandom& random);
  void AddObjects(std::string_view kind, std::string_view name, const std::vector<int>& fanOut,
                  bool priced, int level, const std::string& ancestors, const std::string& parentId,
                  int32_t& nextCode, SampleRandom& random);

  std::vector<SampleAccount> m_accounts;
  std::vector<SampleSubconto> m_objects;
  std::vector<SampleSubcontoKind> m_kinds;
  std::unordered_map<std::string, SideRules> m_rules;
  std::unordered_map<std::string, std::vector<int>> m_leaves;
  std::unordered_map<std::string, int> m_objectByIdentifier;
  std::vector<std::string> m_parentOf;  // per object
  SideRules m_unknown;
};

// A code right-aligned in `width` characters.
std::string RightAligned(std::string_view text, size_t width);
// The subconto identifier of an object: kind, ancestor slots (10
// characters), own code.
std::string SubcontoIdentifier(std::string_view kind, std::string_view ancestors, int32_t code);
// The identifier has an object (characters 6 to 20 are not all blank).
bool HasObject(std::string_view identifier);
