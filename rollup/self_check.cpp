/*
 * Proves a new base against the one it was built from: the balances are recomputed from the work
 * table carried into the new base, then compared with sums over its journal before the roll-up
 * date. CheckNewBase does the work and gathers what disagrees in a SelfCheckResult through
 * Findings; the roll-up and the check-only run both end in it and pass the result to Conclude. The
 * engine part goes through the global dictionary, so a base that is still open must be closed
 * first. The journal files and the tags are compared after the engine has let the tables go.
 */
#include "rollup/self_check.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "model/balance_record.h"
#include "model/base_globals.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "rollup/balance_lookup.h"
#include "rollup/chart_lookup.h"
#include "rollup/close_information_base.h"
#include "rollup/journal_comparison.h"
#include "rollup/opening_balances.h"
#include "rollup/record_stream.h"
#include "rollup/round_amount.h"
#include "rollup/tag_agreement.h"
#include "runtime/ansi_literal.h"
#include "runtime/code_page.h"
#include "runtime/parallel_tasks.h"
#include "runtime/text_format.h"
#include "xbase/dbf_file.h"
#include "xbase/file_names.h"

namespace {

constexpr const char* kDictionaryFile = "zebwrap.dd";
constexpr std::string_view kFailed = "Проверка новой информационной базы не пройдена!";
// In the ANSI code page, unlike the messages around it, because it is compared with the operation
// text as the journal stores it, before any conversion to UTF-8.
constexpr std::string_view kDifferenceSuffix = " Разн."_ansi;

// Turns a decimal into a whole number of its last units, half away from zero. The rounding absorbs
// the binary error of the product: 12.34 times 100 may come out a hair off 1234 and still gives
// 1234. The scaled value must fit in 64 bits.
int64_t Units(long double value, long double scale) {
  return static_cast<int64_t>(std::llround(value * scale));
}

// Amounts are held in hundredths and quantities in thousandths. Whole units let sums of many
// operations be compared for exact equality, without a tolerance.
BalanceFigures FiguresOf(long double amount, long double currencyAmount, long double quantity) {
  return {Units(amount, 100), Units(currencyAmount, 100), Units(quantity, 1000)};
}

// `sign` is 1 for the debit side and -1 for the credit side, so a total built this way is debit
// minus credit.
void AddTo(BalanceFigures& sum, const BalanceFigures& part, int sign) {
  sum.amount += sign * part.amount;
  sum.currencyAmount += sign * part.currencyAmount;
  sum.quantity += sign * part.quantity;
}

// Builds the map key shared by the expected and the actual balances: account, subaccount,
// currency, then the subconto cut or padded to 20 characters, so trailing blanks do not split one
// balance into two. DescribeKey takes the parts back out at offsets 0, 3, 6 and 9; a change of
// width here must be made there too.
std::string Key(std::string_view account, std::string_view subaccount, std::string_view currency,
                std::string_view subconto) {
  std::string key = AccountCode(account) + AccountCode(subaccount) + CurrencyCode(currency);
  std::string padded(subconto.substr(0, 20));
  padded.resize(20, ' ');
  return key + padded;
}

std::string AccountText(std::string_view account, std::string_view subaccount) {
  std::string text = TrimText(std::string(account));
  const std::string sub = TrimText(std::string(subaccount));
  if (!sub.empty()) {
    text += "." + sub;
  }
  return AnsiToUtf8(text);
}

// Writes units as a decimal: 5 units with 2 decimals leave the fraction "5", which is padded to
// "05" and gives "0.05". The sign is written apart from the digits, so -5 gives "-0.05" although
// its whole part is 0. `decimals` must be 2 or 3, as everything but 2 is scaled by 1000.
std::string MoneyText(int64_t units, int decimals) {
  const bool negative = units < 0;
  // Negated as unsigned, because the smallest int64_t has no positive counterpart.
  uint64_t value = negative ? -static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  uint64_t scale = decimals == 2 ? 100 : 1000;
  std::string fraction = std::to_string(value % scale);
  fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(value / scale) + "." + fraction;
}

// "60.1 ЗЕМЛЯ 840" for a balance key.
std::string DescribeKey(const std::string& key) {
  // The key holds ANSI text, so its parts are converted to UTF-8 one by one as they join the
  // message. The subconto is named before the currency, although it stands after it in the key.
  std::string text = AccountText(key.substr(0, 3), key.substr(3, 3));
  const std::string subconto = TrimText(key.substr(9, 20));
  if (!subconto.empty()) {
    text += " субконто " + AnsiToUtf8(subconto);
  }
  const std::string currency = TrimText(key.substr(6, 3));
  if (!currency.empty()) {
    text += " валюта " + AnsiToUtf8(currency);
  }
  return text;
}

std::string DescribeFigures(const BalanceFigures& figures) {
  return MoneyText(figures.amount, 2) + " / " + MoneyText(figures.currencyAmount, 2) + " / " +
         MoneyText(figures.quantity, 3);
}

// Counts all findings given to it but keeps the text of the first kDifferencesListed, so a badly
// broken base does not produce an endless message. It writes straight into the result, which must
// outlive it.
class Findings {
 public:
  explicit Findings(SelfCheckResult& result) : result_(result) {}
  void Add(std::string text) {
    ++result_.differences;
    if (static_cast<int>(result_.listed.size()) < kDifferencesListed) {
      result_.listed.push_back(std::move(text));
    }
  }

 private:
  SelfCheckResult& result_;
};

// The tables the check reads, open for the length of the check.
class OpenTables {
 public:
  // A failure to open becomes a finding instead of an exception, and open() then stays false; the
  // caller must ask it before reading a table.
  OpenTables(const std::string& directory, ShareModeCtl mode, Findings& findings) {
    if (!theDictionary.IsOpen() && !theDictionary.Open(kDictionaryFile)) {
      findings.Add("Нет возможности открыть словарь Базы Данных");
      return;
    }
    theDictionary.SetAdmFilePath(directory.c_str());
    theDictionary.SetUserFilePath(directory.c_str());
    for (int table : {kAccountsTable, kOperationsTable, kBalanceTable}) {
      CTable* t = theDictionary.GetTable(table);
      if (t == nullptr || !t->OpenAccess(mode, SC_SAFE)) {
        findings.Add("Нет возможности открыть таблицу " +
                     (t ? AnsiToUtf8(t->GetFileName()) : std::to_string(table)) + " в " +
                     directory);
        return;
      }
    }
    open_ = true;
  }
  // Runs after a failed opening too, since the constructor returns normally, so tables opened
  // before the failing one are closed as well.
  ~OpenTables() { theDictionary.Close(); }
  OpenTables(const OpenTables&) = delete;
  OpenTables& operator=(const OpenTables&) = delete;
  bool open() const { return open_; }

 private:
  bool open_ = false;
};

// The work table of the existing base and its copy in the new one, record
// for record (the deleted mark included).
void CompareWorkTables(const std::string& pathFrom, const std::string& pathTo, Findings& findings) {
  const auto path = [](const std::string& dir) {
    return xbase::ResolvePathIgnoringCase(dir + "zebwrap.dbf");
  };
  RecordStream computed;
  RecordStream carried;
  if (!computed.Open(path(pathFrom)) || !carried.Open(path(pathTo))) {
    findings.Add("Нет возможности прочитать рабочую таблицу остатков zebwrap.dbf");
    return;
  }
  // The lengths must agree before the loop starts: memcmp below takes the length of the computed
  // record for both buffers.
  bool same = computed.file().record_count() == carried.file().record_count() &&
              computed.record_length() == carried.record_length();
  while (same) {
    const char* a = computed.Next();
    const char* b = carried.Next();
    if (a == nullptr || b == nullptr) {
      // At least one pointer is null here, so a == b means that both streams ended together. A
      // null after a read error is not an end and counts as a difference.
      same = a == b && !computed.failed() && !carried.failed();
      break;
    }
    same = std::memcmp(a, b, computed.record_length()) == 0;
  }
  if (!same) {
    findings.Add(
        "Рабочая таблица остатков новой базы отличается от рассчитанной в существующей базе");
  }
}

using Balances = std::map<std::string, BalanceFigures>;

// What the new journal must hold as of the roll-up date: every balance
// denominated, its contra entry on the opening-balance account, and the
// difference.
Balances ExpectedBalances(RollUpJob& job, SelfCheckResult& result) {
  // Must come first: it fills result.balances and result.expectedDifference, which the rest of the
  // function reads.
  DenominateWorkTable(job, result);
  Balances expected;
  const JobValues& values = job.values;
  for (const CheckedBalance& row : result.balances) {
    // A balance of 100.00 adds 10000 to its own key and -10000 to the opening account. The contra
    // side keeps the currency but has a blank subconto, so the balances of one currency gather
    // under one key there.
    AddTo(expected[Key(row.account, row.subaccount, row.currency, row.subconto)], row.after, 1);
    AddTo(expected[Key(values.openingAccount.account, values.openingAccount.subaccount,
                       row.currency, "")],
          row.after, -1);
  }
  // The rounding difference is booked without currency or quantity: a positive one debits the
  // opening account and credits the difference account, a negative one the other way round.
  // JournalBalances reads the sign by the same convention.
  if (result.expectedDifference != 0) {
    const BalanceFigures booked{result.expectedDifference, 0, 0};
    AddTo(expected[Key(values.openingAccount.account, values.openingAccount.subaccount, "", "")],
          booked, 1);
    AddTo(expected[Key(values.differenceAccount.account, values.differenceAccount.subaccount, "",
                       "")],
          booked, -1);
  }
  return expected;
}

// The balances of the new journal as of the roll-up date, through its date
// index; notes the opening-balance and difference operations on the way.
Balances JournalBalances(RollUpJob& job, SelfCheckResult& result) {
  Balances actual;
  CTable* table = theDictionary.GetTable(kOperationsTable);
  OperationRecord operation(table, table->GetIndex(kOperationKeyIndex), nullptr);
  const std::string differenceText = job.values.openingText + std::string(kDifferenceSuffix);
  // Stops at the first operation dated on or after the roll-up date, which is right only while the
  // index runs in date order.
  for (bool positioned = operation.Goto(NC_FIRST, 1);
       positioned && operation.m_date < job.values.rollUpDate;
       positioned = operation.Goto(NC_NEXT, 1)) {
    if (operation.m_kind == kDocumentOperationKind) {
      continue;
    }
    const BalanceFigures figures =
        FiguresOf(operation.m_amount, operation.m_currencyAmount, operation.m_quantity);
    // One operation feeds two keys, debit with plus and credit with minus, both under its single
    // currency.
    AddTo(actual[Key(operation.m_debitAccount, operation.m_debitSubaccount, operation.m_currency,
                     operation.m_debitSubconto)],
          figures, 1);
    AddTo(actual[Key(operation.m_creditAccount, operation.m_creditSubaccount, operation.m_currency,
                     operation.m_creditSubconto)],
          figures, -1);
    if (operation.m_date == job.values.balanceDate) {
      const std::string text = TrimText(operation.m_text);
      // The difference operation's text begins with the opening text as well, so it is counted
      // among the opening operations too.
      if (text.starts_with(job.values.openingText)) {
        ++result.openingOperations;
      }
      if (text == differenceText) {
        result.difference.found = true;
        result.difference.number = operation.m_lNumber;
        result.difference.debit =
            AccountText(operation.m_debitAccount, operation.m_debitSubaccount);
        result.difference.credit =
            AccountText(operation.m_creditAccount, operation.m_creditSubaccount);
        const bool debitsOpening =
            AccountCode(operation.m_debitAccount) == job.values.openingAccount.account &&
            AccountCode(operation.m_debitSubaccount) == job.values.openingAccount.subaccount;
        // Signed to match expectedDifference: 0.03 debited to the opening account gives 3, the
        // same sum credited to it gives -3.
        result.difference.amount = (debitsOpening ? 1 : -1) * figures.amount;
      }
    }
  }
  return actual;
}

// Walks both sorted maps in step, always taking the smaller key. With A and C expected and B and C
// found, A is taken from the first map, B from the second, and C from both. A key that one side
// lacks is compared with default figures, so missing and surplus balances are both noticed.
void CompareBalances(const Balances& expected, const Balances& actual, Findings& findings) {
  auto e = expected.begin();
  auto a = actual.begin();
  while (e != expected.end() || a != actual.end()) {
    std::string key;
    BalanceFigures want;
    BalanceFigures got;
    if (a == actual.end() || (e != expected.end() && e->first < a->first)) {
      key = e->first;
      want = (e++)->second;
    } else if (e == expected.end() || a->first < e->first) {
      key = a->first;
      got = (a++)->second;
    } else {
      key = e->first;
      want = (e++)->second;
      got = (a++)->second;
    }
    if (want != got) {
      findings.Add("Остаток " + DescribeKey(key) + ": в новой базе " + DescribeFigures(got) +
                   ", рассчитано " + DescribeFigures(want) +
                   " (сумма / валютная сумма / количество)");
    }
  }
}

void CheckDifference(const SelfCheckResult& result, Findings& findings) {
  const int64_t booked = result.difference.found ? result.difference.amount : 0;
  // The second condition catches a difference operation with a zero amount where none was due:
  // both figures are 0 then and the first condition sees nothing.
  if (booked != result.expectedDifference ||
      (result.difference.found && result.expectedDifference == 0)) {
    findings.Add("Проводки входящих остатков не сбалансированы: разница округления " +
                 MoneyText(result.expectedDifference, 2) + ", в новой базе списано " +
                 MoneyText(booked, 2));
  }
}

std::string JournalPath(const std::string& dir) {
  return xbase::ResolvePathIgnoringCase(dir + "zeboper.dbf");
}

}  // namespace

// Needs the dictionary open on a base with the work table. It stores the figures of each balance
// before and after denomination, taking the latter from DenominatedSums, which is handed the same
// running difference for all rows.
void DenominateWorkTable(RollUpJob& job, SelfCheckResult& result) {
  const JobValues& values = job.values;
  ChartLookup chart(nullptr);
  BalanceRecord balance(theDictionary.GetTable(kBalanceTable), nullptr, nullptr);
  long double difference = 0;
  for (bool positioned = balance.Goto(NC_FIRST, 1); positioned;
       positioned = balance.Goto(NC_NEXT, 1)) {
    const WrittenSums sums = DenominatedSums(balance, job, chart, difference);
    CheckedBalance row;
    row.account = balance.m_account;
    row.subaccount = balance.m_subaccount;
    row.currency = CurrencyCode(balance.m_currency);
    row.subconto = balance.m_subconto;
    row.before = FiguresOf(balance.m_amount, balance.m_currencyAmount, balance.m_quantity);
    row.after = FiguresOf(sums.amount, sums.currencyAmount, sums.quantity);
    row.denominated = values.divisor != 0 && IsDenominated(values.notDenominatedList,
                                                           balance.m_account, balance.m_subaccount);
    result.balances.push_back(std::move(row));
  }
  // Rounded before the test against zero, so that the binary residue of many additions does not
  // pass for a difference: 0.0000001 becomes 0, while 0.0299999999 becomes 0.03 and is noted as 3
  // units. With a blank difference account no difference is expected at all.
  RoundAmount(difference, 2);
  if (difference != 0 && !values.differenceAccount.IsBlank()) {
    result.expectedDifference = Units(difference, 100);
  }
}

std::string SelfCheckResult::FailureText() const {
  std::string text(kFailed);
  for (const std::string& line : listed) {
    text += "\n" + line;
  }
  // The guard also keeps the unsigned subtraction below from wrapping. With 25 differences and 20
  // texts listed, the last line reports 5 more.
  if (differences > static_cast<int64_t>(listed.size())) {
    text += "\nи еще расхождений: " + std::to_string(differences - listed.size());
  }
  return text;
}

SelfCheckResult CheckNewBase(RollUpJob& job, const std::string& pathFrom, const std::string& pathTo,
                             ShareModeCtl mode, bool compareLater) {
  SelfCheckResult result;
  Findings findings(result);
  CompareWorkTables(pathFrom, pathTo, findings);
  {
    // The block bounds the life of the open tables: its end closes the dictionary before the files
    // are read again below. If the opening fails, the finding is already noted and the comparisons
    // after the block still run.
    OpenTables tables(pathTo, mode, findings);
    if (tables.open()) {
      const Balances expected = ExpectedBalances(job, result);
      const Balances actual = JournalBalances(job, result);
      CompareBalances(expected, actual, findings);
      CheckDifference(result, findings);
    }
  }
  JournalComparison comparison{
      JournalPath(pathFrom),  JournalPath(pathTo), job.values.rollUpDate, job.values.balanceDate,
      job.values.openingText, compareLater,        kDifferencesListed};
  // The two read the new base's files for shared use, each through objects
  // of its own, once the engine has closed them.
  JournalFindings journal;
  TagFindings tags;
  const std::string directory =
      pathTo.size() > 1 && pathTo.back() == '/' ? pathTo.substr(0, pathTo.size() - 1) : pathTo;
  // Each task writes a variable of its own, and both are read only after RunTasks returns.
  RunTasks({[&] { journal = CompareJournals(comparison); },
            [&] { tags = CheckTagsAgainstData(directory); }});
  result.laterCompared = compareLater;
  result.laterOperations = journal.laterCompared;
  result.olderOperations = journal.olderInExisting;
  for (const std::string& text : journal.listed) {
    findings.Add(text);
  }
  result.differences += journal.differences - static_cast<int64_t>(journal.listed.size());
  result.tagsChecked = tags.tagsChecked;
  for (const std::string& text : tags.disagreements) {
    findings.Add(text);
  }
  return result;
}

namespace {

constexpr std::string_view kChecking = "Проверка новой информационной базы";
constexpr std::string_view kNoDirectory = "Не обнаружен каталог ";

std::string WithoutSeparator(const std::string& directory) {
  if (directory.size() > 1 && directory.back() == '/') {
    return directory.substr(0, directory.size() - 1);
  }
  return directory;
}

// stat follows symbolic links, so a link to a directory passes, while a plain file or a missing
// path does not.
bool IsDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Shows the failure, keeps the result; true when the check passed.
bool Conclude(RollUpJob& job, SelfCheckResult result) {
  job.ui.ShowProgress("");
  // Taken before the result is moved into the run's facts, after which it can no longer be asked.
  const bool passed = result.Passed();
  if (!passed) {
    job.ui.MessageBox(result.FailureText(), MessageButtons::MB_OK, MessageIcon::MI_STOP);
  }
  job.wrap.Facts.check = std::make_shared<const SelfCheckResult>(std::move(result));
  return passed;
}

}  // namespace

bool SelfCheckAfterRollUp(RollUpJob& job, const std::string& pathFrom, const std::string& pathTo,
                          const std::function<bool()>& committed) {
  job.ui.ShowProgress(kChecking);
  // The check opens the new base's tables itself, for exclusive use, so the job's own hold on them
  // has to end first.
  CloseInformationBase();
  SelfCheckResult result = CheckNewBase(job, pathFrom, pathTo, SMC_EXCLUSIVE, !job.repeatRollUp);
  // The check ends here: a wait for the disk that follows is the commit's,
  // not the check's, in the run log too.
  job.ui.ShowProgress("");
  // Called after the check so that the disk writes can go on while it reads. When the commit
  // fails, nothing is shown or stored here: RunRollUp sees the same failure through its callback
  // and tells the user.
  if (committed && !committed()) {
    return false;
  }
  return Conclude(job, std::move(result));
}

// Checks an existing pair of bases without building one. The date and both directories are tested
// before a table is touched, and those early exits leave Facts.check empty.
bool RunCheckOnly(JobUi& ui, WrapJob& wrap, const std::string& pathFrom,
                  const std::string& pathTo) {
  wrap.Facts = RunFacts{};
  const CDate rollUpDate = ParseRollUpDate(wrap.params.WrapDate);
  if (rollUpDate.IsEmpty()) {
    ui.MessageBox("Неверно указана дата!");
    return false;
  }
  wrap.RollUpDate = rollUpDate;
  for (const std::string& dir : {pathFrom, pathTo}) {
    if (!IsDirectory(WithoutSeparator(dir))) {
      ui.MessageBox(std::string(kNoDirectory) + WithoutSeparator(dir));
      return false;
    }
  }
  RollUpJob job{ui, wrap, DeriveJobValues(wrap.params, rollUpDate)};
  ui.ShowProgress(kChecking);
  // Opens for shared use, as nothing is being built here, and compares the later operations in
  // every case, whereas the check after a roll-up leaves them out for a repeat.
  return Conclude(job, CheckNewBase(job, pathFrom, pathTo, SMC_SHARED, true));
}
