// The independent check of a finished roll-up (check_rollup.py) refuses new
// bases that are wrong although their opening operations still carry the
// right net sums: each case below takes the new base the built program made
// from a generated base, spoils its opening-balance operations in one way
// through the engine (or makes it with a wrong parameter), and expects the
// check to fail and to say why. The unspoilt base passes.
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

// The job in batch mode from `from` to `to` with the base currency given.
void RollUp(const std::string& from, const std::string& to, const char* baseCurrency) {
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
                                        kDivisor,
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

CommandResult Check(const std::string& old, const std::string& created) {
  return RunCommand({"/usr/bin/python3",
                     std::string(ZEB_SOURCE_DIR) + "/tests/rollup/check_rollup.py", "--old", old,
                     "--new", created, "--date", kDate, "--divisor", kDivisor, "--base-currency",
                     kBaseCurrency, "--account", "00", "--difference-account", "91"});
}

// Applies `change` to every opening-balance operation of the base in `dir`
// and stores those it changed (it returns true for them); their count.
int ChangeOpeningOperations(const std::string& dir,
                            const std::function<bool(OperationRecord&)>& change) {
  CDataDictionary dictionary;
  const std::string sys = std::string(ZEB_SOURCE_DIR) + "/data/";
  const std::string base = dir + "/";
  dictionary.SetSysFilePath(sys.c_str());
  dictionary.SetAdmFilePath(base.c_str());
  dictionary.SetUserFilePath(base.c_str());
  EXPECT_TRUE(dictionary.Open("zebwrap.dd"));
  CTable* table = dictionary.GetTable(kOperationsTable);
  EXPECT_TRUE(table->OpenAccess(SMC_EXCLUSIVE, SC_SAFE)) << table->m_nLastError;
  int changed = 0;
  {
    // In record order: a changed date moves no record of this walk.
    OperationRecord operation(table);
    for (bool on = operation.Goto(NC_FIRST, 1); on; on = operation.Goto(NC_NEXT, 1)) {
      if (operation.m_text.rfind(kOpeningText, 0) == 0 && change(operation)) {
        EXPECT_TRUE(operation.Update()) << operation.m_nLastError;
        ++changed;
      }
    }
  }
  dictionary.Close();
  return changed;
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
};

TEST(CheckRollUp, RefusesOpeningOperationsThatCarryTheRightSumsWrongly) {
  TempDir dir("check_rollup");
  const std::string old = dir.Path("old");
  const CommandResult made =
      RunCommand({Bin("zebwrap-sample"), "--dir", old, "--operations", "2000", "--seed", "11"});
  ASSERT_EQ(made.exit_code, 0) << Output(made);
  // The job rebuilds the old base's work tables: each run starts from a copy.
  const auto rollUp = [&](const std::string& name, const char* baseCurrency) {
    fs::copy(old, dir.Path(name + "-old"), fs::copy_options::recursive);
    RollUp(dir.Path(name + "-old"), dir.Path(name), baseCurrency);
  };
  rollUp("good", kBaseCurrency);
  const CommandResult good = Check(old, dir.Path("good"));
  ASSERT_EQ(good.exit_code, 0) << Output(good);
  EXPECT_NE(good.out.find("\nOK\n"), std::string::npos) << good.out;
  std::printf("unspoilt: %s", good.out.c_str());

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
  };
  int n = 0;
  for (const SpoiltBase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string spoilt = "spoilt-" + std::to_string(n++);
    rollUp(spoilt, c.baseCurrencyOfTheRun);
    if (c.change) {
      EXPECT_GT(ChangeOpeningOperations(dir.Path(spoilt), c.change), 0);
    }
    const CommandResult check = Check(old, dir.Path(spoilt));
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
