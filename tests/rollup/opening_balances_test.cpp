// Opening balances written from the balance work table: denomination,
// rounding difference, numbering, status and the removal of an earlier run.
#include "rollup/opening_balances.h"

#include <gtest/gtest.h>

#include "model/base_globals.h"
#include "model/operation_record.h"
#include "model/sys_records.h"
#include "model/table_numbers.h"
#include "recording_job_ui.h"
#include "rollup/account_pair.h"
#include "rollup/operation_numbering.h"
#include "runtime/ansi_literal.h"
#include "runtime/text_format.h"
#include "test_base.h"

namespace {

// Puts balances into the work table, has WriteOpeningBalances turn them into operations on the day
// before the roll-up, and compares the journal rows. Postings() reduces rows to accounts and
// rounded sums; date, number, status and text are checked separately. The second fixture reuses
// the same base and tests the numbering and the status calculation on their own. The number cache
// is global and outlives a run, so it is reset for each test, while two runs within one test share
// it.
const CDate kRollUp(1999, 4, 1);
const CDate kBalanceDate(1999, 3, 31);
const std::string kBlank(20, ' ');
// Through named views: clang 14 crashes on a variable initialised from the
// literal itself.
constexpr std::string_view kTextView = "Авт. Входящий остаток на 31.03.99"_ansi;
constexpr std::string_view kDifferenceSuffix = " Разн."_ansi;
const std::string kText(kTextView);
// The difference text begins with the plain one, so a comparison over the length of kText matches
// both kinds of operation.
const std::string kDifferenceText = kText + std::string(kDifferenceSuffix);

// Account and subaccount must come already padded to three characters, and the subconto to twenty,
// as the expected postings are built from the same widths. A positive amount is a debit balance, a
// negative one a credit balance.
TestBalance Balance(const std::string& account, const std::string& subaccount, long double amount,
                    long double quantity = 0, const std::string& subconto = kBlank,
                    const std::string& currency = "   ", long double currencyAmount = 0) {
  TestBalance b;
  b.account = account;
  b.subaccount = subaccount;
  b.amount = amount;
  b.quantity = quantity;
  b.subconto = subconto;
  b.currency = currency;
  b.currencyAmount = currencyAmount;
  return b;
}

// What an operation posts, for comparing: debit and credit pairs, sums.
struct Posting {
  std::string debit, credit;
  std::string amount, currencyAmount, quantity;
  std::string currency;
  // Compares all members as text. Sums were rounded when the text was made, so binary noise in a
  // long double cannot cause a mismatch.
  friend bool operator==(const Posting&, const Posting&) = default;
};

std::ostream& operator<<(std::ostream& out, const Posting& p) {
  return out << p.debit << " / " << p.credit << " " << p.amount << " " << p.currencyAmount << " "
             << p.quantity << " [" << p.currency << "]";
}

std::string Money(long double value) {
  return TrimText(RealToText(value, 20, 2, TA_RIGHT));
}

std::vector<Posting> Postings(const std::vector<TestJournalRow>& rows) {
  std::vector<Posting> postings;
  for (const TestJournalRow& r : rows) {
    // Pairs look like "60 .01 " followed by the twenty characters of the subconto, the form that
    // Side() builds for the expected values.
    postings.push_back({r.debitAccount + "." + r.debitSubaccount + r.debitSubconto,
                        r.creditAccount + "." + r.creditSubaccount + r.creditSubconto,
                        Money(r.amount), Money(r.currencyAmount),
                        TrimText(RealToText(r.quantity, 20, 3, TA_RIGHT)), r.currency});
  }
  return postings;
}

class OpeningBalancesTest : public ::testing::Test {
 protected:
  OpeningBalancesTest() : base_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    // Without this, numbers would go on from whichever test ran before, and the checks for numbers
    // starting at 1 would depend on the order of the tests.
    TheOperationNumberCache() = {};
    wrap_.RollUpDate = kRollUp;
    // The defaults most tests start from: amounts divided by 1000, account 00 on the opposite
    // side, the difference on account 91, and RUB as the main currency.
    wrap_.params.DenRate = "1000";
    wrap_.params.DenSch = "00";
    wrap_.params.DenSchDelta = "91";
    wrap_.params.DenMainVal = "RUB";
  }

  // The job is built anew at each call, so parameters changed in the test body take effect, also
  // between two runs.
  OpeningBalancesResult Write() {
    RollUpJob job{ui_, wrap_, DeriveJobValues(wrap_.params, kRollUp)};
    return WriteOpeningBalances(job);
  }

  static std::string Side(const std::string& pair, const std::string& subconto = kBlank) {
    return pair + subconto;
  }

  TestBase base_;
  RecordingJobUi ui_;
  WrapJob wrap_;
};

// The sign picks the side and the posted amount is unsigned: -1234567.89 becomes 1234.57 on the
// credit of 60.01. For account 41, 4.99 / 1000 rounds to 0.00 and is written as 0.01 because the
// balance has a subconto; with a quantity of -3 it goes to the credit although the amount was
// positive.
TEST_F(OpeningBalancesTest, DenominatedAmountsAndTheirSides) {
  const std::string x = Subconto("12", "", "", "1");
  base_.Add(Account("41").Kind("12").Quantity());
  base_.Add(Account("60"));
  base_.Add(Balance("60 ", "   ", 1234567.89L));
  base_.Add(Balance("60 ", "01 ", -1234567.89L));
  base_.Add(Balance("41 ", "   ", 4.99L, 3, x));
  base_.Add(Balance("41 ", "   ", -4.99L, -3, Subconto("12", "", "", "2")));
  // The 0.01 in place of an amount rounded to 0 takes the quantity's sign.
  base_.Add(Balance("41 ", "   ", 4.99L, -3, Subconto("12", "", "", "3")));
  base_.Add(Balance("41 ", "   ", -4.99L, 3, Subconto("12", "", "", "4")));
  base_.Add(Balance("60 ", "02 ", 4.99L));       // rounds to 0, no subconto: nothing
  // The amount is positive and the quantity negative, so 100.00 is debited with no quantity, and
  // 2.000 is credited with no amount.
  base_.Add(Balance("62 ", "   ", 100000, -2));  // both signs: two operations
  Write();
  EXPECT_EQ(Postings(base_.Journal()),
            (std::vector<Posting>{
                {Side("60 .   "), Side("00 .   "), "1234.57", "0.00", "0.000", "   "},
                {Side("00 .   "), Side("60 .01 "), "1234.57", "0.00", "0.000", "   "},
                {Side("41 .   ", x), Side("00 .   "), "0.01", "0.00", "3.000", "   "},
                {Side("00 .   "), Side("41 .   ", Subconto("12", "", "", "2")), "0.01", "0.00",
                 "3.000", "   "},
                {Side("00 .   "), Side("41 .   ", Subconto("12", "", "", "3")), "0.01", "0.00",
                 "3.000", "   "},
                {Side("41 .   ", Subconto("12", "", "", "4")), Side("00 .   "), "0.01", "0.00",
                 "3.000", "   "},
                {Side("62 .   "), Side("00 .   "), "100.00", "0.00", "0.000", "   "},
                {Side("00 .   "), Side("62 .   "), "0.00", "0.00", "2.000", "   "},
                // The denominated amounts add up to 100.00.
                {Side("00 .   "), Side("91 .   "), "100.00", "0.00", "0.000", "   "},
            }));
}

// The balances become 1.00 and -1.00 and cancel out, so no difference operation follows and two
// rows are written for two balances.
TEST_F(OpeningBalancesTest, CommonFieldsNumberingStatusAndStamp) {
  base_.Add(Balance("60 ", "   ", 1000));
  base_.Add(Balance("51 ", "   ", -1000));
  // The clock is read before and after the run; the stamp, in seconds and right-aligned to 12
  // characters, must lie between the two readings.
  const std::time_t before = std::time(nullptr);
  const OpeningBalancesResult result = Write();
  EXPECT_EQ(result.balances, 2);
  EXPECT_EQ(result.written, 2);
  const auto rows = base_.Journal();
  ASSERT_EQ(rows.size(), 2u);
  for (size_t i = 0; i < rows.size(); ++i) {
    const TestJournalRow& r = rows[i];
    EXPECT_EQ(r.date, kBalanceDate);
    EXPECT_EQ(r.text, kText);
    EXPECT_EQ(r.journal, "ДН"_ansi);
    EXPECT_EQ(r.series, '5');
    // Numbers start at 1 because both the journal and the cache are empty.
    EXPECT_EQ(r.number, static_cast<int>(i + 1));
    EXPECT_EQ(r.kind, ' ');
    // The system record's visible interval is empty: outside it, no filter.
    EXPECT_EQ(r.status, "C~~");
    ASSERT_EQ(r.stamp.size(), 12u);
    const long stamp = std::stol(TrimText(r.stamp));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, std::time(nullptr));
    EXPECT_EQ(r.stamp, FitText(std::to_string(stamp), 12, TA_RIGHT));
  }
}

// An amount of 1 becomes 0.001, which rounds to 0, and without a subconto nothing is posted. The
// text still appears at 100, so it counts balances handled and not operations written. The
// preparation text comes even when there is nothing to remove.
TEST_F(OpeningBalancesTest, ProgressOfRemovalAndWriting) {
  for (int i = 0; i < 100; ++i) {
    base_.Add(Balance("60 ", AccountCode(std::to_string(i)), 1));
  }
  Write();
  EXPECT_EQ(ui_.progress, (std::vector<std::string>{"Подготовка к записи проводок...",
                                                    "Запись входящих остатков: 100       "}));
}

// The entry "60" exempts the account, while "62.1" exempts one subaccount and leaves 62.2 divided.
// On the currency account the main currency RUB has its currency amount divided too (3000 to
// 3.00); for USD just the amount in the main currency is divided and 4000.00 stays.
TEST_F(OpeningBalancesTest, NoDenominationListAndForeignCurrency) {
  wrap_.params.DenNotUseSchs = "60, 62.1";
  base_.Add(Account("52").Currency());
  base_.Add(Balance("60 ", "   ", 1234567.89L));
  base_.Add(Balance("62 ", "1  ", 2000));
  base_.Add(Balance("62 ", "2  ", 2000));
  base_.Add(Balance("52 ", "   ", 3000, 0, kBlank, "RUB", 3000));
  base_.Add(Balance("52 ", "   ", 4000, 0, kBlank, "USD", 4000));
  const OpeningBalancesResult result = Write();
  EXPECT_EQ(Postings(base_.Journal()),
            (std::vector<Posting>{
                {Side("60 .   "), Side("00 .   "), "1234567.89", "0.00", "0.000", "   "},
                {Side("62 .1  "), Side("00 .   "), "2000.00", "0.00", "0.000", "   "},
                {Side("62 .2  "), Side("00 .   "), "2.00", "0.00", "0.000", "   "},
                {Side("52 .   "), Side("00 .   "), "3.00", "3.00", "0.000", "RUB"},
                {Side("52 .   "), Side("00 .   "), "4.00", "4000.00", "0.000", "USD"},
                // 2 + 3 + 4 denominated: the listed accounts stay out.
                {Side("00 .   "), Side("91 .   "), "9.00", "0.00", "0.000", "   "},
            }));
  // A positive total is balanced by a credit to account 91, as the last posting above shows.
  EXPECT_EQ(result.difference, 9.0L);
  EXPECT_EQ(base_.Journal().back().text, kDifferenceText);
}

// 1004.99 becomes 1.00 and 2009.98 becomes 2.01, so amounts that cancelled out before division no
// longer do. The setting may name a subaccount, as in "91.3"; left empty, no difference operation
// is written. The asterisk stands in the text of account 62 and takes its subaccount 62.1 out of
// the total, though that balance is still posted.
TEST_F(OpeningBalancesTest, RoundingDifferenceGoesToTheDifferenceAccount) {
  struct Case {
    const char* differenceAccount;
    bool asteriskOn62;
    std::vector<Posting> difference;  // the last operation, when one is expected
  };
  const std::vector<Case> cases = {
      // 1.00 + 1.00 - 2.01: -0.01 debits the difference account.
      {"91", false, {{Side("91 .   "), Side("00 .   "), "0.01", "0.00", "0.000", "   "}}},
      {"91.3", false, {{Side("91 .3  "), Side("00 .   "), "0.01", "0.00", "0.000", "   "}}},
      {"", false, {}},
      // 62 marked with "*": 1.00 - 2.01 = -1.01.
      {"91", true, {{Side("91 .   "), Side("00 .   "), "1.01", "0.00", "0.000", "   "}}},
  };
  for (const Case& c : cases) {
    base_.Open(base_.OldDir());
    // The operations of the previous case, its balances and the account with or without the
    // asterisk must go, or they would enter this case's total.
    theDictionary.GetTable(kOperationsTable)->Clear();
    theDictionary.GetTable(kBalanceTable)->Clear();
    theDictionary.GetTable(kAccountsTable)->Clear();
    base_.Add(Account("62").Text(c.asteriskOn62 ? "расчеты *" : "расчеты"));
    base_.Add(Balance("60 ", "   ", 1004.99L));
    base_.Add(Balance("62 ", "1  ", 1004.99L));
    base_.Add(Balance("51 ", "   ", -2009.98L));
    wrap_.params.DenSchDelta = c.differenceAccount;
    Write();
    const auto postings = Postings(base_.Journal());
    // The three balances are posted in all the cases; a difference, when expected, adds one more
    // at the end.
    ASSERT_EQ(postings.size(), 3 + c.difference.size()) << c.differenceAccount;
    if (!c.difference.empty()) {
      EXPECT_EQ(postings.back(), c.difference.front()) << c.differenceAccount;
      EXPECT_EQ(base_.Journal().back().text, kDifferenceText);
    }
  }
}

// "abc" yields no divisor, so amounts are posted as they stand. They are 0.01 apart, yet no
// difference operation appears: that step belongs to denomination alone.
TEST_F(OpeningBalancesTest, WithoutDivisorNothingIsDividedAndNoDifference) {
  wrap_.params.DenRate = "abc";
  base_.Add(Balance("60 ", "   ", 1004.99L));
  base_.Add(Balance("51 ", "   ", -1004.98L));
  Write();
  EXPECT_EQ(Postings(base_.Journal()),
            (std::vector<Posting>{
                {Side("60 .   "), Side("00 .   "), "1004.99", "0.00", "0.000", "   "},
                {Side("00 .   "), Side("51 .   "), "1004.98", "0.00", "0.000", "   "},
            }));
}

TEST_F(OpeningBalancesTest, RepeatRunReplacesEarlierOpeningBalancesOnly) {
  base_.Add(Balance("60 ", "   ", 1004.99L));
  base_.Add(Balance("51 ", "   ", -2009.98L));
  // Neither row may be removed by the second run: this one has the right date but another text,
  // the next has the right text but lies a day earlier. Removal needs both to match.
  base_.Add(Entry(kBalanceDate, "60", "51", 5).Text("обычная операция"));
  base_.Add(Entry(kBalanceDate - 1, "60", "51", 6).Text(kText));
  Write();
  ASSERT_EQ(base_.Journal().size(), 2u + 3u);  // two balances and the difference
  const OpeningBalancesResult again = Write();
  // The first run wrote 1.00, -2.01 and the difference of -1.01, and the difference operation is
  // removed along with the two balances.
  EXPECT_EQ(again.removed, 3);
  const auto rows = base_.Journal();
  ASSERT_EQ(rows.size(), 5u);
  int opening = 0;
  for (const TestJournalRow& r : rows) {
    opening += r.text.compare(0, kText.size(), kText) == 0 && r.date == kBalanceDate;
  }
  EXPECT_EQ(opening, 3);
  // The numbering goes on from the cache of the first run.
  EXPECT_EQ(rows.back().number, 6);
}

class OperationNumberingTest : public OpeningBalancesTest {
 protected:
  // A new operation of the journal, not yet added.
  struct NewOperation : OperationRecord {
    // Fields are set after Goto(), and the journal is left blank so that a test can see it filled
    // in from the settings.
    NewOperation(CDate date, char series, int32_t number = 0)
        : OperationRecord(theDictionary.GetTable(kOperationsTable)) {
      Goto(NC_NONE, 1);
      m_date = date;
      m_series = series;
      m_lNumber = number;
      m_journal = "  ";
    }
  };
};

// The numbers are added as 3, 7, 5, so the next is 8 after the highest and not 6 after the latest.
// Number 40 of another series and 90 of another date do not count; a date or series without
// operations starts at 1.
TEST_F(OperationNumberingTest, NextNumberAfterTheLastOfDateAndSeries) {
  for (int n : {3, 7, 5}) {
    TestOperation op = Entry(kBalanceDate, "60", "51", 1);
    op.series = '5';
    op.number = n;
    base_.Add(op);
  }
  TestOperation other = Entry(kBalanceDate, "60", "51", 1);
  other.series = '6';
  other.number = 40;
  base_.Add(other);
  TestOperation later = Entry(kBalanceDate + 1, "60", "51", 1);
  later.series = '5';
  later.number = 90;
  base_.Add(later);

  NewOperation op(kBalanceDate, '5');
  EXPECT_TRUE(AssignOperationNumber(op, true));
  EXPECT_EQ(op.m_lNumber, 8);
  NewOperation first(kBalanceDate - 5, '5');
  EXPECT_TRUE(AssignOperationNumber(first, true));
  EXPECT_EQ(first.m_lNumber, 1);
  NewOperation series7(kBalanceDate, '7');
  EXPECT_TRUE(AssignOperationNumber(series7, false));
  EXPECT_EQ(series7.m_lNumber, 1);
  // Defaults: journal and series of the settings record.
  NewOperation blank(kBalanceDate + 1, ' ');
  EXPECT_TRUE(AssignOperationNumber(blank, true));
  EXPECT_EQ(blank.m_series, '5');
  EXPECT_EQ(blank.m_journal, "0 ");
  EXPECT_EQ(blank.m_lNumber, 91);
  // A number given that another operation has.
  NewOperation taken(kBalanceDate, '5', 7);
  EXPECT_FALSE(AssignOperationNumber(taken, true));
  // A given number has to be free but need not be the next one: 9 is accepted while the highest
  // stored is 7.
  NewOperation free(kBalanceDate, '5', 9);
  EXPECT_TRUE(AssignOperationNumber(free, true));
}

// A mark gives H, except for kind D, which is treated as unmarked. Otherwise the date decides
// between O inside the interval and C outside it, and both end dates count as inside. The last two
// characters hold the journal in mode 1, or in mode 2 when the list contains it; otherwise they
// are ~~.
TEST_F(OperationNumberingTest, StatusFromMarkIntervalAndJournalFilter) {
  struct Case {
    int16_t mark;
    char kind;
    CDate date;
    int16_t mode;
    const char* list;
    const char* status;
  };
  const CDate inside(1999, 2, 10);
  const CDate outside(1999, 5, 10);
  const Case cases[] = {
      {1, ' ', inside, 0, "", "H~~"},
      {1, 'D', inside, 0, "", "O~~"},
      {0, ' ', inside, 0, "", "O~~"},
      {0, ' ', outside, 0, "", "C~~"},
      {0, ' ', CDate(1999, 1, 1), 1, "", "O01"},
      {0, ' ', CDate(1999, 3, 31), 2, ",01,02,", "O01"},
      {0, ' ', inside, 2, ",02,", "O~~"},
      {0, ' ', inside, 2, "01", "O~~"},
  };
  g_pSysRec0->m_journalFrom = CDate(1999, 1, 1);
  g_pSysRec0->m_journalTo = CDate(1999, 3, 31);
  for (const Case& c : cases) {
    g_pSysRec0->m_nJournalFilterMode = c.mode;
    g_pSysRec0->m_journalFilterList = c.list;
    NewOperation op(c.date, '5');
    op.m_nMark = c.mark;
    op.m_kind = c.kind;
    op.m_journal = "01";
    ComputeOperationStatus(op);
    EXPECT_EQ(op.m_status, c.status) << c.date.Format(1) << " mode " << c.mode << " " << c.list;
  }
}

}  // namespace
