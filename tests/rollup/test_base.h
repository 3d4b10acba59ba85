// Small information bases written in a test through the engine and the
// model, opened the way the program opens a base, for the roll-up's suites.
#ifndef ZEB_TESTS_ROLLUP_TEST_BASE_H_
#define ZEB_TESTS_ROLLUP_TEST_BASE_H_

#include <string>
#include <vector>

#include "rollup/information_base_opener.h"
#include "runtime/date.h"

// Opens the base the dictionary's paths point at: the dictionary file of the
// source tree, every table of the base in exclusive use (created or
// re-indexed when missing), the two system records (made when absent) and
// the run counter raised. Engine errors throw EngineError.
class TestOpener : public InformationBaseOpener {
 public:
  bool OpenInformationBase() override;
  int openings = 0;
  bool shared = false;  // open the tables for shared use instead
};

struct EngineError : std::exception {
  const char* what() const noexcept override { return "engine error"; }
};

// An entry of the journal, with account texts "60.01" and code-page-1251
// texts.
struct TestOperation {
  CDate date;
  std::string debit;  // "account.subaccount"
  std::string credit;
  long double amount = 0;
  std::string currency = "   ";
  long double currencyAmount = 0;
  long double quantity = 0;
  std::string debitSubconto = std::string(20, ' ');
  std::string creditSubconto = std::string(20, ' ');
  char kind = ' ';
  std::string text;
  std::string journal = "01";
  char series = '1';
  int number = 0;
  std::string documentKind;  // kinds "D" and "Q"
  std::string documentNumber;

  TestOperation& Currency(const std::string& code, long double sum) {
    currency = code;
    currencyAmount = sum;
    return *this;
  }
  TestOperation& Quantity(long double q) {
    quantity = q;
    return *this;
  }
  TestOperation& Subcontos(const std::string& debitX, const std::string& creditX) {
    debitSubconto = debitX;
    creditSubconto = creditX;
    return *this;
  }
  TestOperation& Document(const std::string& docKind, const std::string& docNumber) {
    kind = 'D';
    documentKind = docKind;
    documentNumber = docNumber;
    return *this;
  }
  TestOperation& Journal(const std::string& code) {
    journal = code;
    return *this;
  }
  TestOperation& Text(const std::string& t) {
    text = t;
    return *this;
  }
};

// An ordinary entry of `amount` between two account texts.
TestOperation Entry(CDate date, const std::string& debit, const std::string& credit,
                    long double amount);

struct TestAccount {
  std::string pair;  // "60.01" or "60"
  std::string subcontoKind = "     ";
  bool quantity = false;
  bool currency = false;
  std::string text = "account";

  TestAccount& Kind(const std::string& kind);  // right-aligned in 5
  TestAccount& Quantity() {
    quantity = true;
    return *this;
  }
  TestAccount& Currency() {
    currency = true;
    return *this;
  }
  TestAccount& Text(const std::string& t) {
    text = t;
    return *this;
  }
};

TestAccount Account(const std::string& pair);

struct TestTotals {
  std::string period;  // "19991"
  char kind = 'S';
  std::string pair;
  std::string subconto = std::string(20, ' ');
  std::string currency = "   ";
  long double sum1 = 0, sum2 = 0, sum3 = 0;

  TestTotals& Subconto(const std::string& x) {
    subconto = x;
    return *this;
  }
  TestTotals& Currency(const std::string& code) {
    currency = code;
    return *this;
  }
};

// A totals record of `kind` ('S' amounts, 'V' currency, 'K' quantity).
TestTotals Totals(const std::string& period, char kind, const std::string& pair, long double sum1,
                  long double sum2 = 0, long double sum3 = 0);

// A row of the balance work table, as read back.
struct TestBalance {
  std::string account, subaccount, currency, subconto;
  long double amount = 0, currencyAmount = 0, quantity = 0;
  int pass = 0;
};

// A row of the journal, as read back.
struct TestJournalRow {
  CDate date;
  std::string debitAccount, debitSubaccount, creditAccount, creditSubaccount;
  std::string debitSubconto, creditSubconto;
  long double amount = 0, currencyAmount = 0, quantity = 0;
  std::string text, currency, journal, status, stamp;
  char series = ' ';
  int number = 0;
  char kind = ' ';
};

// A temporary directory with an "old" and a "new" base directory; the base
// in "old" is open after construction. Destruction closes whatever base is
// open and removes the directory.
class TestBase {
 public:
  explicit TestBase(const std::string& name);
  ~TestBase();
  TestBase(const TestBase&) = delete;
  TestBase& operator=(const TestBase&) = delete;

  std::string Root() const { return root_; }
  std::string OldDir() const { return root_ + "/old/"; }
  std::string NewDir() const { return root_ + "/new/"; }

  // Opens the base in `dir` (closing an open one).
  void Open(const std::string& dir);
  void Close();

  void Add(const TestAccount& account);
  void Add(const TestOperation& operation);
  void Add(const TestTotals& totals);
  void Add(const TestBalance& balance);
  void AddConstant(char type, const std::string& name, const std::string& value);
  void AddDocument(char type, const std::string& key, const std::string& data);
  void AddSubconto(const std::string& identifier, long double price);

  std::vector<TestBalance> Balances();
  std::vector<TestJournalRow> Journal();
  // Constants as "type|name|value", documents as type and key, with trailing
  // blanks removed.
  std::vector<std::string> Constants();
  std::vector<std::string> DocumentKeys();
  std::vector<long double> Prices();

  TestOpener opener;

 private:
  std::string root_;
};

// A subconto text from its kind, ancestors and own code, each right-aligned
// in 5 characters.
std::string Subconto(const char* kind, const char* first, const char* second, const char* own);

#endif  // ZEB_TESTS_ROLLUP_TEST_BASE_H_
