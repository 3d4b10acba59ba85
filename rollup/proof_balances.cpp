#include "rollup/proof_balances.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "rollup/subconto_code.h"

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
constexpr int kDocumentField = 11;
constexpr int kDebitField = 14;
constexpr int kCreditField = 15;

// Fields of table 5.
constexpr int kPeriodField = 0;
constexpr int kTotalsKindField = 1;
constexpr int kTotalsSubcontoField = 2;
constexpr int kTotalsCurrencyField = 3;
constexpr int kFirstSumField = 4;  // sums 1 to 3: opening balance, debit and credit turnover
constexpr int kTotalsAccountField = 11;
constexpr int kTotalsSubaccountField = 12;

constexpr std::string_view kBlankCode = "   ";
constexpr char kDocumentKind = 'D';

std::string Padded(std::string_view text, std::size_t width) {
  std::string padded(text.substr(0, width));
  padded.resize(width, ' ');
  return padded;
}

bool IsBlankText(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string RecordText(const ScannedTable& table, std::string_view what) {
  return std::string(what) + " таблицы " + table.file_name() + ", запись " +
         std::to_string(table.number());
}

// "DD.MM.YY" of a date "CCYYMMDD".
std::string ShortDate(std::string_view date) {
  return std::string(date.substr(6, 2)) + "." + std::string(date.substr(4, 2)) + "." +
         std::string(date.substr(2, 2));
}

// The earliest ordinary operation's date, and whether opening balances of
// an earlier roll-up lie on it.
void NoteEarliest(std::string_view date, std::string_view text, ExistingJournal& existing) {
  const bool earlier = existing.earliest.empty() || date < existing.earliest;
  if (!earlier && (date != existing.earliest || existing.opensWithBalances)) {
    return;
  }
  if (earlier) {
    existing.earliest = std::string(date);
  }
  existing.opensWithBalances =
      date.size() == 8 && text.starts_with(existing.openingTextStart + ShortDate(date));
}

bool AddChecked(int64_t& sum, int64_t part) {
  return !__builtin_add_overflow(sum, part, &sum);
}

}  // namespace

std::string ProofKey(std::string_view account, std::string_view subaccount,
                     std::string_view currency, std::string_view subconto) {
  std::string key;
  key.reserve(kProofKeyLength);
  key.append(Padded(account, 3)).append(Padded(subaccount, 3)).append(Padded(currency, 3));
  key.append(Padded(subconto, 20));
  return key;
}

void ProvenBalances::Add(const std::string& key, const ProofFigures& figures, int sign) {
  ProofFigures& balance = balances_[key];
  const bool fits = AddChecked(balance.amount, sign * figures.amount) &&
                    AddChecked(balance.currencyAmount, sign * figures.currencyAmount) &&
                    AddChecked(balance.quantity, sign * figures.quantity);
  overflowed_ = overflowed_ || !fits;
}

std::vector<std::pair<std::string, ProofFigures>> ProvenBalances::Sorted() const {
  std::vector<std::pair<std::string, ProofFigures>> sorted(balances_.begin(), balances_.end());
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return sorted;
}

namespace {

// A balance's key as the files hold it (ProofKey), kept without a string of
// its own while a journal is summed.
struct KeyBytes {
  std::array<char, kProofKeyLength> bytes;
  bool operator==(const KeyBytes&) const = default;
};

struct KeyBytesHash {
  std::size_t operator()(const KeyBytes& key) const {
    return std::hash<std::string_view>{}(std::string_view(key.bytes.data(), key.bytes.size()));
  }
};

// Writes the account pair of a side text into `key` (3 + 3 characters):
// the characters before the first "." (at most 3) and up to 3 after it,
// padded with blanks.
void PutPairOfSide(std::string_view side, char* key) {
  std::memset(key, ' ', 6);
  const std::size_t dot = side.find('.');
  side.substr(0, std::min<std::size_t>(dot, 3)).copy(key, 3);
  if (dot != std::string_view::npos) {
    side.substr(dot + 1, 3).copy(key + 3, 3);
  }
}

uint64_t PairNumber(const char* pair) {
  uint64_t number = 0;
  for (int i = 0; i < 6; ++i) {
    number = number << 8 | static_cast<unsigned char>(pair[i]);
  }
  return number;
}

}  // namespace

void SumJournal(ScannedTable& journal, const ScannedChart& chart, const JournalSpan& span,
                ProvenBalances& balances, ExistingJournal* existing, ProofFindings& findings) {
  std::unordered_map<uint64_t, ScannedAccount> rules;  // the chart's rules by pair
  std::unordered_map<KeyBytes, ProofFigures, KeyBytesHash> sums;
  bool fits = true;
  while (const char* record = journal.Next()) {
    if (record[0] == '*') {
      continue;
    }
    const std::string_view date = journal.Field(record, kDateField);
    const std::string_view document = journal.Field(record, kDocumentField);
    const char kind = document.size() >= 12 ? document[11] : ' ';
    const bool before = date < span.before;
    if (existing != nullptr) {
      existing->laterOperations = existing->laterOperations || !before;
      if (before && kind == kDocumentKind) {
        existing->droppedDocuments.emplace_back(document.substr(0, 11));
      }
      if (kind != kDocumentKind) {
        NoteEarliest(date, journal.Field(record, kTextField), *existing);
      }
    }
    if (!span.sums || kind == kDocumentKind || !before || date < span.from) {
      continue;
    }
    const auto amount = DecimalUnits(journal.Field(record, kAmountField), 2);
    const auto currencyAmount = DecimalUnits(journal.Field(record, kCurrencyAmountField), 2);
    const auto quantity = DecimalUnits(journal.Field(record, kQuantityField), 3);
    if (!amount || !currencyAmount || !quantity) {
      findings.Add("Не читается сумма " + RecordText(journal, "операции"));
      continue;
    }
    const struct {
      int side;
      int subconto;
      int sign;
    } sides[] = {{kDebitField, kDebitSubcontoField, 1}, {kCreditField, kCreditSubcontoField, -1}};
    for (const auto& side : sides) {
      KeyBytes key;
      char* bytes = key.bytes.data();
      PutPairOfSide(journal.Field(record, side.side), bytes);
      const auto [at, added] = rules.try_emplace(PairNumber(bytes));
      if (added) {
        at->second = chart.SideRules(std::string_view(bytes, 3), std::string_view(bytes + 3, 3));
      }
      const ScannedAccount& kept = at->second;
      std::memset(bytes + 6, ' ', kProofKeyLength - 6);
      if (kept.currency) {
        journal.Field(record, kCurrencyField).substr(0, 3).copy(bytes + 6, 3);
      }
      const std::string_view subconto = journal.Field(record, side.subconto).substr(0, 20);
      if (kept.subcontoKind != "     " && subconto.substr(0, 5) == kept.subcontoKind) {
        subconto.copy(bytes + 9, 20);
      }
      ProofFigures& sum = sums[key];
      fits = AddChecked(sum.amount, side.sign * *amount) &&
             AddChecked(sum.currencyAmount, kept.currency ? side.sign * *currencyAmount : 0) &&
             AddChecked(sum.quantity, kept.quantity ? side.sign * *quantity : 0) && fits;
    }
  }
  if (journal.failed()) {
    findings.Add("Не читается журнал операций " + journal.file_name());
  }
  for (const auto& [key, sum] : sums) {
    balances.Add(std::string(key.bytes.data(), key.bytes.size()), sum, 1);
  }
  if (!fits) {
    balances.MarkOverflowed();
  }
}

namespace {

// How fine a combination is: the order in which combinations give their
// balance away to the coarser ones (0 first): by subconto level (no object
// last), then with a currency first, then with a subaccount first. Every
// combination a balance is taken from is later in this order than the one
// it is taken for.
int Fineness(std::string_view key) {
  const std::string_view subconto = KeySubconto(key);
  const int level = SubcontoHasObject(subconto) ? SubcontoLevel(subconto) : 0;
  const int currency = IsBlankText(KeyCurrency(key)) ? 1 : 0;
  const int subaccount = KeySubaccount(key)[0] == ' ' ? 1 : 0;
  return (3 - level) * 4 + currency * 2 + subaccount;
}

// The coarser combinations of `key` that hold its balance too, each with
// what it holds of it: every subaccount level (the subaccount, the account
// alone), every currency level (the currency, none) and every subconto
// level (the object, its ancestors, none), as far as the chart lets the
// combination carry a currency and the subconto's kind.
template <typename Visit>
void VisitCoarser(const std::string& key, const ScannedChart& chart, Visit&& visit) {
  const std::string account(KeyAccount(key));
  std::vector<std::string> subaccounts{std::string(KeySubaccount(key))};
  if (subaccounts[0][0] != ' ') {
    subaccounts.emplace_back(kBlankCode);
  }
  std::vector<std::string> currencies{std::string(KeyCurrency(key))};
  if (!IsBlankText(currencies[0])) {
    currencies.emplace_back(kBlankCode);
  }
  std::string subconto(KeySubconto(key));
  for (;;) {
    const bool object = SubcontoHasObject(subconto);
    for (const std::string& subaccount : subaccounts) {
      const ScannedAccount* rules = chart.Find(account, subaccount);
      const bool currencyKept = rules != nullptr && rules->currency;
      const std::string kind = rules != nullptr ? rules->subcontoKind : "     ";
      for (const std::string& currency : currencies) {
        const bool withCurrency = !IsBlankText(currency);
        if ((withCurrency && !currencyKept) ||
            (object && SubcontoKind(subconto) != std::string_view(kind))) {
          continue;
        }
        const std::string target = ProofKey(account, subaccount, currency, subconto);
        if (target != key) {
          visit(target, withCurrency, object);
        }
      }
    }
    if (!object) {
      return;
    }
    subconto = SubcontoLevel(subconto) == 1 ? BlankSubconto() : SubcontoParent(subconto);
  }
}

}  // namespace

void SumTotals(ScannedTable& totals, const ScannedChart& chart, std::string_view period,
               bool quarterEnds, ProvenBalances& balances, ProofFindings& findings) {
  ProvenBalances held;  // what the totals hold for every combination
  const std::string periodField = Padded(period, 5);
  while (const char* record = totals.Next()) {
    if (record[0] == '*' || Padded(totals.Field(record, kPeriodField), 5) != periodField) {
      continue;
    }
    const std::string account = CodeOfColumn(totals.Field(record, kTotalsAccountField));
    const std::string subaccount = CodeOfColumn(totals.Field(record, kTotalsSubaccountField));
    const std::string currency = Padded(totals.Field(record, kTotalsCurrencyField), 3);
    const std::string_view subconto = totals.Field(record, kTotalsSubcontoField);
    const char kind = totals.Field(record, kTotalsKindField)[0];
    const ScannedAccount* rules = chart.Find(account, subaccount);
    const ScannedAccount none;
    const ScannedAccount& kept = rules != nullptr ? *rules : none;
    if ((kind == 'K' && !kept.quantity) || (!IsBlankText(currency) && !kept.currency) ||
        (SubcontoHasObject(subconto) && SubcontoKind(subconto) != kept.subcontoKind)) {
      continue;
    }
    int64_t sums[3] = {};
    for (int i = 0; i < 3; ++i) {
      const auto sum = DecimalUnits(totals.Field(record, kFirstSumField + i), 2);
      if (!sum) {
        findings.Add("Не читается сумма " + RecordText(totals, "итогов"));
        break;
      }
      sums[i] = *sum;
    }
    // Quantity totals hold ten times the quantity in hundredths: thousandths.
    const int64_t balance = quarterEnds ? sums[0] + sums[1] - sums[2] : sums[0];
    ProofFigures figures;
    (kind == 'K'                  ? figures.quantity
     : kind == 'C' || kind == 'V' ? figures.currencyAmount
                                  : figures.amount) = balance;
    if (!figures.IsZero()) {
      held.Add(ProofKey(account, subaccount, currency, subconto), figures, 1);
    }
  }
  if (totals.failed()) {
    findings.Add("Не читается таблица итогов " + totals.file_name());
  }
  // Each combination, finest first, keeps what is left of its total once
  // the finer ones have taken theirs, and gives that away to the coarser
  // ones in turn.
  std::array<std::vector<std::string>, 16> byFineness;
  for (const auto& [key, figures] : held.all()) {
    byFineness[static_cast<std::size_t>(Fineness(key))].push_back(key);
  }
  ProvenBalances& left = held;
  for (std::vector<std::string>& keys : byFineness) {
    std::sort(keys.begin(), keys.end());
    // By position: a combination met here may add coarser ones to later
    // lists only, but the list is never walked by a reference into it.
    for (std::size_t at = 0; at < keys.size(); ++at) {
      const std::string key = keys[at];
      const ProofFigures part = left.At(key);
      if (part.IsZero()) {
        continue;
      }
      VisitCoarser(key, chart, [&](const std::string& target, bool withCurrency, bool object) {
        const bool known = left.all().contains(target);
        left.Add(target,
                 {part.amount, withCurrency ? part.currencyAmount : 0, object ? part.quantity : 0},
                 -1);
        if (!known) {
          byFineness[static_cast<std::size_t>(Fineness(target))].push_back(target);
        }
      });
    }
  }
  for (const auto& [key, figures] : left.all()) {
    balances.Add(key, figures, 1);
  }
  if (left.overflowed()) {
    findings.Add("Остаток по итогам не помещается в 64 разряда");
  }
}

std::string PeriodOfDate(std::string_view date) {
  if (date.size() < 8 || IsBlankText(date)) {
    return {};
  }
  const int month = (date[4] - '0') * 10 + (date[5] - '0');
  return std::string(date.substr(0, 4)) + static_cast<char>('0' + (month - 1) / 3 + 1);
}

std::string EarliestPeriodWithSums(ScannedTable& totals, ProofFindings& findings) {
  std::string earliest;
  while (const char* record = totals.Next()) {
    if (record[0] == '*') {
      continue;
    }
    const std::string_view period = TrimmedView(totals.Field(record, kPeriodField));
    if (!earliest.empty() && !(period < earliest)) {
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      if (DecimalUnits(totals.Field(record, kFirstSumField + i), 2) != 0) {
        earliest = std::string(period);
        break;
      }
    }
  }
  if (totals.failed()) {
    findings.Add("Не читается таблица итогов " + totals.file_name());
  }
  return earliest;
}
