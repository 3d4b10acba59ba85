#include "rollup/process_operations.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "model/base_globals.h"
#include "model/entry_work_record.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "rollup/balance_lookup.h"
#include "rollup/pass_freezer.h"
#include "rollup/progress_text.h"
#include "rollup/subconto_code.h"

namespace {

constexpr std::string_view kProcessing = "Обработка операций: ";

struct Side {
  const char* account;
  const char* subaccount;
  const char* subconto;
  int sign;  // +1 debit, -1 credit
};

// What one side of an entry adds to its balance.
struct SidePosting {
  const char* account = nullptr;
  const char* subaccount = nullptr;
  // The currency code as the work table holds it: three characters.
  char currency[4] = "   ";
  std::string_view subconto;
  long double amount = 0;
  long double currencyAmount = 0;
  long double quantity = 0;
  int sign = 1;
  // The account keeps the currency, the quantity.
  bool currencyKept = false;
  bool quantityKept = false;
};

// The side's posting with the entry's `amount` and its subconto; its
// currency and quantity follow in AddCurrencyAndQuantity.
SidePosting PostingOf(long double amount, const Side& side, ChartLookup& chart) {
  static const std::string kBlankSubconto = BlankSubconto();
  const AccountRules& rules = chart.SideRules(side.account, side.subaccount);
  SidePosting posting;
  posting.account = side.account;
  posting.subaccount = side.subaccount;
  posting.sign = side.sign;
  posting.currencyKept = rules.currency;
  posting.quantityKept = rules.quantity;
  posting.subconto = side.subconto;
  if (rules.subcontoKind == "     " || SubcontoKind(posting.subconto) != rules.subcontoKind) {
    posting.subconto = kBlankSubconto;
  }
  posting.amount = side.sign * amount;
  return posting;
}

// The currency and the quantity of the side, from the entry's when its
// account keeps them (nothing otherwise).
void AddCurrencyAndQuantity(std::string_view currency, long double entryCurrencyAmount,
                            long double entryQuantity, SidePosting& posting) {
  long double currencyAmount = 0;
  if (posting.currencyKept) {
    currency.copy(posting.currency, 3);
    currencyAmount = entryCurrencyAmount;
  }
  const long double quantity = posting.quantityKept ? entryQuantity : 0;
  posting.currencyAmount = posting.sign * currencyAmount;
  posting.quantity = posting.sign * quantity;
}

void Add(const SidePosting& posting, BalanceSums& balances) {
  balances.Add(posting.account, posting.subaccount, posting.currency, posting.subconto,
               posting.amount, posting.currencyAmount, posting.quantity);
}

// Both sides of an entry dated `date` into every set it belongs to.
void AddToSets(CDate date, const SidePosting& debit, const SidePosting& credit,
               std::vector<PostedBalances::Set>& sets) {
  for (PostedBalances::Set& set : sets) {
    if (date >= set.from) {
      Add(debit, set.sums);
      Add(credit, set.sums);
    }
  }
}

// The progress texts of a pass that met `counter` records of `total`.
void ShowPassProgress(JobUi& ui, int32_t counter, int64_t total) {
  for (int32_t shown = kProgressEvery; shown <= counter; shown += kProgressEvery) {
    ShowCounterEvery(ui, kProcessing, shown, total);
  }
  ShowFinalCounter(ui, kProcessing, counter, total);
}

// The set of `from` that the analysis summed, taken out of the job; null
// when it summed none.
std::unique_ptr<PostedBalances::Set> TakeAnalysedSet(RollUpJob& job, CDate from, int32_t* counter,
                                                     int64_t* total) {
  if (!job.analysedBalances) {
    return nullptr;
  }
  std::vector<PostedBalances::Set>& sets = job.analysedBalances->sets;
  const auto found = std::find_if(sets.begin(), sets.end(), [from](const PostedBalances::Set& set) {
    return set.from == from;
  });
  if (found == sets.end()) {
    return nullptr;
  }
  auto set = std::make_unique<PostedBalances::Set>(std::move(*found));
  sets.erase(found);
  *counter = job.analysedBalances->counter;
  *total = job.analysedBalances->total;
  return set;
}

// The pass of its own over the journal, for a job whose analysis left no
// balances for `from`.
BalanceSums PassOverJournal(RollUpJob& job, CDate from, PassFreezer& freezer) {
  OperationRecord operation(theDictionary.GetTable(kOperationsTable), nullptr, freezer.get());
  // The sides and sums are loaded only for the operations that are posted.
  operation.LoadOnly(OperationFields::kDateAndDocument);
  EntryPosting posting(job.wrap.RollUpDate, freezer.get());
  posting.Gather(from);
  const int64_t total = operation.GetRecordCount();
  int32_t counter = 0;
  for (bool positioned = operation.Goto(NC_FIRST, 1); positioned;
       positioned = operation.Goto(NC_NEXT, 1)) {
    ++counter;
    ShowCounterEvery(job.ui, kProcessing, counter, total);
    if (operation.m_kind == kDocumentOperationKind) {
      continue;
    }
    posting.Post(operation);
    freezer.RefreezeEvery(counter);
  }
  ShowFinalCounter(job.ui, kProcessing, counter, total);
  return std::move(posting.Take(counter, total).sets.front().sums);
}

}  // namespace

EntryPosting::EntryPosting(CDate rollUpDate, CFreezer* freezer)
    : rollUpDate_(rollUpDate), chart_(freezer) {}

void EntryPosting::Gather(CDate from) {
  balances_.sets.push_back({from, BalanceSums()});
}

bool EntryPosting::Takes(char kind, CDate date) const {
  if (kind == kDocumentOperationKind || !(date < rollUpDate_)) {
    return false;
  }
  return std::any_of(balances_.sets.begin(), balances_.sets.end(),
                     [date](const PostedBalances::Set& set) { return date >= set.from; });
}

void EntryPosting::Post(OperationRecord& operation) {
  if (!Takes(operation.m_kind, operation.m_date)) {
    return;
  }
  operation.LoadMore(OperationFields::kSidesAndAmount);
  SidePosting debit = PostingOf(
      operation.m_amount,
      {operation.m_debitAccount, operation.m_debitSubaccount, operation.m_debitSubconto, 1},
      chart_);
  SidePosting credit = PostingOf(
      operation.m_amount,
      {operation.m_creditAccount, operation.m_creditSubaccount, operation.m_creditSubconto, -1},
      chart_);
  // Most accounts keep neither: those fields are read only when needed.
  if (debit.currencyKept || debit.quantityKept || credit.currencyKept || credit.quantityKept) {
    operation.LoadMore(OperationFields::kCurrencyAndQuantity);
  }
  AddCurrencyAndQuantity(operation.m_currency, operation.m_currencyAmount, operation.m_quantity,
                         debit);
  AddCurrencyAndQuantity(operation.m_currency, operation.m_currencyAmount, operation.m_quantity,
                         credit);
  AddToSets(operation.m_date, debit, credit, balances_.sets);
}

void EntryPosting::Post(const EntryMembers& entry) {
  if (!Takes(entry.kind, entry.date)) {
    return;
  }
  SidePosting debit = PostingOf(
      entry.amount, {entry.debitAccount, entry.debitSubaccount, entry.debitSubconto, 1}, chart_);
  SidePosting credit =
      PostingOf(entry.amount,
                {entry.creditAccount, entry.creditSubaccount, entry.creditSubconto, -1}, chart_);
  const std::string_view currency(entry.currency, 3);
  AddCurrencyAndQuantity(currency, entry.currencyAmount, entry.quantity, debit);
  AddCurrencyAndQuantity(currency, entry.currencyAmount, entry.quantity, credit);
  AddToSets(entry.date, debit, credit, balances_.sets);
}

EntryMembers EntryMembers::Of(const OperationRecord& operation) {
  EntryMembers entry;
  entry.date = operation.m_date;
  entry.kind = operation.m_kind;
  std::memcpy(entry.debitAccount, operation.m_debitAccount, sizeof entry.debitAccount);
  std::memcpy(entry.debitSubaccount, operation.m_debitSubaccount, sizeof entry.debitSubaccount);
  std::memcpy(entry.creditAccount, operation.m_creditAccount, sizeof entry.creditAccount);
  std::memcpy(entry.creditSubaccount, operation.m_creditSubaccount, sizeof entry.creditSubaccount);
  std::memcpy(entry.debitSubconto, operation.m_debitSubconto, sizeof entry.debitSubconto);
  std::memcpy(entry.creditSubconto, operation.m_creditSubconto, sizeof entry.creditSubconto);
  entry.amount = operation.m_amount;
  entry.currencyAmount = operation.m_currencyAmount;
  entry.quantity = operation.m_quantity;
  operation.m_currency.copy(entry.currency, 3);
  return entry;
}

PostedBalances EntryPosting::Take(int32_t counter, int64_t total) {
  PostedBalances taken = std::move(balances_);
  balances_ = PostedBalances();
  taken.counter = counter;
  taken.total = total;
  return taken;
}

bool ProcessOperations(RollUpJob& job, CDate from) {
  PassFreezer freezer(theDictionary,
                      {kBalanceTable, kOperationsTable, kAccountsTable, kEntryWorkTable});
  int32_t counter = 0;
  int64_t total = 0;
  std::unique_ptr<PostedBalances::Set> analysed = TakeAnalysedSet(job, from, &counter, &total);
  BalanceSums balances;
  if (analysed) {
    ShowPassProgress(job.ui, counter, total);
    balances = std::move(analysed->sums);
  } else {
    balances = PassOverJournal(job, from, freezer);
  }
  // A sum of many postings can outgrow the work table's columns, which hold
  // any single journal amount: say which balance, instead of the engine's
  // failed write.
  if (const std::string unfit = balances.FirstUnfitBalance(); !unfit.empty()) {
    job.ui.MessageBox("Остаток " + unfit + " не помещается в таблицу остатков!");
    return false;
  }
  BalanceLookup table(freezer.get());
  balances.WriteTo(table, /*intoExisting=*/!from.IsEmpty());
  return true;
}
