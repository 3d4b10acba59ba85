/*
 * Recomputes the opening entries a new base should hold and matches them with those its journal
 * does hold. DenominateBalances divides the proven balances and sums the rounding difference into
 * an OpeningProof. CompareOpeningEntries then turns that proof into expected entries, reads the
 * found ones from the journal records, checks their common fields on the way and pairs both sets
 * by identity and figures. OpeningRulesOf fills the rules from the job but leaves the series, the
 * visible interval and the journal filter alone, so these must be set before the entries are
 * compared.
 */
#include "rollup/proof_opening.h"

#include <algorithm>
#include <map>

#include "rollup/subconto_code.h"
#include "rollup/text_lists.h"
#include "runtime/ansi_literal.h"
#include "runtime/code_page.h"

namespace {

// Fields of table 7.
constexpr int kTextField = 0;
constexpr int kDebitSubcontoField = 1;
constexpr int kCreditSubcontoField = 2;
constexpr int kAmountField = 3;
constexpr int kCurrencyAmountField = 4;
constexpr int kQuantityField = 5;
constexpr int kCurrencyField = 6;
constexpr int kDateField = 7;
constexpr int kJournalField = 8;
constexpr int kMarkField = 9;
constexpr int kStatusField = 10;
constexpr int kDocumentField = 11;
constexpr int kSeriesField = 12;
constexpr int kLineField = 13;
constexpr int kDebitField = 14;
constexpr int kCreditField = 15;
constexpr int kNumberField = 17;

constexpr std::string_view kBlankCode = "   ";

std::string Utf8(std::string_view oem) {
  return AnsiToUtf8(OemToAnsi(oem));
}

std::string TrimmedRight(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(last == std::string_view::npos ? std::string_view()
                                                    : text.substr(0, last + 1));
}

bool IsBlankText(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// `decimals` must be 2 or 3. The fraction is padded with zeros on the left, so -5 with 2 decimals
// gives "-0.05" and 12034 with 3 gives "12.034".
std::string UnitsText(int64_t units, int decimals) {
  const bool negative = units < 0;
  // Negating as unsigned keeps the lowest int64 value defined, which a plain minus would overflow.
  const uint64_t value = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  const uint64_t scale = decimals == 2 ? 100 : 1000;
  std::string fraction = std::to_string(value % scale);
  fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(value / scale) + "." + fraction;
}

std::string FiguresText(const ProofFigures& figures) {
  return UnitsText(figures.amount, 2) + " / " + UnitsText(figures.currencyAmount, 2) + " / " +
         UnitsText(figures.quantity, 3);
}

// One side of an entry: account, subaccount, subconto (3 + 3 + 20).
std::string Side(std::string_view account, std::string_view subaccount, std::string_view subconto) {
  // The erase takes out the three currency characters ProofKey puts after the subaccount. The
  // currency belongs to the whole entry and is kept once in EntryIdentity.
  std::string side = ProofKey(account, subaccount, "", subconto);
  side.erase(6, 3);
  return side;
}

// What tells two opening entries apart, beside their sums: both sides, the
// currency code and whether it is the difference operation.
struct EntryIdentity {
  std::string debit;
  std::string credit;
  std::string currency;
  bool difference = false;
  // The text is the map key and is also cut up again by position: debit at 0, credit at 26,
  // currency at 52, and the last character telling a difference (D) from a balance (O).
  // DescribeIdentity and CompareEntries depend on this layout.
  std::string Text() const { return debit + credit + currency + (difference ? 'D' : 'O'); }
};

std::string DescribeSide(std::string_view side) {
  std::string text = AccountTextOf(side.substr(0, 3), side.substr(3, 3));
  if (!IsBlankText(side.substr(6, 20))) {
    text += " субконто " + Utf8(TrimmedView(side.substr(6, 20)));
  }
  return text;
}

std::string DescribeIdentity(std::string_view identity) {
  std::string text =
      "Д " + DescribeSide(identity.substr(0, 26)) + " К " + DescribeSide(identity.substr(26, 26));
  const std::string_view currency = identity.substr(52, 3);
  if (!IsBlankText(currency)) {
    text += " валюта " + Utf8(TrimmedView(currency));
  }
  return text;
}

// Keeps the figures of the given sign, made positive, and zeroes the others: {-500, 0, 2000} gives
// {0, 0, 2000} for sign 1 and {500, 0, 0} for sign -1.
ProofFigures PositivePart(const ProofFigures& f, int sign) {
  const auto part = [sign](int64_t value) { return sign * value > 0 ? sign * value : 0; };
  return {part(f.amount), part(f.currencyAmount), part(f.quantity)};
}

bool AnyOfSign(const ProofFigures& f, int sign) {
  return sign * f.amount > 0 || sign * f.currencyAmount > 0 || sign * f.quantity > 0;
}

using Entries = std::map<std::string, std::vector<ProofFigures>>;

// The entries the balances and the difference must give.
Entries ExpectedEntries(const OpeningProof& proof, const OpeningRules& rules) {
  Entries expected;
  const std::string opening = Side(rules.openingAccount, rules.openingSubaccount, "");
  for (const DenominatedBalance& balance : proof.balances) {
    const std::string side =
        Side(KeyAccount(balance.key), KeySubaccount(balance.key), KeySubconto(balance.key));
    const std::string currency(KeyCurrency(balance.key));
    // A balance whose figures differ in sign needs two entries, one debiting its account and one
    // crediting it, since an entry carries only positive figures. A balance with all figures zero
    // gives none.
    for (const int sign : {1, -1}) {
      if (AnyOfSign(balance.after, sign)) {
        const EntryIdentity identity{sign > 0 ? side : opening, sign > 0 ? opening : side, currency,
                                     false};
        expected[identity.Text()].push_back(PositivePart(balance.after, sign));
      }
    }
  }
  if (proof.difference != 0) {
    const std::string other = Side(rules.differenceAccount, rules.differenceSubaccount, "");
    // Positive balances credit the opening account, so a positive difference is the credit left
    // over there, and debiting the opening account clears it. Balances of 2, 2 and -3 leave a
    // credit of 1, which the difference entry takes off.
    const bool debitsOpening = proof.difference > 0;
    const EntryIdentity identity{debitsOpening ? opening : other, debitsOpening ? other : opening,
                                 std::string(kBlankCode), true};
    expected[identity.Text()].push_back(
        {debitsOpening ? proof.difference : -proof.difference, 0, 0});
  }
  return expected;
}

// The status the roll-up gives an operation of `journal` dated `date`.
std::string ExpectedStatus(const OpeningRules& rules) {
  // Dates in "CCYYMMDD" form sort as text in calendar order; both ends of the interval count as
  // visible.
  const bool visible =
      rules.journalFrom <= rules.balanceDate && rules.balanceDate <= rules.journalTo;
  std::string status(1, visible ? 'O' : 'C');
  if (rules.filterMode == 0) {
    return status + "~~";
  }
  // Mode 1 puts the journal's code in the status whatever the list holds; other nonzero modes do
  // so only for a listed journal. Without a filter, a visible operation gets "O~~" and a hidden
  // one "C~~".
  if (rules.filterMode == 1 ||
      ListHolds(rules.filterList, std::string(TrimmedView(rules.journal)))) {
    return status + rules.journal;
  }
  return status + "~~";
}

// The side text the roll-up writes for a pair on `date`.
std::string SideText(std::string_view account, std::string_view subaccount, std::string_view date) {
  std::string text(account);
  // Four blanks stand for the "." and the 3-character code, so the date begins at the same place
  // with or without a subaccount.
  text += IsBlankText(subaccount) ? std::string("    ") : "." + std::string(subaccount);
  text += date;
  return text;
}

// Checks one opening-balance operation's fields that are the same for
// all of them; the first fault of each kind is named.
class OperationFields {
 public:
  // The status is worked out once, as it depends on the rules alone. Rules and findings are held
  // by reference and must outlive this object.
  OperationFields(const OpeningRules& rules, ProofFindings& findings)
      : rules_(rules), findings_(findings), status_(ExpectedStatus(rules)) {}

  void Check(const ScannedTable& journal, const char* record, int64_t number, bool difference) {
    const std::string at = "Проводка входящего остатка № " + std::to_string(number) + ": ";
    const std::string text = TrimmedRight(journal.Field(record, kTextField));
    if (text != (difference ? rules_.differenceText : rules_.openingText)) {
      Once(0, at + "текст \"" + Utf8(text) + "\"");
    }
    if (journal.Field(record, kJournalField) != rules_.journal) {
      Once(1, at + "журнал \"" + Utf8(journal.Field(record, kJournalField)) + "\" вместо \"" +
                  Utf8(rules_.journal) + "\"");
    }
    if (journal.Field(record, kSeriesField) != std::string_view(&rules_.series, 1)) {
      Once(2, at + "серия \"" + Utf8(journal.Field(record, kSeriesField)) + "\"");
    }
    if (journal.Field(record, kStatusField) != status_) {
      Once(3, at + "статус \"" + Utf8(journal.Field(record, kStatusField)) + "\" вместо \"" +
                  Utf8(status_) + "\"");
    }
    if (!IsBlankText(journal.Field(record, kDocumentField))) {
      Once(4, at + "связана с документом");
    }
    // DecimalUnits gives an optional, and an empty one differs from 0, so an unreadable field is
    // reported as well.
    if (DecimalUnits(journal.Field(record, kLineField), 0) != 0 ||
        DecimalUnits(journal.Field(record, kMarkField), 0) != 0) {
      Once(5, at + "номер строки или отметка не 0");
    }
    for (const int field : {kDebitField, kCreditField}) {
      const std::string_view side = journal.Field(record, field);
      const auto [account, subaccount] = PairOfSideText(side);
      // Writing the side anew from its own parsed codes shows a wrong date, padding or trailing
      // text. Whether the account itself is right is left to CompareEntries.
      if (side != SideText(account, subaccount, rules_.balanceDate)) {
        Once(6, at + "счет \"" + Utf8(side) + "\"");
      }
    }
  }

  // Numbers follow one another from the first, in record order.
  void CheckNumber(int64_t number) {
    // The first number may be any from 1 up, as `last_` of 0 means none seen yet. An unreadable
    // number arrives as -1 and fails here.
    if (number < 1 || (last_ != 0 && number != last_ + 1)) {
      Once(7, "Нумерация проводок входящих остатков нарушена: № " + std::to_string(number) +
                  (last_ != 0 ? " после № " + std::to_string(last_) : std::string()));
    }
    last_ = number;
  }

 private:
  // `kind` indexes `named_`, so a new kind of check needs a free index and a larger array. Repeats
  // of a kind are dropped before Add and do not raise the findings' count.
  void Once(int kind, std::string text) {
    if (!named_[kind]) {
      named_[kind] = true;
      findings_.Add(std::move(text));
    }
  }
  const OpeningRules& rules_;
  ProofFindings& findings_;
  const std::string status_;
  bool named_[8] = {};
  int64_t last_ = 0;
};

// Pairs what was found with what was expected, entry by entry.
void CompareEntries(Entries& expected, Entries& found, ProofFindings& findings) {
  std::vector<std::string> identities;
  for (const auto& [identity, sums] : expected) {
    identities.push_back(identity);
  }
  for (const auto& [identity, sums] : found) {
    if (!expected.contains(identity)) {
      identities.push_back(identity);
    }
  }
  // Sorting merges identities found only in the new base with the expected ones, so the findings
  // come in one stable order.
  std::sort(identities.begin(), identities.end());
  for (const std::string& identity : identities) {
    std::vector<ProofFigures>& want = expected[identity];
    std::vector<ProofFigures>& got = found[identity];
    // Equal figures cancel one for one, so duplicates count: two equal entries expected and one
    // found leave one missing.
    for (auto w = want.begin(); w != want.end();) {
      const auto g = std::find(got.begin(), got.end(), *w);
      if (g != got.end()) {
        got.erase(g);
        w = want.erase(w);
      } else {
        ++w;
      }
    }
    const std::string what = DescribeIdentity(identity);
    const bool difference = identity.back() == 'D';
    const std::string entry = difference ? "проводк* разницы округления " : "проводк* остатка ";
    const auto named = [&](const char* ending) {
      std::string text = entry;
      text.replace(text.find('*'), 1, ending);
      return text;
    };
    std::size_t i = 0;
    // Leftovers of the same identity are paired by position and reported as differing sums; only
    // the surplus counts as missing or extra. With 100 and 200 expected and 200 and 150 found, the
    // 200s cancel and 150 is reported against 100.
    for (; i < want.size() && i < got.size(); ++i) {
      findings.Add(std::string("Остаток по проводке ") + (difference ? "разницы округления " : "") +
                   what + ": в новой базе " + FiguresText(got[i]) + ", рассчитано " +
                   FiguresText(want[i]) + " (сумма / валютная сумма / количество)");
    }
    for (std::size_t j = i; j < want.size(); ++j) {
      findings.Add("В новой базе нет " + named("и") + what + " " + FiguresText(want[j]));
    }
    for (std::size_t j = i; j < got.size(); ++j) {
      findings.Add("В новой базе лишняя " + named("а") + what + " " + FiguresText(got[j]) +
                   (difference && want.empty() ? " (разница округления не возникает)" : ""));
    }
  }
}

}  // namespace

std::string AccountTextOf(std::string_view account, std::string_view subaccount) {
  std::string text = Utf8(TrimmedView(account));
  if (!IsBlankText(subaccount)) {
    text += "." + Utf8(TrimmedView(subaccount));
  }
  return text;
}

// Texts are converted to code page 866 because they are compared with raw journal fields and
// balance keys.
OpeningRules OpeningRulesOf(const JobValues& values) {
  OpeningRules rules;
  rules.balanceDate = values.balanceDate.Format(CDate::DF_YYYYMMDD);
  rules.openingText = AnsiToOem(values.openingText);
  // CompareOpeningEntries recognises the difference operation by this exact text.
  rules.differenceText = rules.openingText + AnsiToOem(" Разн."_ansi);
  rules.journal = AnsiToOem("ДН"_ansi);
  rules.divisor = static_cast<int64_t>(values.divisor);
  rules.baseCurrency = AnsiToOem(values.baseCurrency);
  rules.openingAccount = AnsiToOem(values.openingAccount.account);
  rules.openingSubaccount = AnsiToOem(values.openingAccount.subaccount);
  rules.differenceAccount = AnsiToOem(values.differenceAccount.account);
  rules.differenceSubaccount = AnsiToOem(values.differenceAccount.subaccount);
  rules.differenceAccountBlank = values.differenceAccount.IsBlank();
  rules.notDenominatedList = AnsiToOem(values.notDenominatedList);
  return rules;
}

// Rounds halves away from zero, working on magnitudes and putting the sign back last: 1499 by 1000
// gives 1, 1500 gives 2 and -1500 gives -2. A divisor of 0 leaves the amount as it is.
int64_t DivideKopecks(int64_t amount, int64_t divisor) {
  if (divisor == 0) {
    return amount;
  }
  const bool negative = (amount < 0) != (divisor < 0);
  const uint64_t a = amount < 0 ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
  const uint64_t d =
      divisor < 0 ? 0 - static_cast<uint64_t>(divisor) : static_cast<uint64_t>(divisor);
  uint64_t quotient = a / d;
  // The remainder is below `d`, which is at most 2^63, so doubling it cannot overflow.
  if ((a % d) * 2 >= d) {
    ++quotient;
  }
  return negative ? -static_cast<int64_t>(quotient) : static_cast<int64_t>(quotient);
}

namespace {

// A listed account exempts all its subaccounts, while an entry such as "51.1" exempts just that
// one. `subaccount` must not be empty, as its first character is read.
bool ListedNotToDenominate(const OpeningRules& rules, std::string_view account,
                           std::string_view subaccount) {
  if (rules.notDenominatedList.empty()) {
    return false;
  }
  const std::string code(TrimmedView(account));
  return ListHolds(rules.notDenominatedList, code) ||
         (subaccount[0] != ' ' &&
          ListHolds(rules.notDenominatedList, code + "." + std::string(TrimmedView(subaccount))));
}

}  // namespace

OpeningProof DenominateBalances(const ProvenBalances& balances, const ScannedChart& chart,
                                const OpeningRules& rules) {
  OpeningProof proof;
  int64_t difference = 0;
  for (const auto& [key, before] : balances.Sorted()) {
    // `after` starts as a copy of `before`, so whatever is not divided below, the quantity above
    // all, carries over unchanged.
    DenominatedBalance balance{key, before, before, false};
    const std::string_view account = KeyAccount(key);
    const std::string_view subaccount = KeySubaccount(key);
    balance.denominated = rules.divisor != 0 && !ListedNotToDenominate(rules, account, subaccount);
    if (balance.denominated) {
      ProofFigures& after = balance.after;
      after.amount = DivideKopecks(before.amount, rules.divisor);
      // An object held on a quantity account must not lose its whole value to rounding, so one
      // kopeck is kept: 300 kopecks divided by 1000 would give 0 and becomes 1. The sign follows
      // the quantity, not the old amount, and the quantity flag is read from the pair's own
      // record, not its account's.
      if (after.amount == 0 && before.amount != 0 && SubcontoHasObject(KeySubconto(key))) {
        const ScannedAccount* own = chart.Find(account, subaccount);
        if (own != nullptr && own->quantity) {
          after.amount = before.quantity < 0 ? -1 : 1;
        }
      }
      // Amounts in other currencies keep their size; only the base currency is denominated.
      if (KeyCurrency(key) == rules.baseCurrency) {
        after.currencyAmount = DivideKopecks(before.currencyAmount, rules.divisor);
      }
      // The asterisk is looked up on the account's record even for a subaccount. An account
      // missing from the chart still counts towards the difference.
      const ScannedAccount* whole = chart.Find(account, kBlankCode);
      if (whole == nullptr || !whole->asterisk) {
        difference += after.amount;
      }
    }
    proof.balances.push_back(std::move(balance));
  }
  // With no account to book it on, no difference entry is expected, and one found in the journal
  // will be reported as extra.
  proof.difference = rules.differenceAccountBlank ? 0 : difference;
  return proof;
}

// `proof` must come from DenominateBalances, as its balances and difference give the expected
// entries. The count of operations and the booked difference are written back into it.
void CompareOpeningEntries(const ScannedTable& journal, const OpeningRecords& records,
                           const OpeningRules& rules, OpeningProof& proof,
                           ProofFindings& findings) {
  Entries expected = ExpectedEntries(proof, rules);
  Entries found;
  OperationFields fields(rules, findings);
  const std::string opening = Side(rules.openingAccount, rules.openingSubaccount, "");
  for (const std::string& bytes : records.records) {
    const char* record = bytes.data();
    ++proof.operations;
    const int64_t number = DecimalUnits(journal.Field(record, kNumberField), 0).value_or(-1);
    // The text alone decides. A difference operation with any other text is taken for a balance
    // entry, and Check reports its text.
    const bool difference = TrimmedRight(journal.Field(record, kTextField)) == rules.differenceText;
    fields.Check(journal, record, number, difference);
    fields.CheckNumber(number);
    const auto [debitAccount, debitSubaccount] = PairOfSideText(journal.Field(record, kDebitField));
    const auto [creditAccount, creditSubaccount] =
        PairOfSideText(journal.Field(record, kCreditField));
    const EntryIdentity identity{
        Side(debitAccount, debitSubaccount, journal.Field(record, kDebitSubcontoField)),
        Side(creditAccount, creditSubaccount, journal.Field(record, kCreditSubcontoField)),
        ProofKey("", "", journal.Field(record, kCurrencyField), "").substr(6, 3), difference};
    const auto amount = DecimalUnits(journal.Field(record, kAmountField), 2);
    const auto currencyAmount = DecimalUnits(journal.Field(record, kCurrencyAmountField), 2);
    const auto quantity = DecimalUnits(journal.Field(record, kQuantityField), 3);
    // The entry is left out of `found`, so it cannot cancel the expected one, which stays
    // unmatched as well.
    if (!amount || !currencyAmount || !quantity) {
      findings.Add("Не читается сумма проводки входящего остатка № " + std::to_string(number));
      continue;
    }
    found[identity.Text()].push_back({*amount, *currencyAmount, *quantity});
    if (difference) {
      BookedDifference& booked = proof.booked;
      booked.found = true;
      booked.number = static_cast<int32_t>(number);
      booked.debit = AccountTextOf(debitAccount, debitSubaccount);
      booked.credit = AccountTextOf(creditAccount, creditSubaccount);
      // Signed like `proof.difference`: positive when the opening account is debited. If several
      // difference operations are found, the last one stays in `booked`.
      booked.amount = identity.debit == opening ? *amount : -*amount;
    }
  }
  CompareEntries(expected, found, findings);
}
