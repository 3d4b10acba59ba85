#include "rollup/analyse_operations.h"

#include <string>

#include "engine/table.h"
#include "model/base_globals.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "model/totals_record.h"
#include "rollup/pass_freezer.h"
#include "rollup/progress_text.h"
#include "xbase/dbf_file.h"

namespace {

constexpr std::string_view kAnalysing = "Анализ операций: ";
constexpr std::string_view kRemovedOperations = "Существуют удаленные операции!";

// The earliest date of an operation that a document did not make (empty
// when there is none); sets the later-operations flag on the way.
CDate ScanJournal(RollUpJob& job) {
  PassFreezer freezer(theDictionary, {kOperationsTable});
  CTable* table = theDictionary.GetTable(kOperationsTable);
  OperationRecord operation(table, nullptr, freezer.get());
  operation.LoadOnly(OperationFields::kDateAndDocument);
  job.journal.Begin(table->m_pOpenState->data->record_count());
  CDate earliest;
  const int64_t total = operation.GetRecordCount();
  int32_t counter = 0;
  for (bool positioned = operation.Goto(NC_FIRST, 1); positioned;
       positioned = operation.Goto(NC_NEXT, 1)) {
    ++counter;
    ShowCounterEvery(job.ui, kAnalysing, counter, total);
    if (operation.m_date >= job.wrap.RollUpDate) {
      job.wrap.LaterOperations = true;
    }
    if (operation.m_kind != 'D' && (earliest.IsEmpty() || operation.m_date < earliest)) {
      earliest = operation.m_date;
    }
    job.journal.Note(operation, job.wrap.RollUpDate);
    freezer.RefreezeEvery(counter);
  }
  job.journal.End();
  return earliest;
}

bool HasSums(const TotalsRecord& totals) {
  return totals.m_sums[0] != 0 || totals.m_sums[1] != 0 || totals.m_sums[2] != 0;
}

}  // namespace

bool AnalyseOperations(RollUpJob& job) {
  const CDate earliest = ScanJournal(job);
  const std::string period = earliest.Format(CDate::DF_PERIOD);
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
