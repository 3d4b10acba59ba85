/*
 * Builds a fixed chart of accounts and numbered trees of objects in the constructor, and
 * afterwards only answers lookups. The rules of each pair are derived from the copied account
 * lines; AddKind then starts one tree per kind and AddObjects fills it by recursion. Objects are
 * known by their index in m_objects: the leaf lists and the identifier map hold it, and m_parentOf
 * runs parallel. Prices come from the caller's random source, so the build also moves the point
 * from which later draws continue.
 */
#include "tools/sample_chart.h"

#include <cstdio>

#include "runtime/ansi_literal.h"

namespace {

// Codes and kinds stand at full padded width, since they are compared and joined as they are.
// thirdFlag takes no part in SideRules.
struct AccountLine {
  const char* account;
  const char* subaccount;
  std::string_view text;
  const char* kind;
  bool quantity;
  bool currency;
  bool thirdFlag;
};

// Subconto kinds of the sample base.
constexpr const char* kCounterparties = "    1";
constexpr const char* kMaterials = "    2";
constexpr const char* kGoods = "    3";
constexpr const char* kEmployees = "    4";

// The chart of accounts. A subaccount keeps what its account keeps, so that
// the totals of both levels are read alike. "*" in the text marks the
// accounts whose postings have no counterpart in the balance: the auxiliary
// account 00, the account of opening balances, and the off-balance accounts
// (001, 002), which are posted against 00 only. They stay out of the
// rounding difference of a denomination, so the difference is what rounding
// the balance accounts gives.
const AccountLine kAccountLines[] = {
    {"00 ", "   ", "Вспомогательный счет *"_ansi, "     ", false, false, false},
    {"001", "   ", "Арендованные основные средства *"_ansi, "     ", false, false, false},
    {"002", "   ", "Товарно-материальные ценности на хранении *"_ansi, "     ", false, false,
     false},
    // The account the roll-up writes opening balances against by default.
    {"ДО "_ansi.data(), "   ", "Ввод остатков *"_ansi, "     ", false, false, false},
    {"01 ", "   ", "Основные средства"_ansi, "     ", false, false, true},
    {"10 ", "   ", "Материалы"_ansi, kMaterials, true, false, true},
    {"10 ", "1  ", "Сырье и материалы"_ansi, kMaterials, true, false, true},
    {"10 ", "2  ", "Топливо"_ansi, kMaterials, true, false, true},
    {"20 ", "   ", "Основное производство"_ansi, "     ", false, false, false},
    {"41 ", "   ", "Товары"_ansi, kGoods, true, false, false},
    {"41 ", "1  ", "Товары на складах"_ansi, kGoods, true, false, false},
    {"41 ", "2  ", "Товары в розничной торговле"_ansi, kGoods, true, false, false},
    {"50 ", "   ", "Касса"_ansi, "     ", false, false, false},
    {"51 ", "   ", "Расчетный счет"_ansi, "     ", false, false, false},
    {"52 ", "   ", "Валютный счет"_ansi, "     ", false, true, false},
    {"60 ", "   ", "Расчеты с поставщиками"_ansi, kCounterparties, false, true, false},
    {"60 ", "1  ", "Расчеты с поставщиками в рублях"_ansi, kCounterparties, false, true, false},
    {"60 ", "2  ", "Расчеты с поставщиками в валюте"_ansi, kCounterparties, false, true, false},
    {"62 ", "   ", "Расчеты с покупателями"_ansi, kCounterparties, false, true, false},
    {"62 ", "1  ", "Расчеты с покупателями в рублях"_ansi, kCounterparties, false, true, false},
    {"62 ", "2  ", "Расчеты с покупателями в валюте"_ansi, kCounterparties, false, true, false},
    {"70 ", "   ", "Расчеты по оплате труда"_ansi, kEmployees, false, false, false},
    {"71 ", "   ", "Расчеты с подотчетными лицами"_ansi, kEmployees, false, false, false},
    {"80 ", "   ", "Уставный капитал"_ansi, "     ", false, false, false},
    {"90 ", "   ", "Продажи"_ansi, "     ", false, false, false},
    {"90 ", "1  ", "Выручка"_ansi, "     ", false, false, false},
    {"90 ", "2  ", "Себестоимость продаж"_ansi, "     ", false, false, false},
    // The account the roll-up writes the rounding difference of a
    // denomination to.
    {"91 ", "   ", "Прочие доходы и расходы"_ansi, "     ", false, false, false},
    {"99 ", "   ", "Прибыли и убытки"_ansi, "     ", false, false, false},
};

// Joining without a separator is unambiguous only while both codes have 3 characters: "60 " and "1
// " give "60 1  ". A trimmed code is not found.
std::string PairKey(std::string_view account, std::string_view subaccount) {
  std::string key(account);
  key.append(subaccount);
  return key;
}

}  // namespace

std::string RightAligned(std::string_view text, size_t width) {
  // An overlong text loses its front: 123456 in 5 characters becomes "23456", so codes of that
  // width stay distinct only up to 99999.
  if (text.size() >= width) {
    return std::string(text.substr(text.size() - width));
  }
  return std::string(width - text.size(), ' ') + std::string(text);
}

std::string SubcontoIdentifier(std::string_view kind, std::string_view ancestors, int32_t code) {
  std::string id = RightAligned(kind, 5);
  id.append(ancestors);
  // Blanks fill the missing ancestor slots, so the own code starts at character 16 on every level.
  // Leaf 2 in group 1 of kind 3 is "    3", "    1", 5 blanks, "    2".
  id.resize(15, ' ');
  id.append(RightAligned(std::to_string(code), 5));
  return id;
}

bool HasObject(std::string_view identifier) {
  return identifier.size() > 5 && identifier.find_first_not_of(' ', 5) != std::string_view::npos;
}

SampleChart::SampleChart(SampleRandom& random) {
  for (const AccountLine& line : kAccountLines) {
    m_accounts.push_back({line.account, line.subaccount, std::string(line.text), line.kind,
                          line.quantity, line.currency, line.thirdFlag});
  }
  // Runs after the whole list is copied, so a subaccount finds its account wherever that stands in
  // the table.
  for (const SampleAccount& account : m_accounts) {
    SideRules rules{true, account.quantity, account.currency, account.subcontoKind};
    if (account.subaccount != kBlankCode3) {
      const SampleAccount* parent = nullptr;
      for (const SampleAccount& candidate : m_accounts) {
        if (candidate.account == account.account && candidate.subaccount == kBlankCode3) {
          parent = &candidate;
        }
      }
      if (parent != nullptr) {
        // The account can add a flag but not take one away, and a subaccount's own kind wins. In
        // the present table subaccount lines already repeat their account's values, so nothing
        // changes here.
        rules.quantity = rules.quantity || parent->quantity;
        rules.currency = rules.currency || parent->currency;
        if (rules.subcontoKind == kBlankKind5) {
          rules.subcontoKind = parent->subcontoKind;
        }
      }
    }
    m_rules[PairKey(account.account, account.subaccount)] = rules;
  }
  // The vectors give the children per node, level by level: {3, 3, 6} makes 3 groups, 9 subgroups
  // and 54 leaves. Only priced leaves draw a random number, 54 here and 32 for {4, 8}; changing
  // either count shifts the draws that follow.
  AddKind(kCounterparties, "Контрагент"_ansi, {3, 8}, false, random);
  AddKind(kMaterials, "Материал"_ansi, {3, 3, 6}, true, random);
  AddKind(kGoods, "Товар"_ansi, {4, 8}, true, random);
  AddKind(kEmployees, "Сотрудник"_ansi, {12}, false, random);
}

void SampleChart::AddKind(std::string_view kind, std::string_view name,
                          const std::vector<int>& fanOut, bool priced, SampleRandom& random) {
  m_kinds.push_back({std::string(kind), std::string(name), static_cast<int16_t>(fanOut.size())});
  // Codes restart at 1 for each kind, which the front of the identifier keeps apart. The counter
  // goes by reference through the recursion, so levels share one numbering.
  int32_t nextCode = 1;
  AddObjects(kind, name, fanOut, priced, 1, std::string(), kBlankSubconto, nextCode, random);
}

void SampleChart::AddObjects(std::string_view kind, std::string_view name,
                             const std::vector<int>& fanOut, bool priced, int level,
                             const std::string& ancestors, const std::string& parentId,
                             int32_t& nextCode, SampleRandom& random) {
  const bool leaf = level == static_cast<int>(fanOut.size());
  // Levels count from 1, so fanOut must not be empty. Codes go depth-first: with {4, 8}, group 1
  // has leaves 2 to 9 and the next group is 10.
  for (int i = 0; i < fanOut[level - 1]; ++i) {
    const int32_t code = nextCode++;
    SampleSubconto object;
    object.identifier = SubcontoIdentifier(kind, ancestors, code);
    object.level = level;
    object.text =
        std::string(name) + std::string(leaf ? " "_ansi : " (группа) "_ansi) + std::to_string(code);
    // Groups and unpriced kinds keep price 0, which FillEntry reads as no price; the others get
    // 10.00 to 5000.00.
    if (priced && leaf) {
      object.priceKopecks = random.Between(10 * kKopecksPerUnit, 5000 * kKopecksPerUnit);
    }
    const int index = static_cast<int>(m_objects.size());
    m_objectByIdentifier[object.identifier] = index;
    // Must grow in step with m_objects, as ParentOf uses the same index for both.
    m_parentOf.push_back(parentId);
    if (leaf) {
      m_leaves[std::string(kind)].push_back(index);
    }
    // Copied before the move below takes the text away. The recursion holds it by reference, and a
    // reference into m_objects could dangle when the vector grows.
    const std::string identifier = object.identifier;
    m_objects.push_back(std::move(object));
    if (!leaf) {
      AddObjects(kind, name, fanOut, priced, level + 1,
                 ancestors + RightAligned(std::to_string(code), 5), identifier, nextCode, random);
    }
  }
}

const SideRules& SampleChart::RulesOf(std::string_view account, std::string_view subaccount) const {
  const auto found = m_rules.find(PairKey(account, subaccount));
  return found == m_rules.end() ? m_unknown : found->second;
}

const std::vector<int>& SampleChart::LeavesOf(std::string_view kind) const {
  static const std::vector<int> kNone;
  const auto found = m_leaves.find(std::string(kind));
  return found == m_leaves.end() ? kNone : found->second;
}

const std::string& SampleChart::RandomLeaf(std::string_view kind, SampleRandom& random) const {
  static const std::string kNone = kBlankSubconto;
  const std::vector<int>& leaves = LeavesOf(kind);
  // No random number is used up here, so a side without subconto leaves the sequence of draws
  // unchanged.
  if (leaves.empty()) {
    return kNone;
  }
  return m_objects[leaves[random.Below(leaves.size())]].identifier;
}

const SampleSubconto* SampleChart::Find(std::string_view identifier) const {
  const auto found = m_objectByIdentifier.find(std::string(identifier));
  return found == m_objectByIdentifier.end() ? nullptr : &m_objects[found->second];
}

const std::string& SampleChart::ParentOf(std::string_view identifier) const {
  static const std::string kNone = kBlankSubconto;
  const auto found = m_objectByIdentifier.find(std::string(identifier));
  // An unknown identifier gives blanks too, so the result does not tell it from a level-1 object.
  return found == m_objectByIdentifier.end() ? kNone : m_parentOf[found->second];
}
