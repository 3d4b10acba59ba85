// The whole job through RunRollUp on small bases: its checks and messages,
// the decisions it takes from the state it finds, and what the new base
// holds afterwards.
#include "rollup/run_rollup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model/base_globals.h"
#include "model/sys_records.h"
#include "model/table_numbers.h"
#include "recording_job_ui.h"
#include "rollup/operation_numbering.h"
#include "runtime/ansi_literal.h"
#include "runtime/text_format.h"
#include "test_base.h"

namespace fs = std::filesystem;

namespace {

// Fills an old base, runs the job from it into a new directory, then opens the result and compares
// journal, constants, documents and system record with expected values. The fixture starts with
// the old base open, so a test can add records at once. Run closes it before the job and closes
// the job's own base afterwards, which is why the tests open a base again before they read it.
// Several tests run the job more than once with the same job object and UI, so they clear the
// boxes and set the answers in between.
const CDate kBalanceDate(1999, 3, 31);
const CDate kRollUp(1999, 4, 1);

class RunRollUpTest : public ::testing::Test {
 protected:
  RunRollUpTest() : base_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    // These three settings are global and outlive a test, so each fixture sets them again;
    // otherwise a test could depend on the one run before it.
    CDate::SetBaseYear(1980);
    CDate::SetCenturyWindow(40);
    TheOperationNumberCache() = {};
    wrap_.params.WrapDate = "01.04.1999";
    wrap_.params.DenSch = "00";
    wrap_.params.DenSchDelta = "91";
    // No denomination: balances reach the new base undivided unless a test sets a divisor.
    wrap_.params.DenRate = "0";
  }

  // A base with a chart (holding the job's two accounts), two entries
  // before the roll-up date, constants and a document.
  void FillOldBase(bool withLaterOperation) {
    base_.Add(Account("00"));
    base_.Add(Account("91"));
    base_.Add(Account("60"));
    base_.Add(Account("51"));
    // With the next entry this leaves 1000 - 300 = 700 in debit on 60 and 700 in credit on 51, the
    // opening balances the tests look for.
    base_.Add(Entry(kBalanceDate - 30, "60", "51", 1000));
    base_.Add(Entry(kBalanceDate, "51", "60", 300));
    if (withLaterOperation) {
      // Dated on the roll-up date itself, which already counts as later: the opening balances are
      // those of the day before.
      base_.Add(Entry(kRollUp, "60", "51", 77));
    }
    base_.AddConstant('C', "NAME", "value");
    // The name is the document's type letter followed by its key, so this constant belongs to the
    // document added below. The two are dropped together when there are no later operations and
    // kept together when there are.
    base_.AddConstant('Q', "Q   10000001", "document constant");
    base_.AddDocument('Q', "   10000001", "document");
  }

  bool Run(const std::string& from, const std::string& to) {
    // The job opens the bases itself through the opener, so the one the test was filling is closed
    // first.
    base_.Close();
    const bool done = RunRollUp(ui_, wrap_, base_.opener, from, to);
    CloseInformationBase();
    return done;
  }
  bool Run() { return Run(base_.OldDir(), base_.NewDir()); }

  TestBase base_;
  RecordingJobUi ui_;
  WrapJob wrap_;
};

TEST_F(RunRollUpTest, ClosingLowersTheRunCounterOnceAndOnlyWhenOpen) {
  EXPECT_EQ(g_pSysRec0->m_nRunCounter, 1);
  EXPECT_TRUE(CloseInformationBase());
  EXPECT_EQ(g_pSysRec0, nullptr);
  EXPECT_EQ(g_pSysRec1, nullptr);
  EXPECT_FALSE(theDictionary.IsOpen());
  // With nothing open the second call reports false. If the first had not stored the lowered
  // counter, the opening below would show 2 instead of 1.
  EXPECT_FALSE(CloseInformationBase());
  base_.Open(base_.OldDir());
  EXPECT_EQ(g_pSysRec0->m_nRunCounter, 1);  // 0 after the closing, raised again
}

TEST_F(RunRollUpTest, UnreadableDateStopsBeforeAnyDirectoryIsTouched) {
  for (const char* date : {"", "abc", "32.01.1999"}) {
    wrap_.params.WrapDate = date;
    ui_.boxes.clear();
    // This directory does not exist, so its absence after the run shows that the date is checked
    // before the target is created.
    const std::string to = base_.Root() + "/created/";
    EXPECT_FALSE(Run(base_.OldDir(), to)) << date;
    EXPECT_EQ(ui_.BoxTexts(), (std::vector<std::string>{"Неверно указана дата!"})) << date;
    EXPECT_FALSE(fs::exists(to));
    EXPECT_EQ(base_.opener.openings, 1);  // only the fixture's own
  }
}

TEST_F(RunRollUpTest, TwoDigitYearIsReadToo) {
  wrap_.params.WrapDate = "01.04.99";
  FillOldBase(false);
  EXPECT_TRUE(Run());
  // The job stores the date it read, so the test can see that 99 was taken as 1999.
  EXPECT_EQ(wrap_.RollUpDate, kRollUp);
}

TEST_F(RunRollUpTest, DirectoryChecksAndTheirMessages) {
  struct Case {
    std::string from, to, message;
  };
  const std::string root = base_.Root();
  // An old directory that is missing or empty, then a new one that cannot be made. A missing
  // target is created only when its parent exists, so /no/parent fails because /no is not there.
  // The messages name the directories without the closing slash.
  const std::vector<Case> cases = {
      {root + "/missing/", base_.NewDir(), "Не обнаружен каталог " + root + "/missing"},
      {"", base_.NewDir(), "Не обнаружен каталог "},
      {base_.OldDir(), root + "/no/parent/",
       "Нет возможности создать каталог " + root + "/no/parent"},
      {base_.OldDir(), "", "Нет возможности создать каталог "},
  };
  for (const Case& c : cases) {
    ui_.boxes.clear();
    EXPECT_FALSE(Run(c.from, c.to));
    EXPECT_EQ(ui_.BoxTexts(), (std::vector<std::string>{c.message}));
    // Zero means that each wait cursor begun was also ended, on the failing paths too.
    EXPECT_EQ(ui_.waitDepth, 0);
  }
  EXPECT_FALSE(fs::exists(root + "/no"));
}

TEST_F(RunRollUpTest, NewBaseWithoutLaterOperations) {
  FillOldBase(false);
  base_.Close();
  fs::remove_all(base_.NewDir());  // created by the job
  // A file that is no table of the base; it has to be copied to the new directory along with the
  // rest.
  std::ofstream(base_.OldDir() + "README.TXT") << "notes";
  EXPECT_TRUE(Run());
  EXPECT_FALSE(wrap_.LaterOperations);
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_EQ(ui_.waitDepth, 0);
  EXPECT_TRUE(fs::exists(base_.NewDir() + "README.TXT"));
  // The last progress text is empty, so nothing stays on display after the job.
  EXPECT_EQ(ui_.progress.back(), "");

  base_.Open(base_.NewDir());
  const auto journal = base_.Journal();
  ASSERT_EQ(journal.size(), 2u);  // 60: 700 debit, 51: 700 credit
  for (const TestJournalRow& r : journal) {
    EXPECT_EQ(r.date, kBalanceDate);
    EXPECT_EQ(r.amount, 700.0L);
    EXPECT_EQ(r.text, "Авт. Входящий остаток на 31.03.99"_ansi);
  }
  // The document's constant is gone together with the document.
  EXPECT_EQ(base_.Constants(), (std::vector<std::string>{"C|NAME|value"}));
  EXPECT_TRUE(base_.DocumentKeys().empty());
  EXPECT_EQ(g_pSysRec0->m_totalsPeriod, "19991");
  // The journal's range begins with the month of the balance date, so it takes in the opening
  // entries dated 31.03.1999.
  EXPECT_EQ(g_pSysRec0->m_journalFrom, CDate(1999, 3, 1));
  EXPECT_EQ(g_pSysRec0->m_journalTo, CDate(1999, 6, 30));
  // Opened once by the fixture, now: the job's two closings lowered the
  // counter each time.
  EXPECT_EQ(g_pSysRec0->m_nRunCounter, 1);
}

TEST_F(RunRollUpTest, LaterOperationsCarryTheJournalAndDeleteTheOldPart) {
  FillOldBase(true);
  EXPECT_TRUE(Run());
  EXPECT_TRUE(wrap_.LaterOperations);
  EXPECT_TRUE(ui_.boxes.empty());  // the new directory exists without a base: no question
  base_.Open(base_.NewDir());
  const auto journal = base_.Journal();
  // The two opening entries and the later operation. The entries of 1000 and 300 are gone, since
  // the opening balances already contain them.
  ASSERT_EQ(journal.size(), 3u);
  int later = 0;
  for (const TestJournalRow& r : journal) {
    // Adds 1 for a match and 0 otherwise, so the check below demands exactly one such row.
    later += r.date == kRollUp && r.amount == 77.0L;
  }
  EXPECT_EQ(later, 1);
  EXPECT_EQ(base_.Constants().size(), 2u);  // copied whole; the document's are kept
  EXPECT_EQ(base_.DocumentKeys().size(), 1u);
}

TEST_F(RunRollUpTest, ExistingBaseInTheTargetAsksForARepeatRollUp) {
  FillOldBase(false);
  EXPECT_TRUE(Run());
  // The new base gets an operation of its own; the old one a new balance.
  base_.Open(base_.NewDir());
  base_.Add(Entry(kRollUp + 3, "60", "51", 5));
  base_.Open(base_.OldDir());
  // Raises the balance of 60 from 700 to 800, so that entries left from the first run can be told
  // from those of the repeat.
  base_.Add(Entry(kBalanceDate, "60", "51", 100));

  ui_.answers = {MessageAnswer::MA_NO};
  ui_.boxes.clear();
  EXPECT_FALSE(Run());
  ASSERT_EQ(ui_.boxes.size(), 1u);
  // The question names the date the base found there was rolled up to.
  EXPECT_EQ(ui_.boxes[0].text,
            "В выбранном каталоге информационная база уже существует, свернутая на 01.04.1999\n"
            "Будет выполняться повторная свертка остатков! Продолжить?");
  EXPECT_EQ(ui_.boxes[0].buttons, MessageButtons::MB_YESNO);

  // Taken before the repeat, which replaces the opening entries and must leave constants and
  // documents alone.
  base_.Open(base_.NewDir());
  const auto constants = base_.Constants();
  const auto documents = base_.DocumentKeys();
  ui_.answers = {MessageAnswer::MA_YES};
  EXPECT_TRUE(Run());
  base_.Open(base_.NewDir());
  EXPECT_EQ(base_.Constants(), constants);
  EXPECT_EQ(base_.DocumentKeys(), documents);
  const auto journal = base_.Journal();
  // Its own operation stays; the opening balances are those of now (800).
  ASSERT_EQ(journal.size(), 3u);
  for (const TestJournalRow& r : journal) {
    // Both opening entries carry 800, one for 60 and one for 51; the remaining row is the
    // operation of 5 added to the new base.
    EXPECT_EQ(r.amount, r.date == kBalanceDate ? 800.0L : 5.0L);
  }
  EXPECT_EQ(g_pSysRec0->m_journalFrom, CDate(1999, 3, 1));
}

TEST_F(RunRollUpTest, UnfinishedTargetIsBuiltAgainFromTheStart) {
  FillOldBase(true);
  EXPECT_TRUE(Run());
  EXPECT_FALSE(fs::exists(base_.NewDir() + "zebwrap.run"));  // gone once the base is on disk

  // A run cut off after the copy: the target holds the whole old journal and
  // the mark that a new base was being built.
  for (const char* name : {"ZEBOPER.DBF", "ZEBCONS.DBF", "ZEBDOC.DBF"}) {
    // Puts the old tables over the finished ones, so the entries from before the roll-up date are
    // back and the opening entries are gone.
    fs::copy_file(base_.OldDir() + name, base_.NewDir() + name,
                  fs::copy_options::overwrite_existing);
  }
  // Creates an empty file; its presence alone is the mark.
  std::ofstream(base_.NewDir() + "zebwrap.run");
  const std::string question =
      "Свертка остатков в выбранный каталог не была завершена!\n"
      "Она будет выполнена заново. Продолжить?";

  ui_.boxes.clear();
  ui_.answers = {MessageAnswer::MA_NO};
  EXPECT_FALSE(Run());
  EXPECT_EQ(ui_.BoxTexts(), (std::vector<std::string>{question}));
  // A refusal leaves the mark, so the next run asks the same question again.
  EXPECT_TRUE(fs::exists(base_.NewDir() + "zebwrap.run"));

  ui_.boxes.clear();
  ui_.answers = {MessageAnswer::MA_YES};
  EXPECT_TRUE(Run());
  EXPECT_EQ(ui_.BoxTexts(), (std::vector<std::string>{question}));  // no repeat question
  EXPECT_FALSE(fs::exists(base_.NewDir() + "zebwrap.run"));
  base_.Open(base_.NewDir());
  // Built as a new base: the old operations deleted again, the later one kept.
  const auto journal = base_.Journal();
  // Two opening entries and the later operation. Had the job taken this for a repeat on a finished
  // base, the question would have been the other one.
  ASSERT_EQ(journal.size(), 3u);
  for (const TestJournalRow& r : journal) {
    EXPECT_TRUE(r.date == kRollUp || r.text == "Авт. Входящий остаток на 31.03.99"_ansi)
        << r.date.Format(1) << " " << r.text;
  }
}

TEST_F(RunRollUpTest, ByTotalsAsksAndNeedsTotalsPastTheBalanceDate) {
  base_.Add(Account("00"));
  base_.Add(Account("91"));
  base_.Add(Account("60"));
  // An opening balance of 1000 plus a debit turnover of 200 gives 1200. The base has no journal
  // entries, so the 1200 checked at the end can only come from these totals.
  base_.Add(Totals("19991", 'S', "60", 1000, 200, 0));
  base_.Add(Totals("19991", 'S', "51", -1000, 0, 200));
  base_.Add(Account("51"));
  struct Case {
    const char* storedPeriod;
    MessageAnswer answer;
    bool done;
    std::vector<std::string> boxes;
  };
  const std::string question = "Свертка будет выполняться по остаткам! Продолжить?";
  // The question comes before the check of the stored period: No stops at once, while Yes with
  // 19991 still ends in the message. Only Yes with 19992 goes through.
  const std::vector<Case> cases = {
      {"19992", MessageAnswer::MA_NO, false, {question}},
      {"19991",
       MessageAnswer::MA_YES,
       false,
       {question, "Не рассчитаны итоги за период до 01.04.99"}},
      {"19992", MessageAnswer::MA_YES, true, {question}},
  };
  for (const Case& c : cases) {
    // A base left there would bring up the question about a repeat roll-up and spoil the expected
    // list of boxes.
    fs::remove_all(base_.NewDir());
    base_.Open(base_.OldDir());
    // Stored in the old base itself, because Run closes it and the job reads it afresh.
    g_pSysRec0->m_totalsPeriod = c.storedPeriod;
    ASSERT_TRUE(g_pSysRec0->Update());
    wrap_.ByTotals = true;
    ui_.boxes.clear();
    ui_.answers = {c.answer};
    EXPECT_EQ(Run(), c.done) << c.storedPeriod;
    EXPECT_EQ(ui_.BoxTexts(), c.boxes) << c.storedPeriod;
    EXPECT_EQ(ui_.waitDepth, 0);
    EXPECT_TRUE(wrap_.ByTotals);  // never cleared by the job
  }
  base_.Open(base_.NewDir());
  const auto journal = base_.Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].amount, 1200.0L);
}

TEST_F(RunRollUpTest, WorkTableLeftFromBeforeIsEmptiedInSharedUseToo) {
  FillOldBase(false);
  TestBalance stale;
  // The fields are padded to their full width, as in a row written by an earlier job. If it
  // survived, its 99999 would show in the opening balance of 60, which has to be 700.
  stale.account = "60 ";
  stale.subaccount = "   ";
  stale.currency = "   ";
  stale.subconto = std::string(20, ' ');
  stale.amount = 99999;
  base_.Add(stale);
  base_.opener.shared = true;
  EXPECT_TRUE(Run());
  // Switched back before the test opens the new base to read it.
  base_.opener.shared = false;
  base_.Open(base_.NewDir());
  const auto journal = base_.Journal();
  ASSERT_EQ(journal.size(), 2u);
  for (const TestJournalRow& r : journal) {
    EXPECT_EQ(r.amount, 700.0L);
  }
}

TEST_F(RunRollUpTest, PricesAreDenominatedOnlyWithADivisorAListAndNoRepeat) {
  struct Case {
    const char* divisor;
    const char* prices;
    bool repeat;
    const char* price;
  };
  // Only the first case divides: 12345.67 / 1000 = 12.34567, rounded to 12.35. The others each
  // lack one condition: a divisor, a list of prices, or a target without a base.
  const Case cases[] = {
      {"1000", "3", false, "12.35"},
      {"0", "3", false, "12345.67"},
      {"1000", " ", false, "12345.67"},
      {"1000", "3", true, "12345.67"},
  };
  base_.Add(Account("00"));
  base_.Add(Account("91"));
  for (const Case& c : cases) {
    fs::remove_all(base_.NewDir());
    if (c.repeat) {
      // An earlier run made the new base; its prices are as they were.
      fs::create_directories(base_.NewDir());
      base_.Open(base_.NewDir());
      base_.AddSubconto(Subconto("3", "", "", "1"), 12345.67L);
      base_.Add(Entry(kRollUp, "60", "51", 1));
      ui_.answers = {MessageAnswer::MA_YES};
    }
    base_.Open(base_.OldDir());
    // The round before left its row in the old base; without this the new base would hold more
    // than one price.
    theDictionary.GetTable(kSubcontoTable)->Clear();
    base_.AddSubconto(Subconto("3", "", "", "1"), 12345.67L);
    wrap_.params.DenRate = c.divisor;
    wrap_.params.DenPrice = c.prices;
    EXPECT_TRUE(Run());
    base_.Open(base_.NewDir());
    const auto prices = base_.Prices();
    ASSERT_EQ(prices.size(), 1u);
    EXPECT_EQ(TrimText(RealToText(prices[0], 20, 2, TA_RIGHT)), c.price)
        << c.divisor << " [" << c.prices << "] repeat " << c.repeat;
  }
}

TEST_F(RunRollUpTest, SameDirectoryForBothBasesIsRefusedFirst) {
  FillOldBase(false);
  base_.Close();
  const auto before = fs::file_size(base_.OldDir() + "ZEBOPER.DBF");
  // A Yes is ready, so that a question put in place of the refusal would let the job run on and be
  // noticed.
  ui_.answers = {MessageAnswer::MA_YES};
  // The old directory spelled differently; a plain comparison of the two strings would not find
  // them equal.
  EXPECT_FALSE(Run(base_.OldDir(), base_.Root() + "/./old"));
  EXPECT_EQ(
      ui_.BoxTexts(),
      (std::vector<std::string>{"Каталоги существующей и новой информационной базы совпадают!"}));
  EXPECT_EQ(base_.opener.openings, 1);  // only the fixture's own
  EXPECT_EQ(fs::file_size(base_.OldDir() + "ZEBOPER.DBF"), before);
  base_.Open(base_.OldDir());
  EXPECT_EQ(base_.Journal().size(), 2u);
}

}  // namespace
