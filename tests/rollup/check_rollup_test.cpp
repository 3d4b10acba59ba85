// The independent check of a finished roll-up (check_rollup.py) refuses new
// bases that are wrong although their opening operations still carry the
// right net sums: each case below takes the new base the built program made
// from a generated base, spoils its opening-balance operations in one way
// through the engine (changes them, adds one, or makes the base with a
// wrong parameter), and expects the check to fail and to say why. The
// unspoilt bases pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/tabula.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "runtime/ansi_literal.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using zeb_test::CommandResult;
using zeb_test::RunCommand;
using zeb_test::TempDir;

const char* const kDate = "01.07.1999";
const char* const kDivisor = "1000";
const char* const kBaseCurrency = "840";  // one of the sample bases' two currencies
// Through a named view: clang 14 crashes on a variable initialised from the
// literal itself.
constexpr std::string_view kOpeningView = "Авт. Входящий остаток на 30.06.99"_ansi;
const std::string kOpeningText(kOpeningView);

std::string Bin(const char* program) {
  return std::string(ZEB_BIN_DIR) + "/" + program;
}

std::string Output(const CommandResult& result) {
  return result.out + result.err;
}

// The job in batch mode from `from` to `to` with the base currency and the
// divisor given.
void RollUp(const std::string& from, const std::string& to, const char* baseCurrency,
            const char* divisor) {
  const CommandResult ran = RunCommand({Bin("zebwrap"),
                                        "--batch",
                                        "--yes",
                                        "--path-from",
                                        from,
                                        "--path-to",
                                        to,
                                        "--date",
                                        kDate,
                                        "--divisor",
                                        divisor,
                                        "--base-currency",
                                        baseCurrency,
                                        "--account",
                                        "00",
                                        "--difference-account",
                                        "91",
                                        "--no-denominate",
                                        "",
                                        "--prices",
                                        "",
                                        "--parameters",
                                        ""});
  ASSERT_EQ(ran.exit_code, 0) << Output(ran);
}

CommandResult Check(const std::string& old, const std::string& created, const char* divisor) {
  return RunCommand({"/usr/bin/python3",
                     std::string(ZEB_SOURCE_DIR) + "/tests/rollup/check_rollup.py", "--old", old,
                     "--new", created, "--date", kDate, "--divisor", divisor, "--base-currency",
                     kBaseCurrency, "--account", "00", "--difference-account", "91"});
}

// Runs `work` on the operations table of the base in `dir`, opened through
// the engine; closes the base after it.
void WithOperations(const std::string& dir, const std::function<void(CTable*)>& work) {
  CDataDictionary dictionary;
  const std::string sys = std::string(ZEB_SOURCE_DIR) + "/data/";
  const std::string base = dir + "/";
  dictionary.SetSysFilePath(sys.c_str());
  dictionary.SetAdmFilePath(base.c_str());
  dictionary.SetUserFilePath(base.c_str());
  EXPECT_TRUE(dictionary.Open("zebwrap.dd"));
  CTable* table = dictionary.GetTable(kOperationsTable);
  EXPECT_TRUE(table->OpenAccess(SMC_EXCLUSIVE, SC_SAFE)) << table->m_nLastError;
  work(table);
  dictionary.Close();
}

// Applies `change` to every opening-balance operation of the base in `dir`
// and stores those it changed (it returns true for them); their count.
int ChangeOpeningOperations(const std::string& dir,
                            const std::function<bool(OperationRecord&)>& change) {
  int changed = 0;
  WithOperations(dir, [&](CTable* table) {
    // In record order: a changed date moves no record of this walk.
    OperationRecord operation(table);
    for (bool on = operation.Goto(NC_FIRST, 1); on; on = operation.Goto(NC_NEXT, 1)) {
      if (operation.m_text.rfind(kOpeningText, 0) == 0 && change(operation)) {
        EXPECT_TRUE(operation.Update()) << operation.m_nLastError;
        ++changed;
      }
    }
  });
  return changed;
}

// A difference operation of zero between the opening-balance account and
// the difference account, numbered after the other opening operations,
// added to the base in `dir`: what a job leaves that writes one where none
// is due, or a second one. It changes no balance. The number of operations
// added.
int AddZeroDifferenceOperation(const std::string& dir) {
  int added = 0;
  WithOperations(dir, [&](CTable* table) {
    OperationRecord operation(table);
    int32_t last = 0;
    for (bool on = operation.Goto(NC_FIRST, 1); on; on = operation.Goto(NC_NEXT, 1)) {
      if (operation.m_text.rfind(kOpeningText, 0) == 0)
        last = std::max(last, operation.m_lNumber);
    }
    // A copy of the last opening operation, made a difference operation.
    bool on = operation.Goto(NC_FIRST, 1);
    while (on && !(operation.m_text.rfind(kOpeningText, 0) == 0 && operation.m_lNumber == last))
      on = operation.Goto(NC_NEXT, 1);
    ASSERT_TRUE(on) << "no opening operation to copy";
    operation.m_text = kOpeningText + std::string(" Разн."_ansi);
    std::snprintf(operation.m_debitAccount, sizeof operation.m_debitAccount, "%-3s", "00");
    std::snprintf(operation.m_debitSubaccount, sizeof operation.m_debitSubaccount, "%3s", "");
    std::snprintf(operation.m_creditAccount, sizeof operation.m_creditAccount, "%-3s", "91");
    std::snprintf(operation.m_creditSubaccount, sizeof operation.m_creditSubaccount, "%3s", "");
    std::snprintf(operation.m_debitSubconto, sizeof operation.m_debitSubconto, "%20s", "");
    std::snprintf(operation.m_creditSubconto, sizeof operation.m_creditSubconto, "%20s", "");
    operation.m_amount = 0;
    operation.m_currencyAmount = 0;
    operation.m_quantity = 0;
    operation.m_currency = "   ";
    operation.m_lNumber = last + 1;
    EXPECT_TRUE(operation.New()) << operation.m_nLastError;
    ++added;
  });
  return added;
}

bool DayBeforeTheBalanceDate(OperationRecord& operation) {
  operation.m_date -= 1;
  return true;
}

// A credit operation (the opening-balance account on the debit side) turned
// into a debit operation of negative sums: the same net posting.
bool NegativeSumsInPlaceOfACreditOperation(OperationRecord& operation) {
  if (std::string(operation.m_debitAccount) != "00 ") {
    return false;
  }
  std::swap(operation.m_debitAccount, operation.m_creditAccount);
  std::swap(operation.m_debitSubaccount, operation.m_creditSubaccount);
  std::swap(operation.m_debitSubconto, operation.m_creditSubconto);
  operation.m_amount = -operation.m_amount;
  operation.m_currencyAmount = -operation.m_currencyAmount;
  operation.m_quantity = -operation.m_quantity;
  return true;
}

bool BlankJournalCode(OperationRecord& operation) {
  operation.m_journal = "  ";
  return true;
}

struct SpoiltBase {
  const char* what;
  const char* baseCurrencyOfTheRun;              // the job's base currency
  std::function<bool(OperationRecord&)> change;  // none: the job's base as it is
  std::vector<std::string> refusal;              // texts the check prints
  const char* divisor = kDivisor;                // of the job and of the check
  bool addZeroDifference = false;                // AddZeroDifferenceOperation
};

TEST(CheckRollUp, RefusesOpeningOperationsThatCarryTheRightSumsWrongly) {
  TempDir dir("check_rollup");
  const std::string old = dir.Path("old");
  const CommandResult made =
      RunCommand({Bin("zebwrap-sample"), "--dir", old, "--operations", "2000", "--seed", "11"});
  ASSERT_EQ(made.exit_code, 0) << Output(made);
  // The job rebuilds the old base's work tables: each run starts from a copy.
  const auto rollUp = [&](const std::string& name, const char* baseCurrency, const char* divisor) {
    fs::copy(old, dir.Path(name + "-old"), fs::copy_options::recursive);
    RollUp(dir.Path(name + "-old"), dir.Path(name), baseCurrency, divisor);
  };
  // Denominated, with its difference operation; and without a divisor,
  // where no difference is due.
  for (const char* divisor : {kDivisor, "0"}) {
    const std::string name = std::string("good-") + divisor;
    rollUp(name, kBaseCurrency, divisor);
    const CommandResult good = Check(old, dir.Path(name), divisor);
    ASSERT_EQ(good.exit_code, 0) << Output(good);
    EXPECT_NE(good.out.find("\nOK\n"), std::string::npos) << good.out;
    std::printf("unspoilt, divisor %s: %s", divisor, good.out.c_str());
  }

  const SpoiltBase cases[] = {
      {"opening operations dated the day before the balance date",
       kBaseCurrency,
       DayBeforeTheBalanceDate,
       {"dated '19990629', not the balance date 19990630"}},
      {"negative amounts in place of mirror-image credit operations",
       kBaseCurrency,
       NegativeSumsInPlaceOfACreditOperation,
       {": negative OPSUM -"}},
      {"base-currency amounts not divided", "", nullptr, {"MISMATCH balance (", "'840'"}},
      {"blank journal codes", kBaseCurrency, BlankJournalCode, {"journal '  ', not 'ДН'"}},
      {"a difference operation of zero where none is due",
       kBaseCurrency,
       nullptr,
       {"1 difference operations written, 0 due"},
       "0",
       true},
      {"a second difference operation, of zero",
       kBaseCurrency,
       nullptr,
       {"2 difference operations written, 1 due"},
       kDivisor,
       true},
  };
  int n = 0;
  for (const SpoiltBase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string spoilt = "spoilt-" + std::to_string(n++);
    rollUp(spoilt, c.baseCurrencyOfTheRun, c.divisor);
    if (c.change) {
      EXPECT_GT(ChangeOpeningOperations(dir.Path(spoilt), c.change), 0);
    }
    if (c.addZeroDifference) {
      EXPECT_EQ(AddZeroDifferenceOperation(dir.Path(spoilt)), 1);
    }
    const CommandResult check = Check(old, dir.Path(spoilt), c.divisor);
    EXPECT_EQ(check.exit_code, 1) << Output(check);
    EXPECT_EQ(check.out.find("\nOK\n"), std::string::npos) << check.out;
    const size_t first = check.out.find("MISMATCH");
    std::printf("%s:\n%s", c.what,
                check.out.substr(first == std::string::npos ? 0 : first).c_str());
    for (const std::string& text : c.refusal) {
      EXPECT_NE(check.out.find(text), std::string::npos) << text << "\n" << Output(check);
    }
  }
}

}  // namespace
