// Roll-ups of small bases crafted for one fault each, run through the built
// program in batch mode and judged from outside: the new base by the
// independent check (tests/rollup/check_rollup.py, python3-dbfread only),
// and every refusal by both directories' bytes, which must be as they were.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/ansi_literal.h"
#include "support/file_bytes.h"
#include "support/run_command.h"
#include "test_base.h"

namespace {

constexpr const char* kDenominated = "1000";

std::string Bin(const char* program) {
  return std::string(ZEB_BIN_DIR) + "/" + program;
}

// What a job is told besides its two directories.
struct JobParams {
  std::string date = "01.07.1999";
  std::string divisor = kDenominated;
  std::string account = "00";
  std::string difference = "91";
  std::string prices;
  std::string parameters;
};

std::vector<std::string> JobWords(const std::string& from, const std::string& to,
                                  const JobParams& p) {
  return {Bin("zebwrap"),
          "--batch",
          "--path-from",
          from,
          "--path-to",
          to,
          "--date",
          p.date,
          "--divisor",
          p.divisor,
          "--base-currency",
          "",
          "--account",
          p.account,
          "--difference-account",
          p.difference,
          "--no-denominate",
          "",
          "--prices",
          p.prices,
          "--parameters",
          p.parameters};
}

zeb_test::CommandResult RunJob(const std::string& from, const std::string& to, const JobParams& p,
                               const std::vector<std::string>& extra = {"--yes"}) {
  std::vector<std::string> words = JobWords(from, to, p);
  words.insert(words.end(), extra.begin(), extra.end());
  return zeb_test::RunCommand(words);
}

// The independent check of the base in `to`, its balances recomputed from
// the journal of `journal`.
zeb_test::CommandResult Check(const std::string& old, const std::string& to, const JobParams& p,
                              const std::string& journal = "") {
  return zeb_test::RunCommand({"/usr/bin/python3",
                               std::string(ZEB_SOURCE_DIR) + "/tests/rollup/check_rollup.py",
                               "--old",
                               old,
                               "--journal",
                               journal.empty() ? old : journal,
                               "--new",
                               to,
                               "--date",
                               p.date,
                               "--divisor",
                               p.divisor,
                               "--account",
                               p.account,
                               "--difference-account",
                               p.difference,
                               "--prices",
                               p.prices,
                               "--parameters",
                               p.parameters});
}

std::string Describe(const zeb_test::CommandResult& r) {
  return "exit " + std::to_string(r.exit_code) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

// Every file of a directory with its bytes.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> files;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(d)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        files[name] = zeb_test::ReadWholeFile(dir + "/" + name);
      }
    }
    ::closedir(d);
  }
  return files;
}

const CDate k1999_03_10(1999, 3, 10);

// Two balances of every amount: the debit account holds it, the credit
// account its negative; with a divisor of 1000 each lies on, or next to, a
// half kopeck.
TEST(CraftedBase, HalfKopecksOfLargeAmountsRoundAwayFromZero) {
  TestBase base("halves");
  const long double amounts[] = {5.00L,
                                 15.00L,
                                 25.00L,
                                 1005.00L,
                                 17175942255.00L,
                                 10000000005.00L,
                                 123456789012345.00L,
                                 99999999999995.00L,
                                 17175942254.99L,
                                 17175942255.01L};
  int n = 0;
  for (const long double amount : amounts) {
    const std::string debit = "D" + std::to_string(n);
    const std::string credit = "C" + std::to_string(n);
    base.Add(Account(debit));
    base.Add(Account(credit));
    base.Add(Entry(k1999_03_10, debit, credit, amount));
    ++n;
  }
  base.Add(Account("00").Text(std::string("Вспомогательный *"_ansi)));
  base.Add(Account("91"));
  base.AddSubconto(Subconto("3", "", "", "1"), 17175942255.00L);
  base.AddSubconto(Subconto("3", "", "", "2"), 99999999999995.00L);
  base.AddConstant('M', "M    3" + std::string(20, ' ') + "   2", "17175942255");
  base.AddConstant('M', "M    3" + std::string(20, ' ') + "   2", "99999999999995");
  base.Close();

  JobParams p;
  p.prices = "3";
  p.parameters = "3.2";
  const auto ran = RunJob(base.OldDir(), base.NewDir(), p);
  ASSERT_EQ(ran.exit_code, 0) << Describe(ran);
  EXPECT_NE(ran.err.find("Перенос информации завершен успешно"), std::string::npos);
  const auto check = Check(base.OldDir(), base.NewDir(), p);
  EXPECT_EQ(check.exit_code, 0) << Describe(check);
  EXPECT_NE(check.out.find("prices changed 2, parameters changed 2"), std::string::npos)
      << check.out;
}

// A small base of one quarter with a chart that holds the job's accounts.
void FillSmallBase(TestBase& base) {
  base.Add(Account("00").Text(std::string("Вспомогательный *"_ansi)));
  base.Add(Account("91"));
  base.Add(Account("51"));
  base.Add(Account("60"));
  base.Add(Entry(k1999_03_10, "60", "51", 1234567.89L));
  base.Add(Entry(CDate(1999, 8, 10), "51", "60", 100.00L));
}

struct Refusal {
  const char* name;
  // How the job is set apart from a sound one: its parameters, the target
  // directory (from the base's root: "new", or "old" spelled another way)
  // and further words.
  JobParams params;
  std::string target = "new";
  const char* message;
};

class RefusalTest : public ::testing::TestWithParam<Refusal> {};

// Refused before anything is written: exit status 1, the message, and both
// directories byte for byte as they were.
TEST_P(RefusalTest, StopsWithItsMessageAndChangesNothing) {
  const Refusal& r = GetParam();
  TestBase base(std::string("refusal_") + r.name);
  FillSmallBase(base);
  base.Close();
  ASSERT_EQ(::symlink((base.Root() + "/old").c_str(), (base.Root() + "/link").c_str()), 0);
  const auto oldBefore = Files(base.OldDir());
  const auto newBefore = Files(base.NewDir());

  const auto ran = RunJob(base.OldDir(), base.Root() + "/" + r.target, r.params);

  EXPECT_EQ(ran.exit_code, 1) << Describe(ran);
  EXPECT_NE(ran.err.find(r.message), std::string::npos) << Describe(ran);
  EXPECT_EQ(ran.err.find("Перенос информации завершен успешно"), std::string::npos);
  EXPECT_TRUE(Files(base.OldDir()) == oldBefore) << "the existing base was changed";
  EXPECT_TRUE(Files(base.NewDir()) == newBefore) << "the target was changed";
}

JobParams WithDivisor(const char* divisor) {
  JobParams p;
  p.divisor = divisor;
  return p;
}

JobParams WithAccounts(const char* account, const char* difference) {
  JobParams p;
  p.account = account;
  p.difference = difference;
  return p;
}

constexpr const char* kSame = "Каталоги существующей и новой информационной базы совпадают!";
constexpr const char* kBadDivisor = "Неверно указан делитель!";

INSTANTIATE_TEST_SUITE_P(
    CraftedBase, RefusalTest,
    ::testing::Values(Refusal{"same_directory", {}, "old", kSame},
                      Refusal{"same_directory_with_slash", {}, "old/", kSame},
                      Refusal{"same_directory_with_dot", {}, "./old", kSame},
                      Refusal{"same_directory_through_a_link", {}, "link", kSame},
                      Refusal{"negative_divisor", WithDivisor("-5"), "new", kBadDivisor},
                      Refusal{"fractional_divisor", WithDivisor("1.5"), "new", kBadDivisor},
                      Refusal{"divisor_with_exponent", WithDivisor("1e3"), "new", kBadDivisor},
                      Refusal{"divisor_of_letters", WithDivisor("abc"), "new", kBadDivisor},
                      Refusal{"divisor_beyond_32_bits", WithDivisor("4294967296"), "new",
                              kBadDivisor},
                      Refusal{"opening_account_not_in_chart", WithAccounts("01", "91"), "new",
                              "Счет 01 отсутствует в плане счетов!"},
                      Refusal{"opening_account_blank", WithAccounts("", "91"), "new",
                              "Не указан счет для проводок входящих остатков!"},
                      Refusal{"difference_account_not_in_chart", WithAccounts("00", "91.7"), "new",
                              "Счет 91.7 отсутствует в плане счетов!"},
                      Refusal{"difference_account_blank", WithAccounts("00", " "), "new",
                              "Не указан счет для списания разницы остатков!"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

}  // namespace
