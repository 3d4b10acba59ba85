/*
 * Brings the new base's operations, constants and documents tables and its system record to their
 * state after the roll-up. There are two ways to treat the tables: one deletes what lies before
 * the roll-up and packs, the other empties the constants table and refills it from the old file.
 * The deleting way depends on the job's carried journal: when that is ready, the operations table
 * is already reduced and just the documents of the dropped operations are removed. Both report
 * progress through the job's user interface.
 */
#include "rollup/new_base.h"

#include "model/base_globals.h"
#include "model/constant_record.h"
#include "model/sys_records.h"
#include "model/table_numbers.h"
#include "rollup/delete_operations.h"
#include "rollup/empty_table.h"
#include "rollup/old_constants_file.h"
#include "rollup/pass_freezer.h"
#include "rollup/progress_text.h"

namespace {

constexpr std::string_view kPackingOperations = "Сжатие таблицы операций";
constexpr std::string_view kPackingConstants = "Сжатие таблицы констант";
constexpr std::string_view kPackingDocuments = "Сжатие таблицы документов";
constexpr const char* kOldConstantsFile = "zebcons.dbf";

bool IsDocumentConstant(const OldConstant& constant) {
  // The test for an empty name comes before name[0] is read; a type "Q" constant without a name
  // counts as an ordinary one and is carried over.
  return constant.type == 'Q' && !constant.name.empty() &&
         (constant.name[0] == 'Q' || constant.name[0] == 'E');
}

void Pack(RollUpJob& job, std::string_view text, int table) {
  job.ui.ShowProgress(text);
  theDictionary.GetTable(table)->Pack();
}

// A table that came over filtered holds no deleted record: its step is
// shown, there is nothing to pack.
void PackUnlessFiltered(RollUpJob& job, std::string_view text, int table, bool whole) {
  if (whole) {
    Pack(job, text, table);
  } else {
    job.ui.ShowProgress(text);
  }
}

}  // namespace

void DeleteOldOperationsAndPack(RollUpJob& job) {
  const CarriedJournal& journal = job.journal;
  if (!journal.ready()) {
    DeleteOperationsBefore(job.ui, /*withDocuments=*/true, std::string(), CDate(),
                           job.values.balanceDate);
    Pack(job, kPackingOperations, kOperationsTable);
    Pack(job, kPackingConstants, kConstantsTable);
    Pack(job, kPackingDocuments, kDocumentsTable);
    return;
  }
  // The journal came over filtered: it holds only the operations that stay,
  // with no record marked deleted, and its indexes were built over them;
  // what is left to delete is the documents of those that went, from the
  // constants and documents tables that came over whole.
  const DocumentTables whole{!journal.carried(CarriedTable::kConstants),
                             !journal.carried(CarriedTable::kDocuments)};
  DeleteDocumentsOfOperations(job.ui, journal.DocumentCodes(), journal.dropped(), whole);
  job.ui.ShowProgress(kPackingOperations);
  PackUnlessFiltered(job, kPackingConstants, kConstantsTable, whole.constants);
  PackUnlessFiltered(job, kPackingDocuments, kDocumentsTable, whole.documents);
}

bool RebuildConstants(const std::string& fromDir, RollUpJob& job) {
  const std::string path = fromDir + kOldConstantsFile;
  OldConstantsFile old;
  if (!old.Open(path)) {
    job.ui.MessageBox("Ошибка открытия файла " + path + "\n" + old.ErrorText(),
                      MessageButtons::MB_OK, MessageIcon::MI_STOP);
    return false;
  }
  CTable* table = theDictionary.GetTable(kConstantsTable);
  // Emptied only once the old file has opened, so a failed open leaves the table's records as they
  // were.
  EmptyTable(*table);
  PassFreezer freezer(theDictionary, {kConstantsTable});
  ConstantRecord constant(table, nullptr, freezer.get());
  const std::string prefix = path + ": ";
  int32_t counter = 0;
  OldConstant stored;
  while (old.Next(stored)) {
    ++counter;
    ShowCounterEvery(job.ui, prefix, counter);
    // One record object serves the whole loop. Leaving any position first gives a blank record, so
    // New() adds a fresh constant with nothing left over from the previous one.
    constant.Goto(NC_NONE, 1);
    constant.m_type = stored.type;
    constant.m_number = stored.number;
    constant.m_name = stored.name;
    constant.m_value = stored.value;
    // Skipped constants have already been counted, so the progress figure is the number of records
    // read from the old file, not the number added.
    if (!IsDocumentConstant(stored)) {
      constant.New();
      freezer.RefreezeEvery(counter);
    }
  }
  ShowFinalCounter(job.ui, prefix, counter);
  old.Close();
  return true;
}

void UpdateSystemRecord(RollUpJob& job) {
  SysRecord0& system = *g_pSysRec0;
  const CDate balanceDate = job.values.balanceDate;
  system.m_totalsPeriod = balanceDate.Format(CDate::DF_PERIOD);
  system.m_nTotalsState = 0;
  if (!job.repeatRollUp) {
    system.m_closedDate = CDate();
    system.m_lastRollUpDate = CDate();
    if (!job.wrap.LaterOperations) {
      // For a roll-up date of 01.04.1999 the balance date is 31.03.1999, so the journal shows
      // 01.03.1999 to 30.06.1999: the opening entries' month and the first quarter of new work.
      system.m_journalFrom = balanceDate.BegOfMonth();
      system.m_journalTo = job.values.rollUpDate.EndOfQuarter();
      system.m_nJournalFilterMode = 0;
      system.m_journalFilterList.clear();
    }
  }
  system.Update();
}
