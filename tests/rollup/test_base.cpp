/*
 * Builds small information bases on disk for the roll-up tests, fills them through the model's
 * record classes and reads them back as plain structs and strings. A TestBase makes its
 * directories, points the global dictionary at one of them and has its TestOpener open the tables
 * and prepare the system records. The Add methods and the readers then work on whichever base is
 * open, because they reach their tables through that one dictionary. Switching directories
 * therefore closes the current base first, and a failed opening surfaces as EngineError.
 */
#include "test_base.h"

#include <unistd.h>

#include <filesystem>

#include "model/account_record.h"
#include "model/balance_record.h"
#include "model/base_globals.h"
#include "model/constant_record.h"
#include "model/document_record.h"
#include "model/operation_record.h"
#include "model/subconto_record.h"
#include "model/sys_records.h"
#include "model/table_numbers.h"
#include "model/totals_record.h"
#include "rollup/account_pair.h"
#include "rollup/close_information_base.h"
#include "runtime/text_format.h"

namespace fs = std::filesystem;

namespace {

// Installed as the dictionary's error handler. Throwing leaves the failing engine call at once, so
// a test cannot carry on with a half-done operation.
[[noreturn]] void ThrowEngineError(CDatabaseStaticObj*, int16_t) {
  throw EngineError();
}

// On an all-blank or empty text find_last_not_of gives npos, and npos + 1 wraps to 0, so the
// result is empty. For "ab  " it gives 1, and the first two characters are kept.
std::string TrimRight(const std::string& text) {
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

CTable* Table(int n) {
  return theDictionary.GetTable(n);
}

// Needs both system tables open. A failed Goto to the first record means there is none yet, and
// only then are the defaults written; in an existing base the stored values stay and just the run
// counter changes.
void MakeSystemRecords() {
  g_pSysRec0 = new SysRecord0(Table(kSysRecord0Table));
  g_pSysRec1 = new SysRecord1(Table(kSysRecord1Table));
  if (!g_pSysRec0->Goto(NC_FIRST, 1)) {
    g_pSysRec0->m_totalsPeriod = "20001";
    g_pSysRec0->New();
  }
  if (!g_pSysRec1->Goto(NC_FIRST, 1)) {
    g_pSysRec1->m_defaultJournal = "0 ";
    g_pSysRec1->m_defaultSeries = '5';
    g_pSysRec1->New();
  }
  // Runs for a new base and a reopened one alike, so the counter grows with each successful
  // opening.
  ++g_pSysRec0->m_nRunCounter;
  g_pSysRec0->Update();
}

}  // namespace

// The caller must have set the administrative and user paths already; only the system path, where
// zebwrap.dd lies, is set here. The count in openings goes up before anything can fail, so it
// counts attempts. The error handler goes in before Open so that errors during opening throw as
// well.
bool TestOpener::OpenInformationBase() {
  ++openings;
  const ShareModeCtl mode = shared ? SMC_SHARED : SMC_EXCLUSIVE;
  g_shareMode = mode;
  theDictionary.SetSysFilePath(ZEB_SOURCE_DIR "/data/");
  theDictionary.m_pfnErrorHandler = ThrowEngineError;
  if (!theDictionary.Open("zebwrap.dd")) {
    return false;
  }
  for (int n : kInfoBaseOpenOrder) {
    if (!Table(n)->OpenAccess(mode, SC_FORCE)) {
      return false;
    }
  }
  // Comes last because it reads and writes two of the tables opened by the loop.
  MakeSystemRecords();
  return true;
}

std::string Subconto(const char* kind, const char* first, const char* second, const char* own) {
  return FitText(kind, 5, TA_RIGHT) + FitText(first, 5, TA_RIGHT) + FitText(second, 5, TA_RIGHT) +
         FitText(own, 5, TA_RIGHT);
}

// Everything not passed keeps the TestOperation defaults: blank currency and subcontos, journal
// "01", series '1'. The chained setters change them afterwards.
TestOperation Entry(CDate date, const std::string& debit, const std::string& credit,
                    long double amount) {
  TestOperation op;
  op.date = date;
  op.debit = debit;
  op.credit = credit;
  op.amount = amount;
  return op;
}

// Kind("12") stores "   12". The reference returned may be to a temporary made by Account, so it
// has to be used or copied within the same full expression.
TestAccount& TestAccount::Kind(const std::string& kind) {
  subcontoKind = FitText(kind, 5, TA_RIGHT);
  return *this;
}

TestAccount Account(const std::string& pair) {
  TestAccount account;
  account.pair = pair;
  return account;
}

TestTotals Totals(const std::string& period, char kind, const std::string& pair, long double sum1,
                  long double sum2, long double sum3) {
  TestTotals totals;
  totals.period = period;
  totals.kind = kind;
  totals.pair = pair;
  totals.sum1 = sum1;
  totals.sum2 = sum2;
  totals.sum3 = sum3;
  return totals;
}

// The process id keeps test programs running at the same time apart; within one process, two live
// bases need different names or the second wipes the first's directory. root_ is set first because
// OldDir and NewDir are built from it.
TestBase::TestBase(const std::string& name) {
  root_ =
      (fs::temp_directory_path() / ("rollup_" + std::to_string(::getpid()) + "_" + name)).string();
  fs::remove_all(root_);
  fs::create_directories(OldDir());
  fs::create_directories(NewDir());
  Open(OldDir());
}

// The base is closed before its files are removed from under it.
TestBase::~TestBase() {
  Close();
  fs::remove_all(root_);
}

// The paths must be in place before the opener runs, since it takes the location of the base from
// the dictionary. The constructor also comes through here, when there is no earlier base of its
// own to close.
void TestBase::Open(const std::string& dir) {
  Close();
  theDictionary.SetAdmFilePath(dir.c_str());
  theDictionary.SetUserFilePath(dir.c_str());
  if (!opener.OpenInformationBase()) {
    throw EngineError();
  }
}

void TestBase::Close() {
  CloseInformationBase();
}

// The Add methods share one order: Goto(NC_NONE), then the fields, then New, which must come last
// to write the values assigned. The pair text, such as "60.01", is split into the account and
// subaccount fields.
void TestBase::Add(const TestAccount& account) {
  AccountRecord record(Table(kAccountsTable));
  record.Goto(NC_NONE, 1);
  const AccountPair pair = ParseAccountPair(account.pair);
  SetFixedText(record.m_account, pair.account);
  SetFixedText(record.m_subaccount, pair.subaccount);
  record.m_text = account.text;
  record.m_subcontoKind = account.subcontoKind;
  record.m_quantity = account.quantity;
  record.m_currency = account.currency;
  record.New();
}

// TestOperation has no status or stamp, so neither is assigned here, although Journal reads both
// back. The document fields are empty unless Document was called on the entry.
void TestBase::Add(const TestOperation& op) {
  OperationRecord record(Table(kOperationsTable));
  record.Goto(NC_NONE, 1);
  record.m_date = op.date;
  const AccountPair debit = ParseAccountPair(op.debit);
  const AccountPair credit = ParseAccountPair(op.credit);
  SetFixedText(record.m_debitAccount, debit.account);
  SetFixedText(record.m_debitSubaccount, debit.subaccount);
  SetFixedText(record.m_creditAccount, credit.account);
  SetFixedText(record.m_creditSubaccount, credit.subaccount);
  SetFixedText(record.m_debitSubconto, op.debitSubconto);
  SetFixedText(record.m_creditSubconto, op.creditSubconto);
  record.m_amount = op.amount;
  record.m_currency = op.currency;
  record.m_currencyAmount = op.currencyAmount;
  record.m_quantity = op.quantity;
  record.m_kind = op.kind;
  record.m_text = op.text;
  record.m_journal = op.journal;
  record.m_series = op.series;
  record.m_lNumber = op.number;
  SetFixedText(record.m_documentKind, op.documentKind);
  SetFixedText(record.m_documentNumber, op.documentNumber);
  record.New();
}

void TestBase::Add(const TestTotals& totals) {
  TotalsRecord record(Table(kTotalsTable));
  record.Goto(NC_NONE, 1);
  const AccountPair pair = ParseAccountPair(totals.pair);
  SetFixedText(record.m_account, pair.account);
  SetFixedText(record.m_subaccount, pair.subaccount);
  SetFixedText(record.m_subconto, totals.subconto);
  record.m_period = totals.period;
  record.m_currency = totals.currency;
  record.m_kind = totals.kind;
  record.m_sums[0] = totals.sum1;
  record.m_sums[1] = totals.sum2;
  record.m_sums[2] = totals.sum3;
  record.New();
}

// Unlike the other accounting rows, a balance row arrives with account and subaccount already
// separate, so a row from Balances can be passed straight back in.
void TestBase::Add(const TestBalance& balance) {
  BalanceRecord record(Table(kBalanceTable));
  record.Goto(NC_NONE, 1);
  SetFixedText(record.m_account, balance.account);
  SetFixedText(record.m_subaccount, balance.subaccount);
  SetFixedText(record.m_subconto, balance.subconto);
  record.m_currency = balance.currency;
  record.m_amount = balance.amount;
  record.m_currencyAmount = balance.currencyAmount;
  record.m_quantity = balance.quantity;
  // The field is 16 bits wide, so a pass outside -32768 to 32767 would not survive the cast.
  record.m_nPass = static_cast<int16_t>(balance.pass);
  record.New();
}

void TestBase::AddConstant(char type, const std::string& name, const std::string& value) {
  ConstantRecord record(Table(kConstantsTable));
  record.Goto(NC_NONE, 1);
  record.m_type = type;
  record.m_number = "1";
  record.m_name = name;
  record.m_value = value;
  record.New();
}

void TestBase::AddDocument(char type, const std::string& key, const std::string& data) {
  DocumentRecord record(Table(kDocumentsTable));
  record.Goto(NC_NONE, 1);
  record.m_type = type;
  record.m_key = key;
  record.m_data = data;
  record.New();
}

void TestBase::AddSubconto(const std::string& identifier, long double price) {
  SubcontoRecord record(Table(kSubcontoTable));
  record.Goto(NC_NONE, 1);
  SetFixedText(record.m_identifier, identifier);
  record.m_text = "object";
  record.m_price = price;
  record.New();
}

// The readers share this loop: a failed Goto to the first record gives an empty list, and rows
// come in the order in which Goto walks the table, which need not be the order they were added in.
std::vector<TestBalance> TestBase::Balances() {
  std::vector<TestBalance> rows;
  BalanceRecord record(Table(kBalanceTable));
  for (bool at = record.Goto(NC_FIRST, 1); at; at = record.Goto(NC_NEXT, 1)) {
    // The values are matched to the members of TestBalance by position, so currency stands before
    // subconto. Padding the currency to three makes a blank one compare equal to "   ".
    rows.push_back({record.m_account, record.m_subaccount, PadRight(record.m_currency, 3),
                    record.m_subconto, record.m_amount, record.m_currencyAmount, record.m_quantity,
                    record.m_nPass});
  }
  return rows;
}

std::vector<TestJournalRow> TestBase::Journal() {
  std::vector<TestJournalRow> rows;
  OperationRecord record(Table(kOperationsTable));
  for (bool at = record.Goto(NC_FIRST, 1); at; at = record.Goto(NC_NEXT, 1)) {
    TestJournalRow row;
    row.date = record.m_date;
    row.debitAccount = record.m_debitAccount;
    row.debitSubaccount = record.m_debitSubaccount;
    row.creditAccount = record.m_creditAccount;
    row.creditSubaccount = record.m_creditSubaccount;
    row.debitSubconto = record.m_debitSubconto;
    row.creditSubconto = record.m_creditSubconto;
    row.amount = record.m_amount;
    row.currencyAmount = record.m_currencyAmount;
    row.quantity = record.m_quantity;
    // Text is trimmed so that a test can compare it with the words it wrote; the account and
    // subconto fields are taken as the record holds them.
    row.text = TrimText(record.m_text);
    row.currency = PadRight(record.m_currency, 3);
    row.journal = record.m_journal;
    row.status = record.m_status;
    row.stamp = record.m_stamp;
    row.series = record.m_series;
    row.number = record.m_lNumber;
    row.kind = record.m_kind;
    rows.push_back(row);
  }
  return rows;
}

// A constant of type 'N' with name "Rate  " and value "5 " reads back as "N|Rate|5".
std::vector<std::string> TestBase::Constants() {
  std::vector<std::string> rows;
  ConstantRecord record(Table(kConstantsTable));
  for (bool at = record.Goto(NC_FIRST, 1); at; at = record.Goto(NC_NEXT, 1)) {
    rows.push_back(std::string(1, record.m_type) + "|" + TrimRight(record.m_name) + "|" +
                   TrimRight(record.m_value));
  }
  return rows;
}

// Type and key are joined without a separator, so type 'D' with key "15  " gives "D15".
std::vector<std::string> TestBase::DocumentKeys() {
  std::vector<std::string> rows;
  DocumentRecord record(Table(kDocumentsTable));
  for (bool at = record.Goto(NC_FIRST, 1); at; at = record.Goto(NC_NEXT, 1)) {
    rows.push_back(std::string(1, record.m_type) + TrimRight(record.m_key));
  }
  return rows;
}

std::vector<long double> TestBase::Prices() {
  std::vector<long double> prices;
  SubcontoRecord record(Table(kSubcontoTable));
  for (bool at = record.Goto(NC_FIRST, 1); at; at = record.Goto(NC_NEXT, 1)) {
    prices.push_back(record.m_price);
  }
  return prices;
}
