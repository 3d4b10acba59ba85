// ProcessOperations: the balances of the existing base computed from its
// journal into the balance work table (table 13).
//
// Every entry dated before the roll-up date, except the rows of documents
// (kind "D"), is added to the balance of its debit side and taken from the
// balance of its credit side. A side keeps its currency only on a currency
// account, its quantity only on a quantity account, and its subconto only
// when it is of the account's subconto kind; a subaccount falls back on its
// account's flags and kind. Nothing is divided or rounded here.
//
// The analysis pass, which reads every record of the journal anyway, posts
// the entries as it meets them (EntryPosting) and leaves the balances in the
// job; ProcessOperations then writes those instead of reading the journal a
// second time, with the progress texts its own pass would show.
#ifndef ZEB_ROLLUP_PROCESS_OPERATIONS_H_
#define ZEB_ROLLUP_PROCESS_OPERATIONS_H_

#include <cstdint>
#include <vector>

#include "rollup/balance_sums.h"
#include "rollup/chart_lookup.h"
#include "rollup/roll_up_job.h"
#include "runtime/date.h"

class CFreezer;
class OperationRecord;

// Balances summed by a pass over the journal: one set for each first date of
// the entries it takes.
struct PostedBalances {
  struct Set {
    CDate from;  // empty: every entry before the roll-up date
    BalanceSums sums;
  };
  std::vector<Set> sets;
  int32_t counter = 0;  // records the pass met
  int64_t total = 0;    // records its table held, for the progress
};

// What the posting reads of a journal entry, held apart from the record
// object: for entries loaded on other threads and posted later, in their
// order.
struct EntryMembers {
  CDate date;
  char kind = ' ';
  char debitAccount[kAccountCodeWidth + 1] = "";
  char debitSubaccount[kAccountCodeWidth + 1] = "";
  char creditAccount[kAccountCodeWidth + 1] = "";
  char creditSubaccount[kAccountCodeWidth + 1] = "";
  char debitSubconto[kSubcontoWidth + 1] = "";
  char creditSubconto[kSubcontoWidth + 1] = "";
  long double amount = 0;
  long double currencyAmount = 0;
  long double quantity = 0;
  // The first three characters of the currency code, blanks after a
  // shorter one.
  char currency[4] = "   ";

  // The members of `operation`: its date and kind, and the others when
  // loaded (OperationFields::kPostings).
  static EntryMembers Of(const OperationRecord& operation);
};

// The posting of journal entries into sets of balances, for a pass that
// meets them one by one.
class EntryPosting {
 public:
  // For entries dated before `rollUpDate`; the chart is read under `freezer`.
  EntryPosting(CDate rollUpDate, CFreezer* freezer);

  // Adds a set of the entries dated from `from` on (every entry when empty).
  void Gather(CDate from);
  bool gathering() const { return !balances_.sets.empty(); }

  // Posts the entry `operation` stands on, reached by a move that loaded
  // OperationFields::kDateAndDocument, to every set it belongs to; its sides
  // and amount are loaded when it belongs to one, its currency and quantity
  // when the account of a side keeps them.
  void Post(OperationRecord& operation);
  // The same for an entry whose members were loaded whole: it posts what
  // Post(operation) would post for its record.
  void Post(const EntryMembers& entry);
  // Whether an entry of `kind` dated `date` belongs to any set: the others
  // post nothing, and need no more of their members loaded.
  bool Takes(char kind, CDate date) const;

  // The sets, for a pass that met `counter` records of the `total` its
  // table held.
  PostedBalances Take(int32_t counter, int64_t total);

 private:
  CDate rollUpDate_;
  ChartLookup chart_;
  PostedBalances balances_;
};

// Always true after the balances are written; false after the message that
// a balance does not fit the work table. Expects the work table to be
// empty, unless `from` is given: then only the entries dated from `from` on
// are added, to the balances the work table already holds. Takes the set of
// `from` that the analysis left in the job when there is one.
bool ProcessOperations(RollUpJob& job, CDate from = CDate());

#endif  // ZEB_ROLLUP_PROCESS_OPERATIONS_H_
