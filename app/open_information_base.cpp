#include "app/open_information_base.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "app/dd_exception.h"
#include "app/table_damage_text.h"
#include "app/ui_text.h"
#include "engine/record_checks.h"
#include "model/base_globals.h"
#include "model/sys_records.h"
#include "model/table_numbers.h"
#include "runtime/code_page.h"
#include "runtime/file_replacement.h"
#include "runtime/string_table.h"
#include "xbase/dbf_file.h"
#include "xbase/file_names.h"

namespace {

// The wait cursor from the start of the opening to each way out of it.
class WaitCursor {
 public:
  explicit WaitCursor(JobUi& ui) : ui_(ui) { ui_.BeginWaitCursor(); }
  ~WaitCursor() { Restore(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

  void Restore() {
    if (!shown_)
      return;
    shown_ = false;
    ui_.EndWaitCursor();
  }

 private:
  JobUi& ui_;
  bool shown_ = true;
};

// The period code of the quarter of `date`: year and quarter, "%04d%d".
std::string PeriodCode(CDate date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%d", date.GetYear(), date.GetQuarter());
  return text;
}

bool Exclusive() {
  return g_shareMode == SMC_EXCLUSIVE;
}

void ShowStop(JobUi& ui, const std::string& text) {
  ui.MessageBox(text, MessageButtons::MB_OK, MessageIcon::MI_STOP);
}

// A message about one table: the string-table text, a line break and the
// table's name.
void ShowTableMessage(JobUi& ui, unsigned id, CTable& table) {
  ShowStop(ui, UiText(id) + "\n" + AnsiToUtf8(table.GetName()));
}

// What the opening does after a table has failed to open safely.
enum class OpenFailure {
  kStop,      // a message has been shown: the opening fails
  kRepair,    // reopen with a rebuild
  kPassOver,  // a code the opening does not know: the table stays closed
  kRecreate,  // a work table of another layout: made anew, empty
};

// The roll-up's own tables, which every run empties: one left by an older
// version with narrower columns is made anew rather than refused.
bool IsWorkTable(const CTable& table) {
  return &table == theDictionary.GetTable(kEntryWorkTable) ||
         &table == theDictionary.GetTable(kBalanceTable);
}

// The directory part of `path`, with its final "/".
std::string ParentDirectory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

bool IsSystemTable(const CTable& table) {
  return &table == theDictionary.GetTable(kSysRecord0Table) ||
         &table == theDictionary.GetTable(kSysRecord1Table);
}

// Removes the data file and the index of a table, in any case of their names.
void RemoveTableFiles(CTable& table) {
  for (const char* extension : {".dbf", ".cdx"}) {
    const std::string path = xbase::ResolvePathIgnoringCase(table.GetDataFilePath() + extension);
    ::unlink(path.c_str());
  }
}

// The table of opening errors: the action for `code` in the current share
// mode, with the message it shows (0 for none).
OpenFailure ClassifyOpenFailure(int16_t code, const CTable& table, unsigned* message) {
  *message = 0;
  switch (code) {
    case TE_ACCESS_DENIED:
      *message = IDS_TABLE_ACCESS_ERROR;
      return OpenFailure::kStop;
    case TE_COLUMNS_DIFFER:
      if (Exclusive() && IsWorkTable(table))
        return OpenFailure::kRecreate;
      *message = IDS_STRUCTURE_MISMATCH;
      return OpenFailure::kStop;
    case TE_NOT_DATA_FILE:
      if (Exclusive() && IsWorkTable(table))
        return OpenFailure::kRecreate;
      *message = IDS_DATA_FILE_DAMAGED;
      return OpenFailure::kStop;
    case TE_DATA_FILE:
      if (Exclusive())
        return OpenFailure::kRepair;
      *message = IDS_DATA_FILE_MISSING;
      return OpenFailure::kStop;
    case TE_TAG_MISSING:
    case TE_INDEX_FILE:
      if (Exclusive())
        return OpenFailure::kRepair;
      *message = IDS_INDEX_OPEN_ERROR;
      return OpenFailure::kStop;
    default:
      return OpenFailure::kPassOver;
  }
}

// Every repair the opening makes is shown as it happens, and goes into the
// run log.
void ReportRepair(JobUi& ui, const std::string& what, const CTable& table) {
  ui.ShowRepair(what + AnsiToUtf8(table.GetName()));
}

constexpr const char* kCreatingTable = "Создание отсутствующей таблицы ";
constexpr const char* kRebuildingIndex = "Перестроение индекса таблицы ";
constexpr const char* kEmptyingWorkTable = "Очистка рабочей таблицы ";
constexpr const char* kCannotRebuildIndex = "Нет возможности перестроить индекс таблицы ";

// A repair of `table` that failed without the engine's error: memory that
// ran out leaves as std::bad_alloc, for the memory message (the table
// would otherwise be given up without a word of why). False.
bool FailedRepair(const CTable& table) {
  if (table.m_nLastError == TE_NO_MEMORY)
    throw std::bad_alloc();
  return false;
}

// A work table is the program's own and is emptied by every run, so one
// that is damaged (a header that lags its records or that is no header, as
// a run cut off or a full disk leaves it, values that are no values) or
// that has the columns of an older version is started afresh: its files
// are removed and the table is created empty. Shown and logged as a repair.
bool StartWorkTableAfresh(JobUi& ui, CTable& table) {
  ReportRepair(ui, kEmptyingWorkTable, table);
  table.CloseAccess(SC_FORCE);
  RemoveTableFiles(table);
  return table.OpenAccess(static_cast<ShareModeCtl>(g_shareMode), SC_FORCE) || FailedRepair(table);
}

// Why the index of `table` could not be written, as the directory and the
// file tell when a file of the same size is tried there: no room, no right
// to write, or the records themselves.
std::string RebuildFailureReason(CTable& table, int16_t code) {
  if (code == TE_DUPLICATE_KEY)
    return "в таблице есть записи с одинаковым ключом уникального индекса";
  const std::string data =
      xbase::ResolvePathIgnoringCase(xbase::WithDefaultExtension(table.GetDataFilePath(), "dbf"));
  const std::string index =
      xbase::ResolvePathIgnoringCase(xbase::SiblingWithExtension(data, "cdx"));
  struct stat info {};
  const size_t size = ::stat(index.c_str(), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
  FileReplacement probe;
  int error = probe.Begin(index) ? 0 : errno;
  if (error == 0) {
    const off_t room = static_cast<off_t>(std::max<size_t>(size, 1 << 16));
    error = ::posix_fallocate(probe.fd(), 0, room);
  }
  probe.Close();
  if (error == ENOSPC || error == EDQUOT)
    return "на диске нет места";
  if (error == EACCES || error == EPERM || error == EROFS)
    return "нет права записи в каталог " + ParentDirectory(index);
  if (::access(index.c_str(), F_OK) == 0 && ::access(index.c_str(), W_OK) != 0)
    return "нет права записи в " + index;
  return "ошибка записи файла " + index + " (код " + std::to_string(code) + ")";
}

// Runs one rebuild of the index of `table` (`rebuild` true when it went
// well). A rebuild that fails says why, after the engine's own text when it
// raised its error; the table stays closed. Memory that ran out leaves as
// std::bad_alloc.
template <typename RebuildStep>
bool RebuildIndex(JobUi& ui, CTable& table, RebuildStep rebuild) {
  int16_t code = 0;
  std::string engineText;
  try {
    if (rebuild())
      return true;
    code = table.m_nLastError;
  } catch (const CDDException& exception) {
    if (exception.m_pObject != &table)
      throw;
    code = exception.m_nCode;
    engineText = FormatDDError(exception) + "\n";
  }
  if (code == TE_NO_MEMORY)
    throw std::bad_alloc();
  ShowStop(ui, engineText + kCannotRebuildIndex + AnsiToUtf8(table.GetName()) + ": " +
                   RebuildFailureReason(table, code) + "!");
  return false;
}

// One entry of the table list.
struct ListEntry {
  CTable* table = nullptr;
  bool repaired = false;  // opened in repair mode by this opening
};

using TableList = ListEntry[kInfoBaseTableCount];

// Opens every table of the list in order. False when the opening
// has failed (the loop stops at the first such table).
bool OpenTables(JobUi& ui, TableList& list) {
  const auto mode = static_cast<ShareModeCtl>(g_shareMode);
  for (int i = 0; i < kInfoBaseTableCount; ++i) {
    ListEntry& entry = list[i];
    entry.repaired = false;
    entry.table = theDictionary.GetTable(kInfoBaseOpenOrder[i]);
    if (entry.table == nullptr) {
      ShowStop(ui, UiText(IDS_DICTIONARY_ERROR));
      return false;
    }
    if (entry.table->OpenAccess(mode, SC_SAFE))
      continue;
    const int16_t code = entry.table->m_nLastError;
    if (code == TE_UNCOUNTED_RECORDS) {
      if (Exclusive() && IsWorkTable(*entry.table)) {
        if (!StartWorkTableAfresh(ui, *entry.table))
          return false;
        entry.repaired = true;
        continue;
      }
      ShowStop(ui, TableDamageText(*entry.table, code));
      return false;
    }
    unsigned message = 0;
    switch (ClassifyOpenFailure(code, *entry.table, &message)) {
      case OpenFailure::kStop:
        if (const std::string damage = TableDamageText(*entry.table, code); !damage.empty())
          ShowStop(ui, damage);
        else
          ShowTableMessage(ui, message, *entry.table);
        return false;
      case OpenFailure::kRepair:
        if (code == TE_DATA_FILE) {
          // A data file that cannot be created ends the opening with the
          // engine's error.
          ReportRepair(ui, kCreatingTable, *entry.table);
          if (!entry.table->OpenAccess(mode, SC_FORCE))
            return FailedRepair(*entry.table);
        } else {
          ReportRepair(ui, kRebuildingIndex, *entry.table);
          if (!RebuildIndex(ui, *entry.table,
                            [&] { return entry.table->OpenAccess(mode, SC_FORCE); }))
            return false;
        }
        entry.repaired = true;
        break;
      case OpenFailure::kRecreate:
        if (!StartWorkTableAfresh(ui, *entry.table))
          return false;
        entry.repaired = true;
        break;
      case OpenFailure::kPassOver:
        break;
    }
    // Repairs can take long: keep the window drawn.
    ui.Repaint();
  }
  return true;
}

constexpr const char* kLinkedFile = "Нельзя изменять файл с несколькими жесткими ссылками: ";

// The system tables are written in place at every opening (the run
// counter): one whose file has another name besides (a hard link) would
// change that other file too, so the opening refuses it, naming the file.
// Every other file the program writes in a base it writes as a new file
// renamed over the old one. False after the message.
bool CheckSystemTableLinks(JobUi& ui) {
  for (int number : {kSysRecord0Table, kSysRecord1Table}) {
    CTable* table = theDictionary.GetTable(number);
    if (table == nullptr || !table->IsOpen())
      continue;
    const std::string path = table->m_pOpenState->data->path();
    if (FileLinkCount(path) > 1) {
      ShowStop(ui, kLinkedFile + path);
      return false;
    }
  }
  return true;
}

constexpr const char* kLinkInBase = "В каталоге нельзя использовать символическую ссылку: ";

bool IsSymbolicLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The files an opening may write, which must be files of the base itself:
// the system tables and the work tables with their indexes, and the index
// of every other table (rebuilt when it is damaged). A write would go
// through a symbolic link to the file it names, elsewhere; a link is
// refused, naming it, before anything is opened. False after the message.
bool CheckNoLinkWhereWritten(JobUi& ui) {
  for (int i = 0; i < kInfoBaseTableCount; ++i) {
    CTable* table = theDictionary.GetTable(kInfoBaseOpenOrder[i]);
    if (table == nullptr)
      continue;
    const std::string data = xbase::ResolvePathIgnoringCase(
        xbase::WithDefaultExtension(table->GetDataFilePath(), "dbf"));
    std::vector<std::string> written;
    if (IsSystemTable(*table) || IsWorkTable(*table))
      written.push_back(data);
    if (table->m_nIndexes > 0)
      written.push_back(xbase::ResolvePathIgnoringCase(xbase::SiblingWithExtension(data, "cdx")));
    for (const std::string& path : written) {
      if (IsSymbolicLink(path)) {
        ShowStop(ui, kLinkInBase + path);
        return false;
      }
    }
  }
  return true;
}

// An operation without a date lies neither before nor after a roll-up date:
// a blank one is damage of the journal, like a date that is no date. Asked
// of the check of every record as the base is opened (`required`), and no
// longer after it.
void RequireOperationDates(bool required) {
  CTable* journal = theDictionary.GetTable(kOperationsTable);
  if (journal != nullptr && journal->IsOpen())
    RequireDate(*journal, kOperationDateField, required);
}

// The small tables whose keys the job looks things up by: the chart of
// accounts, the subconto objects, the journals and the system tables. A key
// that differs from its record there (order and counts intact) would make
// an account or an object vanish from a look-up, so every key is checked.
bool IsSmallLookUpTable(const CTable& table) {
  for (int number :
       {kSysRecord0Table, kSysRecord1Table, kAccountsTable, kSubcontoTable, kJournalsTable}) {
    if (&table == theDictionary.GetTable(number))
      return true;
  }
  return false;
}

// Whether the table's tags are rebuilt from its records: a tag that does
// not list as many records as its filter passes, and in a small look-up
// table also a tag that cannot be walked. A tag of another table that
// cannot be walked is left as it is: whatever reads it meets the damaged
// page and ends the job with the engine's error.
bool TagsNeedRebuild(const CTable& table, const TableRecordsCheck& check) {
  return check.keyCountsDiffer || (check.tagUnreadable && IsSmallLookUpTable(table));
}

// A small look-up table's tag with a key that differs from its record (a
// damaged key, an index of other data) is not the table's index: the job
// stops naming the record, as it does where a read meets such an entry.
// False after the message.
bool CheckSmallTableKeys(JobUi& ui, CTable& table) {
  if (!IsSmallLookUpTable(table) || table.m_nIndexes == 0)
    return true;
  int32_t recNo = 0;
  if (CheckTagKeys(table, &recNo) != TagKeysCheck::kDiffer)
    return true;
  table.m_damage = CTableDamage{};
  table.m_damage.recNo = recNo;
  ShowStop(ui, TableDamageText(table, TE_KEY_MISMATCH));
  return false;
}

// Before anything reads the base: every live record's values fit their
// columns, and every tag lists as many records as its filter passes; a tag
// that does not is rebuilt from the records (exclusive use only). False
// after a message when a value is damaged.
bool CheckTables(JobUi& ui, TableList& list) {
  // The tables are read side by side; what is found is acted on table by
  // table in the list's order, as if each were read in turn.
  std::vector<CTable*> tables;
  for (const ListEntry& entry : list) {
    tables.push_back(entry.table != nullptr && entry.table->IsOpen() ? entry.table : nullptr);
  }
  const std::vector<TableRecordsCheck> checks = CheckTablesRecords(tables);
  for (size_t i = 0; i < tables.size(); ++i) {
    ListEntry& entry = list[i];
    if (tables[i] == nullptr)
      continue;
    const TableRecordsCheck& check = checks[i];
    if (IsWorkTable(*entry.table) && (check.badValue || check.readFailed)) {
      if (!StartWorkTableAfresh(ui, *entry.table))
        return false;
      entry.repaired = true;
      continue;
    }
    if (check.badValue) {
      ShowStop(ui, TableDamageText(*entry.table, TE_BAD_VALUE));
      return false;
    }
    if (entry.table->m_nIndexes > 0 && TagsNeedRebuild(*entry.table, check)) {
      ReportRepair(ui, kRebuildingIndex, *entry.table);
      if (!RebuildIndex(ui, *entry.table, [&] { return entry.table->ReIndex(); }))
        return false;
      entry.repaired = true;
    } else if (!CheckSmallTableKeys(ui, *entry.table)) {
      return false;
    }
  }
  return true;
}

// A system table that holds records, none of them live, is damaged: a
// record made afresh would replace the base's settings.
bool HoldsOnlyDeletedRecords(CTable& table) {
  const CTableOpenState* state = table.m_pOpenState.get();
  return state != nullptr && state->data && state->data->is_open() &&
         state->data->record_count() > 0;
}

// After a fatal engine error the dictionary is closed: the system-record
// objects go first, while their tables still exist. Without them the
// opening writes nothing back, and the closing lowers no counter.
void DropSystemRecords() {
  delete g_pSysRec0;
  delete g_pSysRec1;
  g_pSysRec0 = nullptr;
  g_pSysRec1 = nullptr;
}

// The two system-record objects, with a record each. False when
// table 0 has no record and may not get one here (shared use).
bool MakeSystemRecords(JobUi& ui, CFreezer& freezer) {
  g_pSysRec0 = new SysRecord0(theDictionary.GetTable(kSysRecord0Table));
  g_pSysRec1 = new SysRecord1(theDictionary.GetTable(kSysRecord1Table));

  bool ok = true;
  g_pSysRec0->m_pFreezer = &freezer;
  if (!g_pSysRec0->Goto(NC_FIRST, 1)) {
    if (HoldsOnlyDeletedRecords(*g_pSysRec0->GetTable())) {
      ShowTableMessage(ui, IDS_DATA_FILE_DAMAGED, *g_pSysRec0->GetTable());
      DropSystemRecords();
      return false;
    }
    if (Exclusive()) {
      InitSysRecord0();
      ok = g_pSysRec0->New();
      if (!ok)
        ShowTableMessage(ui, IDS_TABLE_ACCESS_ERROR, *g_pSysRec0->GetTable());
    } else {
      ShowStop(ui, UiText(IDS_CONFIG_FILES_ERROR));
      ok = false;
    }
  }
  g_pSysRec0->m_pFreezer = nullptr;

  if (ok && !g_pSysRec1->Goto(NC_FIRST, 1)) {
    if (HoldsOnlyDeletedRecords(*g_pSysRec1->GetTable())) {
      ShowTableMessage(ui, IDS_DATA_FILE_DAMAGED, *g_pSysRec1->GetTable());
      DropSystemRecords();
      return false;
    }
    InitSysRecord1();
    if (!g_pSysRec1->New()) {
      if (ok)
        ShowTableMessage(ui, IDS_TABLE_ACCESS_ERROR, *g_pSysRec1->GetTable());
      ok = false;
    }
  }
  return ok;
}

// Re-indexes every indexed table of the list that this opening has not
// just rebuilt.
void ReIndexTables(const TableList& list) {
  for (const ListEntry& entry : list) {
    if (entry.table != nullptr && entry.table->m_nIndexes > 0 && !entry.repaired)
      entry.table->ReIndex();
  }
}

// The run counter. A counter left above zero means that an earlier
// run was cut off while the base was open. False when the opening fails
// (shared use cannot re-index).
bool CheckRunCounter(JobUi& ui, const TableList& list) {
  SysRecord0& record = *g_pSysRec0;
  bool ok = true;
  if (record.m_nRunCounter != 0) {
    if (Exclusive()) {
      if (ui.MessageBox(UiText(IDS_ABNORMAL_END), MessageButtons::MB_YESNO,
                        MessageIcon::MI_EXCLAMATION) == MessageAnswer::MA_YES) {
        ReIndexTables(list);
      }
      record.m_nRunCounter = 0;
      record.m_lSession = 0;
    } else {
      ShowStop(ui, UiText(IDS_ABNORMAL_END_SHARED));
      ok = false;
    }
  } else {
    record.m_lSession = 0;
  }
  ++record.m_nRunCounter;
  return ok;
}

// The system record written back under the freezer. A write that
// fails after an opening that went well so far is shown (after a failure
// the user has had the message of that failure).
bool WriteSystemRecord(JobUi& ui, CFreezer& freezer, bool okSoFar) {
  g_pSysRec0->m_pFreezer = &freezer;
  const bool written = g_pSysRec0->Update();
  g_pSysRec0->m_pFreezer = nullptr;
  if (!written && okSoFar)
    ShowTableMessage(ui, IDS_TABLE_ACCESS_ERROR, *g_pSysRec0->GetTable());
  return written;
}

// Everything after the dictionary: the tables, then under the freezer over
// table 0 the system records and the run counter. False when the opening
// has failed.
bool OpenUnderFreezer(JobUi& ui, bool checkRecords) {
  TableList list;
  bool ok = CheckNoLinkWhereWritten(ui) && OpenTables(ui, list) && CheckSystemTableLinks(ui);
  if (ok && Exclusive() && checkRecords) {
    RequireOperationDates(true);
    ok = CheckTables(ui, list);
    RequireOperationDates(false);
  }

  // The system record cannot be frozen, read or written while its table is
  // closed (the opening stopped before it): the message shown is the one.
  CTable* system = theDictionary.GetTable(kSysRecord0Table);
  if (!ok && (system == nullptr || !system->IsOpen())) {
    g_pSysRec0 = nullptr;
    g_pSysRec1 = nullptr;
    return false;
  }
  CFreezer freezer(&theDictionary);
  freezer.AddTable(kSysRecord0Table);
  freezer.Freeze();

  if (ok) {
    ok = MakeSystemRecords(ui, freezer);
  } else {
    g_pSysRec0 = nullptr;
    g_pSysRec1 = nullptr;
  }
  if (ok)
    ok = CheckRunCounter(ui, list);
  if (g_pSysRec0 != nullptr) {
    // Written also after a failure of the counter check, as every opening
    // raises the counter that the closing lowers.
    if (!WriteSystemRecord(ui, freezer, ok))
      ok = false;
  } else {
    ok = false;
  }
  freezer.Unfreeze();
  return ok;
}

}  // namespace

bool OpenInformationBase(JobUi& ui, bool checkRecords) {
  theDictionary.m_pfnErrorHandler = ThrowDDException;
  try {
    if (!theDictionary.Open(kDictionaryFileName)) {
      theDictionary.m_pfnErrorHandler = nullptr;
      return false;
    }
  } catch (const CDDException&) {
    ShowStop(ui, UiText(IDS_DICTIONARY_ERROR));
    theDictionary.m_pfnErrorHandler = nullptr;
    return false;
  }

  WaitCursor cursor(ui);
  bool ok = false;
  try {
    ok = OpenUnderFreezer(ui, checkRecords);
  } catch (const CDDException& exception) {
    const std::string damage = TableDamageText(exception.m_pObject, exception.m_nCode);
    const std::string text = damage.empty() ? FormatDDError(exception) : damage;
    cursor.Restore();
    ShowStop(ui, text);
    ok = false;
    DropSystemRecords();
    theDictionary.Close();
    theDictionary.m_pfnErrorHandler = nullptr;
  }
  return ok;
}

void InitSysRecord0(CDate today) {
  if (g_pSysRec0 == nullptr)
    return;
  SysRecord0& record = *g_pSysRec0;
  record.m_nBaseVersion = 0;
  record.m_nBaseMode = 1;
  record.m_nTotalsState = 0;
  record.m_totalsPeriod = PeriodCode(today.EndOfQuarter() + 1);
  record.m_nRunCounter = 0;
  record.m_lSession = 0;
  record.m_closedDate = CDate();
  record.m_lastRollUpDate = CDate();
  record.m_journalFrom = today.BegOfYear();
  record.m_journalTo = today.EndOfYear();
  record.m_nJournalFilterMode = 0;
  record.m_journalFilterList.clear();
}

void InitSysRecord1(CDate today) {
  if (g_pSysRec1 == nullptr)
    return;
  SysRecord1& record = *g_pSysRec1;
  record.m_nSettingsVersion = 3;
  record.m_defaultJournal = "0 ";
  record.m_nAmountDecimals = 2;
  record.m_nQuantityDecimals = 2;
  for (int i = 0; i < SysRecord1::kFlagCount; ++i)
    record.m_flags[i] = i == 0 || i == 3 || i == 4 || i == 9;
  record.m_nWorkMode = 0;
  record.m_currentPeriod = PeriodCode(today);
  record.m_nOption = 0;
  record.m_defaultSeries = '5';
}

bool WrapBaseOpener::OpenInformationBase() {
  return ::OpenInformationBase(ui_);
}

bool WrapBaseOpener::OpenBuiltBase() {
  return ::OpenInformationBase(ui_, /*checkRecords=*/false);
}
