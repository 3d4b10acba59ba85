// Roll-ups of small bases crafted for one fault each, run through the built
// program in batch mode and judged from outside: the new base by the
// independent check (tests/rollup/check_rollup.py, python3-dbfread only),
// and every refusal by both directories' bytes, which must be as they were.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <iterator>

#include <map>
#include <string>
#include <vector>

#include "runtime/ansi_literal.h"
#include "support/file_bytes.h"
#include "support/run_command.h"
#include "test_base.h"
#include "xbase/dbf_file.h"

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
    ::testing::Values(
        Refusal{"same_directory", {}, "old", kSame},
        Refusal{"same_directory_with_slash", {}, "old/", kSame},
        Refusal{"same_directory_with_dot", {}, "./old", kSame},
        Refusal{"same_directory_through_a_link", {}, "link", kSame},
        Refusal{"negative_divisor", WithDivisor("-5"), "new", kBadDivisor},
        Refusal{"fractional_divisor", WithDivisor("1.5"), "new", kBadDivisor},
        Refusal{"divisor_with_exponent", WithDivisor("1e3"), "new", kBadDivisor},
        Refusal{"divisor_of_letters", WithDivisor("abc"), "new", kBadDivisor},
        Refusal{"divisor_beyond_32_bits", WithDivisor("4294967296"), "new", kBadDivisor},
        Refusal{"divisor_one_beyond_the_largest", WithDivisor("2147483648"), "new", kBadDivisor},
        Refusal{"opening_account_not_in_chart", WithAccounts("01", "91"), "new",
                "Счет 01 отсутствует в плане счетов!"},
        Refusal{"opening_account_blank", WithAccounts("", "91"), "new",
                "Не указан счет для проводок входящих остатков!"},
        Refusal{"difference_account_not_in_chart", WithAccounts("00", "91.7"), "new",
                "Счет 91.7 отсутствует в плане счетов!"},
        Refusal{"difference_account_blank", WithAccounts("00", " "), "new",
                "Не указан счет для списания разницы остатков!"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// The largest divisor the job takes, the largest 32-bit integer, divides as
// any other (one more is refused, above).
TEST(CraftedBase, LargestDivisorIsTaken) {
  TestBase base("largest_divisor");
  FillSmallBase(base);
  base.Add(Account("01"));
  base.Add(Account("80"));
  // Large enough to leave 46566.13 after the division.
  base.Add(Entry(k1999_03_10, "01", "80", 99999999999999.99L));
  base.Close();
  JobParams p;
  p.divisor = "2147483647";
  const auto ran = RunJob(base.OldDir(), base.NewDir(), p);
  ASSERT_EQ(ran.exit_code, 0) << Describe(ran);
  EXPECT_NE(ran.err.find("Перенос информации завершен успешно"), std::string::npos);
  const auto check = Check(base.OldDir(), base.NewDir(), p);
  EXPECT_EQ(check.exit_code, 0) << Describe(check);
}

// Every file but the work tables, which a job that opened the existing base
// empties (and may fill) before it refuses.
std::map<std::string, std::string> FilesBesideWorkTables(const std::string& dir) {
  std::map<std::string, std::string> files = Files(dir);
  for (auto at = files.begin(); at != files.end();) {
    std::string lower = at->first;
    for (char& c : lower) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const bool work = lower.starts_with("zebwrap.") || lower.starts_with("zebentr.");
    at = work ? files.erase(at) : std::next(at);
  }
  return files;
}

// A journal amount as large as OPSUM N(19,2) holds gives a credit balance
// that the work table must hold as well, with and without a divisor.
TEST(CraftedBase, LargestJournalAmountsGiveBalancesTheWorkTableHolds) {
  for (const char* divisor : {"0", kDenominated}) {
    TestBase base(std::string("large_") + divisor);
    base.Add(Account("00").Text(std::string("Вспомогательный *"_ansi)));
    base.Add(Account("91"));
    base.Add(Account("51"));
    base.Add(Account("80"));
    base.Add(Account("01"));
    base.Add(Entry(k1999_03_10, "51", "80", 5000000000000000.00L));
    base.Add(Entry(k1999_03_10, "01", "51", 9999999999999999.99L));
    base.Close();
    JobParams p;
    p.divisor = divisor;
    const auto ran = RunJob(base.OldDir(), base.NewDir(), p);
    ASSERT_EQ(ran.exit_code, 0) << divisor << "\n" << Describe(ran);
    const auto check = Check(base.OldDir(), base.NewDir(), p);
    EXPECT_EQ(check.exit_code, 0) << divisor << "\n" << Describe(check);
  }
}

// A balance that no operation can hold stops the job before the target is
// touched, naming the account and the amount.
TEST(CraftedBase, BalanceBeyondTheJournalsColumnIsRefusedWithItsAccountAndAmount) {
  TestBase base("beyond");
  FillSmallBase(base);
  base.Add(Account("01"));
  base.Add(Account("80"));
  base.Add(Account("81"));
  base.Add(Entry(k1999_03_10, "01", "80", 9999999999999999.99L));
  base.Add(Entry(k1999_03_10, "01", "81", 9999999999999999.99L));
  base.Close();
  const auto oldBefore = FilesBesideWorkTables(base.OldDir());
  const auto newBefore = Files(base.NewDir());
  JobParams p;
  p.divisor = "0";
  const auto ran = RunJob(base.OldDir(), base.NewDir(), p);
  EXPECT_EQ(ran.exit_code, 1) << Describe(ran);
  EXPECT_NE(ran.err.find("Остаток 19999999999999999.98 по счету 01 не помещается в проводку!"),
            std::string::npos)
      << Describe(ran);
  EXPECT_TRUE(FilesBesideWorkTables(base.OldDir()) == oldBefore);
  EXPECT_TRUE(Files(base.NewDir()) == newBefore);
}

// Many postings can sum beyond what the work table holds, although each
// journal amount fits: the job names the balance and writes nothing.
TEST(CraftedBase, BalanceBeyondTheWorkTableIsRefusedWithItsAccountAndAmount) {
  TestBase base("beyond_work_table");
  FillSmallBase(base);
  base.Add(Account("01"));
  base.Add(Account("80"));
  for (int n = 0; n < 12; ++n) {
    base.Add(Entry(k1999_03_10, "01", "80", 9000000000000000.00L));
  }
  base.Close();
  const auto oldBefore = FilesBesideWorkTables(base.OldDir());
  const auto newBefore = Files(base.NewDir());
  JobParams p;
  p.divisor = "0";
  const auto ran = RunJob(base.OldDir(), base.NewDir(), p);
  EXPECT_EQ(ran.exit_code, 1) << Describe(ran);
  EXPECT_NE(ran.err.find("Остаток 108000000000000000.00 по счету 01 не помещается в таблицу "
                         "остатков!"),
            std::string::npos)
      << Describe(ran);
  EXPECT_EQ(ran.err.find("Непоправимая ошибка"), std::string::npos) << Describe(ran);
  EXPECT_TRUE(FilesBesideWorkTables(base.OldDir()) == oldBefore);
  EXPECT_TRUE(Files(base.NewDir()) == newBefore);
}

// A work table left by an older version with narrower sums is made anew.
TEST(CraftedBase, WorkTableOfTheOldWidthIsMadeAnew) {
  TestBase base("old_width");
  FillSmallBase(base);
  base.Close();
  for (const char* name : {"zebwrap.dbf", "zebwrap.cdx"}) {
    ::unlink((base.OldDir() + name).c_str());
  }
  xbase::DbfFile old;
  ASSERT_EQ(old.Create(base.OldDir() + "zebwrap.dbf",
                       {{"BLACC", 'C', 3, 0},
                        {"BLSUBACC", 'C', 3, 0},
                        {"BLSUBK", 'C', 20, 0},
                        {"BLVAL", 'C', 3, 0},
                        {"BLSUM", 'N', 19, 2},
                        {"BLVSUM", 'N', 19, 2},
                        {"BLQTY", 'N', 19, 2},
                        {"BLPASS", 'N', 5, 0}},
                       false),
            xbase::OpenStatus::kOpened);
  old.Close();
  const JobParams p;
  const auto ran = RunJob(base.OldDir(), base.NewDir(), p);
  ASSERT_EQ(ran.exit_code, 0) << Describe(ran);
  const auto check = Check(base.OldDir(), base.NewDir(), p);
  EXPECT_EQ(check.exit_code, 0) << Describe(check);
}

// A base rolled up to 01.07.1999 in the target: a repeat roll-up at that
// date writes its opening balances again, once; at another date, later or
// earlier, it would count the first roll-up's balances twice (or drop the
// operations between the two dates), and is refused.
TEST(CraftedBase, RepeatRollUpOnlyAtTheDateOfTheBaseItRepeats) {
  TestBase base("repeat");
  FillSmallBase(base);
  base.Close();
  const JobParams first;
  ASSERT_EQ(RunJob(base.OldDir(), base.NewDir(), first).exit_code, 0);

  const auto repeated = RunJob(base.OldDir(), base.NewDir(), first);
  ASSERT_EQ(repeated.exit_code, 0) << Describe(repeated);
  EXPECT_NE(repeated.err.find("В выбранном каталоге информационная база уже существует, "
                              "свернутая на 01.07.1999\n"
                              "Будет выполняться повторная свертка остатков! Продолжить?"),
            std::string::npos)
      << Describe(repeated);
  const auto check = Check(base.OldDir(), base.NewDir(), first);
  EXPECT_EQ(check.exit_code, 0) << Describe(check);

  const auto oldBefore = Files(base.OldDir());
  const auto newBefore = Files(base.NewDir());
  for (const char* other : {"01.10.1999", "01.04.1999"}) {
    SCOPED_TRACE(other);
    JobParams p;
    p.date = other;
    const auto refused = RunJob(base.OldDir(), base.NewDir(), p);
    EXPECT_EQ(refused.exit_code, 1) << Describe(refused);
    EXPECT_NE(refused.err.find("Информационная база в выбранном каталоге свернута на 01.07.1999! "
                               "Повторная свертка на " +
                               std::string(other) + " невозможна!"),
              std::string::npos)
        << Describe(refused);
    EXPECT_TRUE(Files(base.OldDir()) == oldBefore);
    EXPECT_TRUE(Files(base.NewDir()) == newBefore);
  }
}

// A directory without a base is not taken for one: nothing is created in
// it, and the job says why it stops. The journal, the system record and
// the chart of accounts must each be there: opening the base would create a
// missing one empty, and the job would report success over nothing (the
// other tables, and a missing index, are repaired as the base is opened).
TEST(CraftedBase, SourceWithoutABaseIsRefused) {
  struct Case {
    const char* name;
    const char* missing;  // the one data file taken away; none: an empty directory
  };
  const Case cases[] = {
      {"no_base", nullptr},
      {"no_journal", "ZEBOPER.DBF"},
      {"no_system_record", "ZEBSYS0.DBF"},
      {"no_chart", "ZEBACC.DBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBase base(c.name);
    std::string source = base.Root() + "/empty";
    if (c.missing == nullptr) {
      base.Close();
      ASSERT_EQ(::mkdir(source.c_str(), 0777), 0);
      zeb_test::WriteWholeFile(source + "/notes.txt", "notes");
    } else {
      FillSmallBase(base);
      base.Close();
      source = base.Root() + "/old";
      ASSERT_EQ(::unlink((source + "/" + c.missing).c_str()), 0);
    }
    const auto sourceBefore = Files(source);
    const auto newBefore = Files(base.NewDir());
    const auto ran = RunJob(source, base.NewDir(), JobParams{});
    EXPECT_EQ(ran.exit_code, 1) << Describe(ran);
    EXPECT_NE(ran.err.find("Не обнаружена информационная база в каталоге " + source),
              std::string::npos)
        << Describe(ran);
    EXPECT_TRUE(Files(source) == sourceBefore) << "the directory of the base was changed";
    EXPECT_TRUE(Files(base.NewDir()) == newBefore) << "the target was changed";
  }
}

// Command lines that cannot mean what they say stop before the job starts:
// nothing is written, and the job does not run on the settings' defaults.
TEST(CraftedBase, WrongCommandLinesChangeNothing) {
  TestBase base("command_line");
  FillSmallBase(base);
  base.Close();
  const auto oldBefore = Files(base.OldDir());
  struct Case {
    std::vector<std::string> extra;
    const char* locale;  // the message is in the help's language
    const char* message;
  };
  const Case cases[] = {
      {{"-y"}, "ru_RU.UTF-8", "Неизвестный параметр: -y"},
      {{"stray"}, "ru_RU.UTF-8", "Неизвестный параметр: stray"},
      {{"stray"}, "C.UTF-8", "unknown option: stray"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"/usr/bin/env", "LC_ALL=", "LC_MESSAGES=",
                                      std::string("LANG=") + c.locale};
    const std::vector<std::string> job = JobWords(base.OldDir(), base.NewDir(), JobParams{});
    words.insert(words.end(), job.begin(), job.end());
    words.insert(words.end(), c.extra.begin(), c.extra.end());
    const auto ran = zeb_test::RunCommand(words);
    EXPECT_NE(ran.exit_code, 0) << Describe(ran);
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << Describe(ran);
    EXPECT_TRUE(Files(base.OldDir()) == oldBefore);
    EXPECT_TRUE(Files(base.NewDir()).empty());
  }
  // "--path-to= --date 01.07.1999": an empty target, not one named
  // "--date".
  std::vector<std::string> words = JobWords(base.OldDir(), base.NewDir(), JobParams{});
  ASSERT_EQ(words[4], "--path-to");
  words[4] = "--path-to=";
  words.erase(words.begin() + 5);
  const auto ran = zeb_test::RunCommand(words);
  EXPECT_EQ(ran.exit_code, 1) << Describe(ran);
  EXPECT_NE(ran.err.find("Нет возможности создать каталог "), std::string::npos) << Describe(ran);
  EXPECT_EQ(ran.err.find("каталог --date"), std::string::npos) << Describe(ran);
  EXPECT_NE(::access("--date", F_OK), 0) << "a directory named --date was made";
  EXPECT_TRUE(Files(base.OldDir()) == oldBefore);
}

}  // namespace
