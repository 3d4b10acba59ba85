/*
 * Fills the tables of an information base with the records that GenerateSampleBase makes.
 * WriteSampleBase opens the dictionary, stops at a directory that already holds a table unless
 * forced, and empties the tables with key upkeep off. A BaseWriter then serves as the sink: each
 * call copies one sample record into a table record and adds it with New, all under one freezer.
 * The indexes are built only after that, before the tables are closed. Engine failures travel as
 * EngineFailure exceptions and end in WriteSampleBase as an error text and a false result.
 */
#include "tools/sample_base_writer.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "engine/tabula.h"
#include "model/account_record.h"
#include "model/constant_record.h"
#include "model/document_record.h"
#include "model/operation_record.h"
#include "model/subconto_record.h"
#include "model/sys_records.h"
#include "model/table_numbers.h"
#include "model/totals_record.h"
#include "tools/sample_carried_records.h"

namespace {

constexpr const char* kDictionaryFile = "zebwrap.dd";

// An engine failure while writing; the handler below raises it.
class EngineFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The phrase in `what` runs straight on into the table's name, so callers end it with a
// preposition or verb form: "adding totals to", a table named T and code 5 give "adding totals to
// T: engine code 5".
std::string Describe(const char* what, const char* name, int code) {
  return std::string(what) + " " + name + ": engine code " + std::to_string(code);
}

// Installed as the dictionary's error handler, so a failure the engine reports there leaves the
// engine call as an exception. The object may be null, in which case the message shows "?" for its
// name.
void ThrowEngineFailure(CDatabaseStaticObj* object, int16_t code) {
  throw EngineFailure(
      Describe("engine failure on", object != nullptr ? object->GetName() : "?", code));
}

// Covers calls that report failure by returning false: the code comes from the record's own
// m_nLastError, the name from its table.
void Check(bool ok, CStoreObj& record, const char* what) {
  if (!ok) {
    throw EngineFailure(Describe(what, record.GetTable()->GetName(), record.m_nLastError));
  }
}

void Check(bool ok, CTable& table, const char* what) {
  if (!ok) {
    throw EngineFailure(Describe(what, table.GetName(), table.m_nLastError));
  }
}

// The cast comes before the division, so the fraction survives: at 100 kopecks to the unit, 12345
// becomes 123.45 and not 123.
long double Money(int64_t kopecks) {
  return static_cast<long double>(kopecks) / kKopecksPerUnit;
}
long double Quantity(int64_t thousandths) {
  return static_cast<long double>(thousandths) / kThousandthsPerUnit;
}

// Puts the generated records into the open tables of a base.
class BaseWriter : public SampleSink {
 public:
  // The records work under `freezer`, which holds every table.
  BaseWriter(CDataDictionary& dictionary, CFreezer* freezer)
      : m_accounts(dictionary.GetTable(kAccountsTable), nullptr, freezer),
        m_constants(dictionary.GetTable(kConstantsTable), nullptr, freezer),
        m_subconto(dictionary.GetTable(kSubcontoTable), nullptr, freezer),
        m_totals(dictionary.GetTable(kTotalsTable), nullptr, freezer),
        m_operations(dictionary.GetTable(kOperationsTable), nullptr, freezer),
        m_documents(dictionary.GetTable(kDocumentsTable), nullptr, freezer),
        m_sys0(dictionary.GetTable(kSysRecord0Table), nullptr, freezer),
        m_sys1(dictionary.GetTable(kSysRecord1Table), nullptr, freezer),
        m_ledger(dictionary.GetTable(kLedgerTable), nullptr, freezer),
        m_templates(dictionary.GetTable(kTemplatesTable), nullptr, freezer),
        m_kinds(dictionary.GetTable(kSubcontoKindsTable), nullptr, freezer),
        m_journals(dictionary.GetTable(kJournalsTable), nullptr, freezer) {}

  // One record object serves every account, so each call sets all its fields again before New adds
  // the row. The other Add methods work the same way.
  void AddAccount(const SampleAccount& a) override {
    SetFixedText(m_accounts.m_account, a.account);
    SetFixedText(m_accounts.m_subaccount, a.subaccount);
    m_accounts.m_text = a.text;
    m_accounts.m_subcontoKind = a.subcontoKind;
    m_accounts.m_quantity = a.quantity;
    m_accounts.m_currency = a.currency;
    m_accounts.m_thirdFlag = a.thirdFlag;
    Check(m_accounts.New(), m_accounts, "adding an account to");
  }

  void AddSubconto(const SampleSubconto& s) override {
    SetFixedText(m_subconto.m_identifier, s.identifier);
    m_subconto.m_text = s.text;
    m_subconto.m_price = Money(s.priceKopecks);
    Check(m_subconto.New(), m_subconto, "adding a subconto to");
  }

  void AddSubcontoKind(const SampleSubcontoKind& k) override {
    m_kinds.m_kind = k.kind;
    m_kinds.m_name = k.name;
    m_kinds.m_nLevels = k.levels;
    Check(m_kinds.New(), m_kinds, "adding a subconto kind to");
  }

  void AddJournal(const SampleJournal& j) override {
    m_journals.m_code = j.code;
    m_journals.m_name = j.name;
    Check(m_journals.New(), m_journals, "adding a journal to");
  }

  void AddTemplate(const SampleTemplate& t) override {
    m_templates.m_code = t.code;
    m_templates.m_name = t.name;
    m_templates.m_debit = t.debit;
    m_templates.m_credit = t.credit;
    Check(m_templates.New(), m_templates, "adding a typical entry to");
  }

  // GenerateSampleBase sends these after all the totals, and only for lines whose debit or credit
  // is not zero.
  void AddLedgerLine(const SampleLedgerLine& l) override {
    m_ledger.m_period = l.period;
    SetFixedText(m_ledger.m_account, l.account);
    SetFixedText(m_ledger.m_subaccount, l.subaccount);
    m_ledger.m_debit = Money(l.debit);
    m_ledger.m_credit = Money(l.credit);
    Check(m_ledger.New(), m_ledger, "adding a ledger line to");
  }

  void AddConstant(const SampleConstant& c) override {
    m_constants.m_type = c.type;
    m_constants.m_number = c.number;
    m_constants.m_name = c.name;
    m_constants.m_value = c.value;
    Check(m_constants.New(), m_constants, "adding a constant to");
  }

  void AddDocument(const SampleDocument& d) override {
    m_documents.m_type = d.type;
    m_documents.m_key = d.key;
    m_documents.m_data = d.data;
    Check(m_documents.New(), m_documents, "adding a document to");
  }

  // The sample entry holds whole numbers in two scales: both amounts are in kopecks and go through
  // Money, the quantity is in thousandths and goes through Quantity. Swapping the converters would
  // still compile but store wrongly scaled values.
  void AddEntry(const SampleEntry& e) override {
    OperationRecord& op = m_operations;
    op.m_date = e.date;
    op.m_series = e.series;
    op.m_lNumber = e.number;
    op.m_lLine = e.line;
    op.m_kind = e.kind;
    SetFixedText(op.m_documentKind, e.documentKind);
    SetFixedText(op.m_documentNumber, e.documentNumber);
    SetFixedText(op.m_secondCode, e.secondCode);
    SetFixedText(op.m_debitAccount, e.debitAccount);
    SetFixedText(op.m_debitSubaccount, e.debitSubaccount);
    SetFixedText(op.m_creditAccount, e.creditAccount);
    SetFixedText(op.m_creditSubaccount, e.creditSubaccount);
    SetFixedText(op.m_debitSubconto, e.debitSubconto);
    SetFixedText(op.m_creditSubconto, e.creditSubconto);
    op.m_amount = Money(e.amount);
    op.m_currencyAmount = Money(e.currencyAmount);
    op.m_quantity = Quantity(e.quantity);
    op.m_text = e.text;
    op.m_currency = e.currency;
    op.m_journal = e.journal;
    op.m_nMark = e.mark;
    op.m_status = e.status;
    SetFixedText(op.m_stamp, e.stamp);
    Check(op.New(), op, "adding an operation to");
  }

  void AddTotals(const SampleTotals& t) override {
    TotalsRecord& r = m_totals;
    r.m_period = t.period;
    r.m_kind = t.kind;
    SetFixedText(r.m_account, t.account);
    SetFixedText(r.m_subaccount, t.subaccount);
    SetFixedText(r.m_subconto, t.subconto);
    r.m_currency = t.currency;
    // The kind of the totals decides the scale of all three sums: thousandths for quantity totals,
    // kopecks for the others.
    const bool quantity = t.kind == kQuantityTotals;
    const int64_t sums[3] = {t.opening, t.debit, t.credit};
    for (int i = 0; i < kTotalsSumCount; ++i) {
      // A sample has only the opening balance, debit and credit; the record's remaining sums are
      // set to zero. The test on i also keeps sums[3] and beyond from being read.
      r.m_sums[i] = i < 3 ? (quantity ? Quantity(sums[i]) : Money(sums[i])) : 0;
    }
    Check(r.New(), r, "adding totals to");
  }

  // Adds one row to each of two tables, the system record first. GenerateSampleBase calls it once,
  // as its last step; if the first row fails, the second is not attempted.
  void SetSystemRecords(const SampleSystemRecords& s) override {
    m_sys0.m_nBaseVersion = s.version;
    m_sys0.m_nBaseMode = s.mode;
    m_sys0.m_nTotalsState = s.totalsState;
    m_sys0.m_totalsPeriod = s.totalsPeriod;
    m_sys0.m_nRunCounter = s.runCounter;
    m_sys0.m_lSession = s.session;
    m_sys0.m_closedDate = s.closedDate;
    m_sys0.m_lastRollUpDate = s.lastRollUpDate;
    m_sys0.m_journalFrom = s.journalFrom;
    m_sys0.m_journalTo = s.journalTo;
    m_sys0.m_nJournalFilterMode = s.journalFilterMode;
    m_sys0.m_journalFilterList = s.journalFilterList;
    Check(m_sys0.New(), m_sys0, "adding the system record to");

    m_sys1.m_nSettingsVersion = s.settingsVersion;
    m_sys1.m_defaultJournal = s.defaultJournal;
    m_sys1.m_nAmountDecimals = s.amountDecimals;
    m_sys1.m_nQuantityDecimals = s.quantityDecimals;
    for (int i = 0; i < SysRecord1::kFlagCount; ++i) {
      m_sys1.m_flags[i] = s.flags[i];
    }
    m_sys1.m_nWorkMode = s.workMode;
    m_sys1.m_currentPeriod = s.currentPeriod;
    m_sys1.m_nOption = s.option;
    m_sys1.m_defaultSeries = s.defaultSeries;
    Check(m_sys1.New(), m_sys1, "adding the settings record to");
  }

 private:
  // The constructor ties each of these records to its table and to the shared freezer, so the
  // freezer has to outlive the writer. WriteSampleBase declares it first for that reason.
  AccountRecord m_accounts;
  ConstantRecord m_constants;
  SubcontoRecord m_subconto;
  TotalsRecord m_totals;
  OperationRecord m_operations;
  DocumentRecord m_documents;
  SysRecord0 m_sys0;
  SysRecord1 m_sys1;
  LedgerRecord m_ledger;
  TemplateRecord m_templates;
  SubcontoKindRecord m_kinds;
  JournalRecord m_journals;
};

// Every table of the dictionary, created or emptied, held exclusively, with
// key upkeep off until the indexes are built at the end.
void OpenEmptyTables(CDataDictionary& dictionary) {
  // The first failure throws and leaves the later tables untouched; the caller's catch block then
  // closes the dictionary with whatever was opened.
  for (int n = 0; n < dictionary.GetTableCount(); ++n) {
    CTable& table = *dictionary.GetTable(n);
    Check(table.OpenAccess(SMC_EXCLUSIVE, SC_FORCE), table, "opening");
    Check(table.Clear(), table, "emptying");
    Check(table.EnableIndexing(false), table, "switching key upkeep off for");
  }
}

// The first data file of the dictionary's tables that `directory` holds
// already (its name matched without regard to case), or empty.
std::string TableFileIn(CDataDictionary& dictionary, const std::string& directory) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    std::string name = entry.path().filename().string();
    // Both names are lowered before comparing, so a file "ABC.DBF" matches a table file name
    // "Abc". The cast to unsigned char is needed because tolower is undefined for negative char
    // values.
    for (char& c : name)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int n = 0; n < dictionary.GetTableCount(); ++n) {
      std::string table = dictionary.GetTable(n)->GetFileName() + ".dbf";
      for (char& c : table)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The name is returned as it stands on disk, not lowered, for use in the message to the
      // user.
      if (name == table)
        return entry.path().filename().string();
    }
  }
  return std::string();
}

// ReIndex makes up for the key upkeep that OpenEmptyTables switched off, so it has to follow the
// last added record. Each table is indexed, committed and closed before the next one is touched.
void IndexAndCloseTables(CDataDictionary& dictionary) {
  for (int n = 0; n < dictionary.GetTableCount(); ++n) {
    CTable& table = *dictionary.GetTable(n);
    Check(table.ReIndex(), table, "indexing");
    Check(table.Commit(), table, "committing");
    Check(table.CloseAccess(SC_SAFE), table, "closing");
  }
}

// Counts the regular files directly in the directory, whether or not they belong to a table;
// subdirectories are not entered.
long long DirectorySize(const std::string& directory) {
  long long bytes = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.is_regular_file(error)) {
      bytes += static_cast<long long>(entry.file_size(error));
    }
  }
  return bytes;
}

// The test for empty comes first because back() must not be called on an empty string. "base"
// becomes "base/", while "base/" stays as it is.
std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') {
    path += '/';
  }
  return path;
}

}  // namespace

// Follows Linux's link to the running executable, so the result does not depend on the current
// directory. If the link cannot be read, the current directory is used instead.
std::string ProgramDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("./") : WithSlash(self.parent_path().string());
}

// On false, result.error tells why; the total time and size are set only on success. The program
// directory may come with or without a final slash.
bool WriteSampleBase(const SampleOptions& options, const std::string& programDirectory,
                     SampleWriteResult& result) {
  const auto start = std::chrono::steady_clock::now();
  std::error_code error;
  // Its return value is false for a directory that exists already, so only the error code tells a
  // failure.
  std::filesystem::create_directories(options.directory, error);
  if (error) {
    result.error = "cannot create " + options.directory + ": " + error.message();
    return false;
  }
  const std::string baseDirectory =
      WithSlash(std::filesystem::absolute(options.directory, error).string());

  CDataDictionary dictionary(WithSlash(programDirectory).c_str(), baseDirectory.c_str(),
                             baseDirectory.c_str());
  // Set before Open so that failures there throw too, and inside reach of the catch below.
  dictionary.m_pfnErrorHandler = ThrowEngineFailure;
  try {
    if (!dictionary.Open(kDictionaryFile)) {
      result.error = "cannot read the dictionary " + WithSlash(programDirectory) + kDictionaryFile;
      return false;
    }
    // Has to come before OpenEmptyTables, which would already have emptied the tables found. Files
    // that match no table do not stop the run.
    if (const std::string held = TableFileIn(dictionary, baseDirectory);
        !held.empty() && !options.force) {
      result.error = options.directory + " already holds an information base (" + held +
                     "); --force replaces it";
      dictionary.m_pfnErrorHandler = nullptr;
      dictionary.Close();
      return false;
    }
    OpenEmptyTables(dictionary);
    {
      // This block ends before indexing starts, so the writer and then the freezer are gone when
      // the tables are closed.
      CFreezer freezer(&dictionary);
      for (int n = 0; n < dictionary.GetTableCount(); ++n) {
        freezer.AddTable(n);
      }
      if (!freezer.Freeze()) {
        result.error = "cannot freeze the tables of the base";
        return false;
      }
      BaseWriter writer(dictionary, &freezer);
      result.summary = GenerateSampleBase(options, writer);
      // Reached only when every record was added; a failed Add throws past it.
      freezer.Unfreeze();
    }
    // This time covers indexing, committing and closing, and is also part of the total in
    // result.seconds.
    const auto indexing = std::chrono::steady_clock::now();
    IndexAndCloseTables(dictionary);
    result.indexSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - indexing).count();
  } catch (const EngineFailure& failure) {
    result.error = failure.what();
    // The handler is taken off before Close, since an exception thrown from it here would escape
    // the function.
    dictionary.m_pfnErrorHandler = nullptr;
    dictionary.Close();
    return false;
  }
  dictionary.m_pfnErrorHandler = nullptr;
  dictionary.Close();
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.bytes = DirectorySize(baseDirectory);
  return true;
}
