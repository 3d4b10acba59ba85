/*
 * Prepares new operations for the journal: AssignOperationNumber fills the blank defaults and
 * finds a number, then AddStampedOperation stamps and stores the record. Numbers run separately
 * for each date and series; the last one given is kept in a cache shared by the whole program, so
 * a series of additions need not search the journal each time.
 */
#include "rollup/operation_numbering.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "engine/rec_addr.h"
#include "model/base_globals.h"
#include "model/operation_record.h"
#include "model/sys_records.h"
#include "model/table_numbers.h"
#include "rollup/text_lists.h"
#include "runtime/text_format.h"

namespace {

constexpr const char* kNoJournal = "  ";
constexpr const char* kDefaultJournal = "0 ";
constexpr char kDefaultSeries = '5';

// Exactly two characters, cut or padded with spaces, so codes can be compared directly: "0"
// becomes "0 " and an empty text becomes two spaces.
std::string JournalCode(const std::string& journal) {
  std::string code = journal.substr(0, 2);
  code.resize(2, ' ');
  return code;
}

void FillDefaults(OperationRecord& operation) {
  if (JournalCode(operation.m_journal) == kNoJournal) {
    operation.m_journal = g_pSysRec1 ? JournalCode(g_pSysRec1->m_defaultJournal) : kNoJournal;
    if (operation.m_journal == kNoJournal) {
      operation.m_journal = kDefaultJournal;
    }
  }
  // The journal code must be settled before this, because the status may contain it.
  ComputeOperationStatus(operation);
  if (operation.m_series == ' ') {
    operation.m_series = g_pSysRec1 ? g_pSysRec1->m_defaultSeries : ' ';
    if (operation.m_series == ' ') {
      operation.m_series = kDefaultSeries;
    }
  }
}

// True unless another operation has the same date, series, number and line.
bool NumberIsFree(OperationRecord& operation) {
  CTable* table = theDictionary.GetTable(kOperationsTable);
  OperationRecord other(table, nullptr, nullptr);
  OperationKey key(table->GetIndex(kOperationKeyIndex));
  key.m_date = operation.m_date;
  key.m_series = operation.m_series;
  key.m_lNumber = operation.m_lNumber;
  key.m_lLine = operation.m_lLine;
  // The search may find the operation itself when it is already stored; comparing the record
  // addresses keeps it from clashing with itself.
  return !other.Goto(&key, CC_EQUAL, 1) || CRecAddr(&other) == CRecAddr(&operation);
}

// The number after the last operation of the operation's date and series.
int32_t NextNumber(const OperationRecord& operation) {
  CTable* table = theDictionary.GetTable(kOperationsTable);
  OperationRecord last(table, table->GetIndex(kOperationKeyIndex), nullptr);
  OperationKey key(table->GetIndex(kOperationKeyIndex));
  // Only date and series take part in the comparison. The search looks for the first record past
  // the series, '6' for series '5', and steps back one; when nothing lies beyond, the last record
  // of the table is taken.
  key.SetKeyLength(2, 0);
  key.m_date = operation.m_date;
  key.m_series = static_cast<char>(operation.m_series + 1);
  const bool found =
      last.Goto(&key, CC_GREATER_EQUAL, 1) ? last.Goto(NC_PREV, 1) : last.Goto(NC_LAST, 1);
  // The step back can land on another date or series. Then this one is still empty and starts at
  // 1.
  if (found && last.m_date == operation.m_date && last.m_series == operation.m_series) {
    return last.m_lNumber + 1;
  }
  return 1;
}

}  // namespace

OperationNumberCache& TheOperationNumberCache() {
  static OperationNumberCache cache;
  return cache;
}

bool AssignOperationNumber(OperationRecord& operation, bool fast) {
  FillDefaults(operation);
  if (operation.m_lNumber != 0) {
    return NumberIsFree(operation);
  }
  OperationNumberCache& cache = TheOperationNumberCache();
  // The cache does not look at the journal, so the fast way suits a run in which nobody else adds
  // operations to this date and series.
  if (fast && cache.series == operation.m_series && cache.date == operation.m_date) {
    operation.m_lNumber = ++cache.number;
    return true;
  }
  operation.m_lNumber = NextNumber(operation);
  cache = {operation.m_series, operation.m_lNumber, operation.m_date};
  return true;
}

void ComputeOperationStatus(OperationRecord& operation) {
  if (operation.m_nMark != 0 && operation.m_kind != 'D') {
    operation.m_status = "H~~";
    return;
  }
  const SysRecord0* system = g_pSysRec0;
  // Without a system record the operation counts as outside the interval and the mode is 0, so the
  // list below is read only when the record exists.
  const bool visible = system && system->m_journalFrom <= operation.m_date &&
                       operation.m_date <= system->m_journalTo;
  std::string status(1, visible ? 'O' : 'C');
  const int mode = system ? system->m_nJournalFilterMode : 0;
  const std::string journal = JournalCode(operation.m_journal);
  if (mode == 0) {
    status += "~~";
  } else if (mode == 1) {
    status += journal;
  } else {
    const std::string list = system->m_journalFilterList;
    status += ListHolds(list, TrimText(journal)) ? journal : std::string("~~");
  }
  operation.m_status = status;
}

void AddStampedOperation(OperationRecord& operation) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%12lu", static_cast<unsigned long>(std::time(nullptr)));
  SetFixedText(operation.m_stamp, stamp);
  operation.New();
}
