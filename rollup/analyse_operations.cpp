#include "rollup/analyse_operations.h"

#include <memory>
#include <string>

#include "engine/rec_addr.h"
#include "engine/table.h"
#include "model/base_globals.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "model/totals_record.h"
#include "rollup/balances_from_totals.h"
#include "rollup/job_values.h"
#include "rollup/pass_freezer.h"
#include "rollup/process_operations.h"
#include "rollup/progress_text.h"
#include "xbase/dbf_file.h"

namespace {

constexpr std::string_view kAnalysing = "Анализ операций: ";
constexpr std::string_view kRemovedOperations = "Существуют удаленные операции!";

// An opening-balance operation of an earlier roll-up: its text begins with
// the opening-balance text of its own date. `operation` holds its date
// only; `whole` reads the record with its text.
bool IsOpeningBalance(OperationRecord& operation, OperationRecord& whole) {
  CRecAddr address(&operation);
  if (!whole.Goto(address, 1)) {
    return false;
  }
  const std::string opening = OpeningBalanceText(whole.m_date);
  return whole.m_text.compare(0, opening.size(), opening) == 0;
}

// The sets of balances that the processing after the analysis can ask for:
// every entry, unless the job goes by totals already; and the entries of the
// quarter of the balance date, which a job by totals adds to the totals when
// that date does not end its quarter.
void GatherBalances(const RollUpJob& job, EntryPosting& posting) {
  if (!job.wrap.ByTotals) {
    posting.Gather(CDate());
  }
  if (!BalanceDateEndsQuarter(job.values)) {
    posting.Gather(job.values.balanceDate.BegOfQuarter());
  }
}

struct JournalScan {
  CDate earliest;                  // of the operations that a document did not make
  bool opensWithBalances = false;  // opening balances lie on that date
};

// The earliest date of an operation that a document did not make (empty
// when there is none), and whether the journal begins there with the
// opening balances of an earlier roll-up; sets the later-operations flag on
// the way.
JournalScan ScanJournal(RollUpJob& job) {
  // The chart is read for the postings.
  PassFreezer freezer(theDictionary, {kOperationsTable, kAccountsTable});
  CTable* table = theDictionary.GetTable(kOperationsTable);
  OperationRecord operation(table, nullptr, freezer.get());
  operation.LoadOnly(OperationFields::kDateAndDocument);
  // Read whole only where an earliest operation may open with balances.
  OperationRecord whole(table, nullptr, freezer.get());
  EntryPosting posting(job.wrap.RollUpDate, freezer.get());
  GatherBalances(job, posting);
  job.journal.Begin(table->m_pOpenState->data->record_count());
  JournalScan scan;
  const int64_t total = operation.GetRecordCount();
  int32_t counter = 0;
  for (bool positioned = operation.Goto(NC_FIRST, 1); positioned;
       positioned = operation.Goto(NC_NEXT, 1)) {
    ++counter;
    ShowCounterEvery(job.ui, kAnalysing, counter, total);
    // Before `whole` moves: the posting loads more of the record read.
    posting.Post(operation);
    if (operation.m_date >= job.wrap.RollUpDate) {
      job.wrap.LaterOperations = true;
    }
    if (operation.m_kind != 'D') {
      if (scan.earliest.IsEmpty() || operation.m_date < scan.earliest) {
        scan.earliest = operation.m_date;
        scan.opensWithBalances = IsOpeningBalance(operation, whole);
      } else if (operation.m_date == scan.earliest && !scan.opensWithBalances) {
        scan.opensWithBalances = IsOpeningBalance(operation, whole);
      }
    }
    job.journal.Note(operation, job.wrap.RollUpDate);
    freezer.RefreezeEvery(counter);
  }
  job.journal.End();
  if (posting.gathering()) {
    job.analysedBalances = std::make_shared<PostedBalances>(posting.Take(counter, total));
  }
  return scan;
}

bool HasSums(const TotalsRecord& totals) {
  return totals.m_sums[0] != 0 || totals.m_sums[1] != 0 || totals.m_sums[2] != 0;
}

}  // namespace

bool AnalyseOperations(RollUpJob& job) {
  const JournalScan scan = ScanJournal(job);
  job.earliestOperation = scan.earliest;
  // A base rolled up before explains its balances from its opening
  // balances on: the totals of the quarters before them are its history,
  // not operations removed from its journal.
  if (scan.opensWithBalances) {
    return true;
  }
  const std::string period = scan.earliest.Format(CDate::DF_PERIOD);
  CTable* table = theDictionary.GetTable(kTotalsTable);
  TotalsRecord totals(table, table->GetIndex(kTotalsKeyIndex), nullptr);
  for (bool positioned = totals.Goto(NC_FIRST, 1); positioned && totals.m_period < period;
       positioned = totals.Goto(NC_NEXT, 1)) {
    if (HasSums(totals)) {
      job.ui.MessageBox(kRemovedOperations, MessageButtons::MB_OK);
      job.wrap.ByTotals = true;
      break;
    }
  }
  return true;
}
