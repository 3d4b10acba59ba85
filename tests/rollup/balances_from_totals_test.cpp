// Balances from the quarterly totals: preparation of the totals of the
// balance date's quarter and the sixteen passes that leave every balance
// counted once.
#include "rollup/balances_from_totals.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "recording_job_ui.h"
#include "runtime/text_format.h"
#include "test_base.h"

namespace {

// Roll-up on the first day of the second quarter: the totals of 19991.
const CDate kRollUp(1999, 4, 1);
// Twenty blanks fill the whole subconto field, so this value stands for a balance kept on no
// object.
const std::string kBlank(20, ' ');

using Key = std::tuple<std::string, std::string, std::string, std::string>;
using Sums = std::tuple<long double, long double, long double>;

// The fixture ties one base, one recording interface and one set of job parameters together. A
// test adds accounts and totals to base_ first and then calls Run, which works on whatever the
// base holds at that moment.
class BalancesFromTotalsTest : public ::testing::Test {
 protected:
  // The base takes the name of the running test, so the tests of this suite do not work on a base
  // of the same name.
  BalancesFromTotalsTest()
      : base_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

  // Runs the job at the given date and returns the resulting balances keyed by account pair,
  // currency and subconto, so a test compares the complete set at once and an unexpected extra
  // balance fails it too.
  std::map<Key, Sums> Run(CDate rollUp = kRollUp) {
    wrap_.RollUpDate = rollUp;
    RollUpJob job{ui_, wrap_, DeriveJobValues(wrap_.params, rollUp)};
    EXPECT_TRUE(BalancesFromTotals(job));
    std::map<Key, Sums> result;
    for (const TestBalance& b : base_.Balances()) {
      // A balance must carry the number of one of the sixteen passes; a record still at 0 would
      // mean that no pass had dealt with it.
      EXPECT_GE(b.pass, 1);
      EXPECT_LE(b.pass, 16);
      result[{b.account + "." + b.subaccount, b.currency, b.subconto, ""}] = {
          b.amount, b.currencyAmount, b.quantity};
    }
    return result;
  }

  // The pair is spelled with both fields padded to three characters around the dot: "60 .   " is
  // account 60 without a subaccount, "60 .01 " is 60.01. Three blanks as currency mean none.
  static Key K(const std::string& pair, const std::string& subconto = kBlank,
               const std::string& currency = "   ") {
    return {pair, currency, subconto, ""};
  }

  TestBase base_;
  RecordingJobUi ui_;
  WrapJob wrap_;
};

// The balance date is 31.03.1999, so the totals of 19982 do not count. The passes still run and
// report themselves, and the exact list also shows that preparation reports nothing when it has no
// hundred records.
TEST_F(BalancesFromTotalsTest, NoTotalsOfTheQuarterGiveNothingInSixteenPasses) {
  base_.Add(Account("60"));
  base_.Add(Totals("19982", 'S', "60", 1000));  // another quarter
  EXPECT_TRUE(Run().empty());
  std::vector<std::string> expected;
  for (int pass = 1; pass <= 16; ++pass) {
    expected.push_back("Обработка итогов: " + FitText(std::to_string(pass), 10, TA_LEFT));
  }
  EXPECT_EQ(ui_.progress, expected);
}

// One hundred records of 19991 give one preparation text, and the sixteen passes bring the list to
// 17. The number is padded to ten characters: "100" and seven blanks.
TEST_F(BalancesFromTotalsTest, PreparationProgressEveryHundredRecords) {
  base_.Add(Account("60").Kind("12"));
  for (int i = 1; i <= 100; ++i) {
    base_.Add(
        Totals("19991", 'S', "60", 1).Subconto(Subconto("12", "", "", std::to_string(i).c_str())));
  }
  base_.Add(Totals("19992", 'S', "60", 1));
  Run();
  ASSERT_EQ(ui_.progress.size(), 17u);
  EXPECT_EQ(ui_.progress[0], "Подготовка итогов: 100       ");
}

// 1000 + 500 - 200 = 1300. Account 51, whose three figures are zero, yields no balance record at
// all, unlike the records that the passes bring down to zero in the tests below, which stay.
TEST_F(BalancesFromTotalsTest, BalanceIsOpeningPlusDebitMinusCredit) {
  base_.Add(Account("60"));
  base_.Add(Account("51"));
  base_.Add(Totals("19991", 'S', "60", 1000, 500, 200));
  base_.Add(Totals("19991", 'S', "51", 0, 0, 0));
  EXPECT_EQ(Run(), (std::map<Key, Sums>{{K("60 .   "), {1300, 0, 0}}}));
}

TEST_F(BalancesFromTotalsTest, RollUpDateInsideAQuarterTakesThatQuartersTotals) {
  base_.Add(Account("60"));
  base_.Add(Totals("19991", 'S', "60", 1000));
  base_.Add(Totals("19992", 'S', "60", 2000));
  // Balance date 14.05.1999 lies in 19992.
  EXPECT_EQ(Run(CDate(1999, 5, 15)), (std::map<Key, Sums>{{K("60 .   "), {2000, 0, 0}}}));
}

// The sums 5, 7, 9, 11, 13 and 3 differ so that one wrongly let in can be recognised in the
// result. Just the two records of 13 remain: the object keeps its 13 and the account gets 13 - 13
// = 0.
TEST_F(BalancesFromTotalsTest, TotalsTheChartDoesNotKeepAreLeftOut) {
  const std::string x12 = Subconto("12", "", "", "1");
  const std::string x13 = Subconto("13", "", "", "1");
  base_.Add(Account("41").Kind("12"));  // no quantity, no currency
  base_.Add(Totals("19991", 'K', "41", 5).Subconto(x12));
  base_.Add(Totals("19991", 'V', "41", 7).Currency("USD"));
  base_.Add(Totals("19991", 'S', "41", 9).Currency("USD"));
  base_.Add(Totals("19991", 'S', "41", 11).Subconto(x13));  // another kind: out whole
  base_.Add(Totals("19991", 'S', "41", 13).Subconto(x12));
  base_.Add(Totals("19991", 'S', "41", 13));
  // A subaccount missing from the chart: no fall-back to its account.
  base_.Add(Totals("19991", 'S', "41.05", 3).Subconto(x12));
  EXPECT_EQ(Run(),
            (std::map<Key, Sums>{{K("41 .   ", x12), {13, 0, 0}}, {K("41 .   "), {0, 0, 0}}}));
}

// The same 300 is stated on four levels. The finest record keeps it and is taken from the coarser
// ones with alternating signs: account 60 ends at 300 - 300 (60.01) - 300 (object) + 300 (both) =
// 0.
TEST_F(BalancesFromTotalsTest, ConsistentLevelsKeepTheBalanceOnTheFinestRecord) {
  const std::string x = Subconto("12", "", "", "7");
  base_.Add(Account("60").Kind("12"));
  base_.Add(Account("60.01").Kind("12"));
  base_.Add(Totals("19991", 'S', "60.01", 300).Subconto(x));
  base_.Add(Totals("19991", 'S', "60.01", 300));
  base_.Add(Totals("19991", 'S', "60", 300).Subconto(x));
  base_.Add(Totals("19991", 'S', "60", 300));
  EXPECT_EQ(Run(), (std::map<Key, Sums>{{K("60 .01 ", x), {300, 0, 0}},
                                        {K("60 .01 "), {0, 0, 0}},
                                        {K("60 .   ", x), {0, 0, 0}},
                                        {K("60 .   "), {0, 0, 0}}}));
}

// 1000 - 400 - 300 leaves 300 on the account, so the three records again add up to 1000.
TEST_F(BalancesFromTotalsTest, AccountKeepsWhatItsObjectsDoNotCarry) {
  const std::string x1 = Subconto("12", "", "", "1");
  const std::string x2 = Subconto("12", "", "", "2");
  base_.Add(Account("60").Kind("12"));
  base_.Add(Totals("19991", 'S', "60", 1000));
  base_.Add(Totals("19991", 'S', "60", 400).Subconto(x1));
  base_.Add(Totals("19991", 'S', "60", 300).Subconto(x2));
  EXPECT_EQ(Run(), (std::map<Key, Sums>{{K("60 .   "), {300, 0, 0}},
                                        {K("60 .   ", x1), {400, 0, 0}},
                                        {K("60 .   ", x2), {300, 0, 0}}}));
}

// x2 lies below x1, which has no total of its own. The passes create x1 with 0 - 250, and the
// account gets 250 - 250 + 250 = 250. Together the three records give 250, the account's total.
TEST_F(BalancesFromTotalsTest, MissingParentLevelGetsTheNegativeAndTheTotalHolds) {
  const std::string x1 = Subconto("12", "", "", "1");
  const std::string x2 = Subconto("12", "1", "", "2");
  base_.Add(Account("60").Kind("12"));
  base_.Add(Totals("19991", 'S', "60", 250).Subconto(x2));
  base_.Add(Totals("19991", 'S', "60", 250));
  const auto result = Run();
  EXPECT_EQ(result, (std::map<Key, Sums>{{K("60 .   ", x2), {250, 0, 0}},
                                         {K("60 .   ", x1), {-250, 0, 0}},
                                         {K("60 .   "), {250, 0, 0}}}));
}

TEST_F(BalancesFromTotalsTest, SharedAndExclusiveUseGiveTheSame) {
  // In shared use every combination is looked up in the index; in exclusive
  // use balances met again are reached by their addresses.
  const std::string x1 = Subconto("12", "", "", "1");
  const std::string x2 = Subconto("12", "1", "", "2");
  for (bool shared : {false, true}) {
    // The mode is changed while the base is closed, and each round opens a different directory, so
    // the second does not add its totals to those of the first.
    base_.Close();
    base_.opener.shared = shared;
    base_.Open(shared ? base_.NewDir() : base_.OldDir());
    base_.Add(Account("60").Kind("12"));
    base_.Add(Account("60.01").Kind("12"));
    base_.Add(Totals("19991", 'S', "60.01", 250).Subconto(x2));
    base_.Add(Totals("19991", 'S', "60.01", 250).Subconto(x1));
    base_.Add(Totals("19991", 'S', "60.01", 400));
    base_.Add(Totals("19991", 'S', "60", 400));
    // The level-2 object takes 250 from its parent and the account; its copy
    // on the account (-250) gives the account-level record 250 back.
    EXPECT_EQ(Run(), (std::map<Key, Sums>{{K("60 .01 ", x2), {250, 0, 0}},
                                          {K("60 .01 ", x1), {0, 0, 0}},
                                          {K("60 .01 "), {150, 0, 0}},
                                          {K("60 .   ", x2), {-250, 0, 0}},
                                          {K("60 .   ", x1), {0, 0, 0}},
                                          {K("60 .   "), {250, 0, 0}}}))
        << (shared ? "shared" : "exclusive");
  }
}

// The one stated total has both an object and a currency, so its coarser records come out of
// nothing: the amounts 100 - 100 - 100 + 100 cancel. A quantity is taken off just where an object
// is present, a currency amount just where a currency code is, hence the zeros in the other
// places.
TEST_F(BalancesFromTotalsTest, QuantityOnlyFromObjectsCurrencyOnlyFromCurrencyCodes) {
  const std::string x = Subconto("12", "", "", "1");
  base_.Add(Account("41").Kind("12").Quantity().Currency());
  base_.Add(Totals("19991", 'S', "41", 100).Subconto(x).Currency("USD"));
  base_.Add(Totals("19991", 'V', "41", 10).Subconto(x).Currency("USD"));
  base_.Add(Totals("19991", 'K', "41", 4).Subconto(x).Currency("USD"));
  EXPECT_EQ(Run(), (std::map<Key, Sums>{
                       {K("41 .   ", x, "USD"), {100, 10, 4}},
                       {K("41 .   ", x), {-100, 0, -4}},
                       {K("41 .   ", kBlank, "USD"), {-100, -10, 0}},
                       {K("41 .   "), {100, 0, 0}},
                   }));
}

}  // namespace
