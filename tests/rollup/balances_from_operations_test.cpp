// The analysis of the journal and the balances computed from it, on small
// bases written through the engine.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <tuple>

#include "engine/rec_addr.h"
#include "engine/table.h"
#include "model/base_globals.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "recording_job_ui.h"
#include "rollup/analyse_operations.h"
#include "rollup/empty_table.h"
#include "rollup/process_operations.h"
#include "test_base.h"
#include "xbase/dbf_file.h"

namespace {

const CDate kRollUp(1999, 4, 1);
const CDate kBefore(1999, 3, 31);

// Balances as comparable tuples, sorted.
using Row = std::tuple<std::string, std::string, std::string, std::string, long double, long double,
                       long double>;
std::vector<Row> Rows(const std::vector<TestBalance>& balances) {
  std::vector<Row> rows;
  for (const TestBalance& b : balances) {
    rows.emplace_back(b.account, b.subaccount, b.currency, b.subconto, b.amount, b.currencyAmount,
                      b.quantity);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

class BalancesFromOperationsTest : public ::testing::Test {
 protected:
  BalancesFromOperationsTest()
      : base_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    wrap_.RollUpDate = kRollUp;
  }

  std::vector<Row> Process() {
    RollUpJob job{ui_, wrap_, DeriveJobValues(wrap_.params, kRollUp)};
    EXPECT_TRUE(ProcessOperations(job));
    return Rows(base_.Balances());
  }

  TestBase base_;
  RecordingJobUi ui_;
  WrapJob wrap_;
};

TEST_F(BalancesFromOperationsTest, EntryBeforeTheDateMovesBothSides) {
  base_.Add(Account("60.01"));
  base_.Add(Account("51"));
  base_.Add(Entry(kBefore, "60.01", "51", 100));
  base_.Add(Entry(kRollUp, "60.01", "51", 1000));  // on the roll-up date: not counted
  base_.Add(Entry(kBefore, "51", "60.01", 30));
  const std::string blank(20, ' ');
  EXPECT_EQ(Process(), (std::vector<Row>{{"51 ", "   ", "   ", blank, -70, 0, 0},
                                         {"60 ", "01 ", "   ", blank, 70, 0, 0}}));
}

TEST_F(BalancesFromOperationsTest, ChartRulesForCurrencyQuantityAndSubconto) {
  const std::string blank(20, ' ');
  const std::string x12 = Subconto("12", "", "", "101");
  const std::string x13 = Subconto("13", "", "", "101");
  // 41 keeps quantities and currency with kind 12; its subaccount 41.01 has
  // neither flag nor kind and takes them from 41. 51 keeps nothing.
  base_.Add(Account("41").Kind("12").Quantity().Currency());
  base_.Add(Account("41.01"));
  base_.Add(Account("51"));
  base_.Add(Account("52"));
  base_.Add(Entry(kBefore, "41.01", "51", 100).Currency("USD", 5).Quantity(2).Subcontos(x12, x12));
  // Another kind's subconto goes to the balance without subconto.
  base_.Add(Entry(kBefore, "41.01", "52", 10).Currency("USD", 1).Quantity(1).Subcontos(x13, blank));
  // An account missing from the chart: amount only.
  base_.Add(Entry(kBefore, "99", "52", 7).Currency("USD", 3).Quantity(4).Subcontos(x12, blank));
  EXPECT_EQ(Process(), (std::vector<Row>{
                           {"41 ", "01 ", "USD", blank, 10, 1, 1},
                           {"41 ", "01 ", "USD", x12, 100, 5, 2},
                           {"51 ", "   ", "   ", blank, -100, 0, 0},
                           {"52 ", "   ", "   ", blank, -17, 0, 0},
                           {"99 ", "   ", "   ", blank, 7, 0, 0},
                       }));
}

TEST_F(BalancesFromOperationsTest, SharedUseLooksEveryPairUpAndGivesTheSame) {
  // In shared use nothing is kept between look-ups.
  base_.Add(Account("60").Kind("12").Quantity());
  base_.Add(Account("60.01"));
  base_.Add(Account("51"));
  const std::string x = Subconto("12", "", "", "1");
  base_.Add(Entry(kBefore, "60.01", "51", 100).Quantity(2).Subcontos(x, x));
  base_.Add(Entry(kBefore, "60.01", "51", 50).Quantity(1).Subcontos(x, x));
  base_.Add(Entry(kBefore, "51", "60.01", 30).Quantity(1).Subcontos(x, x));
  base_.Close();
  base_.opener.shared = true;
  base_.Open(base_.OldDir());
  const std::string blank(20, ' ');
  EXPECT_EQ(Process(), (std::vector<Row>{{"51 ", "   ", "   ", blank, -120, 0, 0},
                                         {"60 ", "01 ", "   ", x, 120, 0, 2}}));
}

TEST_F(BalancesFromOperationsTest, SubaccountKindFallsBackOnlyWhenBlank) {
  const std::string blank(20, ' ');
  const std::string x12 = Subconto("12", "", "", "5");
  const std::string x14 = Subconto("14", "", "", "5");
  base_.Add(Account("60").Kind("12"));
  base_.Add(Account("60.02").Kind("14"));  // its own kind wins
  base_.Add(Account("60.03"));
  base_.Add(Account("51"));
  base_.Add(Entry(kBefore, "60.02", "51", 1).Subcontos(x12, blank));
  base_.Add(Entry(kBefore, "60.02", "51", 2).Subcontos(x14, blank));
  base_.Add(Entry(kBefore, "60.03", "51", 4).Subcontos(x12, blank));
  base_.Add(Entry(kBefore, "60.03", "51", 8).Subcontos(x14, blank));
  EXPECT_EQ(Process(), (std::vector<Row>{
                           {"51 ", "   ", "   ", blank, -15, 0, 0},
                           {"60 ", "02 ", "   ", blank, 1, 0, 0},
                           {"60 ", "02 ", "   ", x14, 2, 0, 0},
                           {"60 ", "03 ", "   ", blank, 8, 0, 0},
                           {"60 ", "03 ", "   ", x12, 4, 0, 0},
                       }));
}

TEST_F(BalancesFromOperationsTest, ProgressEveryHundredRows) {
  for (int i = 0; i < 199; ++i) {
    base_.Add(Entry(kBefore, "60", "51", 1));
  }
  Process();
  // Every hundredth row, and the pass's exact count at its end.
  EXPECT_EQ(ui_.progress, (std::vector<std::string>{"Обработка операций: 100       ",
                                                    "Обработка операций: 199       "}));
}

TEST_F(BalancesFromOperationsTest, DocumentRowsNeverProduceBalances) {
  base_.Add(Account("60"));
  base_.Add(Account("51"));
  base_.Add(Entry(kBefore, "60", "51", 500).Document("   10", "000001"));
  EXPECT_TRUE(Process().empty());
}

class AnalyseOperationsTest : public BalancesFromOperationsTest {
 protected:
  RollUpJob Analyse() {
    RollUpJob job{ui_, wrap_, DeriveJobValues(wrap_.params, kRollUp)};
    EXPECT_TRUE(AnalyseOperations(job));
    return job;
  }
};

TEST_F(AnalyseOperationsTest, LaterOperationsFlagFromTheRollUpDateOn) {
  struct Case {
    CDate date;
    char kind;
    bool later;
  };
  const Case cases[] = {
      {kBefore, ' ', false}, {kRollUp, ' ', true}, {kRollUp, 'D', true}, {kRollUp + 40, ' ', true}};
  for (const Case& c : cases) {
    base_.Open(base_.OldDir());
    theDictionary.GetTable(kOperationsTable)->Clear();
    TestOperation op = Entry(c.date, "60", "51", 1);
    if (c.kind == 'D') {
      op.Document("   10", "000001");
    }
    base_.Add(op);
    wrap_.LaterOperations = false;
    Analyse();
    EXPECT_EQ(wrap_.LaterOperations, c.later) << c.date.Format(1) << " " << c.kind;
    EXPECT_FALSE(wrap_.ByTotals);
  }
}

TEST_F(AnalyseOperationsTest, RemovedOperationsShownOnceAndSetByTotals) {
  // First ordinary operation on 15.04.1998: period 19982.
  base_.Add(Entry(CDate(1998, 4, 15), "60", "51", 1));
  // A document row does not count as the earliest.
  base_.Add(Entry(CDate(1998, 1, 5), "60", "51", 1).Document("   10", "000001"));
  base_.Add(Totals("19981", 'S', "60", 0, 0, 0));
  base_.Add(Totals("19982", 'S', "60", 5, 0, 0));
  Analyse();
  EXPECT_FALSE(wrap_.ByTotals) << "zero totals and totals of the first period do not count";
  EXPECT_TRUE(ui_.boxes.empty());

  base_.Add(Totals("19981", 'S', "51", 0, 0, 3));
  base_.Add(Totals("19974", 'V', "52", 0, 2, 0).Currency("USD"));
  Analyse();
  EXPECT_TRUE(wrap_.ByTotals);
  EXPECT_EQ(ui_.BoxTexts(), (std::vector<std::string>{"Существуют удаленные операции!"}));
}

TEST_F(AnalyseOperationsTest, OnlyDocumentRowsLeaveTheTotalsUnexamined) {
  base_.Add(Entry(kRollUp, "60", "51", 1).Document("   10", "000001"));
  base_.Add(Totals("19901", 'S', "60", 5));
  Analyse();
  EXPECT_TRUE(wrap_.LaterOperations);
  EXPECT_FALSE(wrap_.ByTotals);
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(AnalyseOperationsTest, ProgressEveryHundredRows) {
  for (int i = 0; i < 250; ++i) {
    base_.Add(Entry(kBefore, "60", "51", 1));
  }
  Analyse();
  EXPECT_EQ(ui_.progress, (std::vector<std::string>{"Анализ операций: 100       ",
                                                    "Анализ операций: 200       ",
                                                    "Анализ операций: 250       "}));
}

// The balances the analysis sums on its way and ProcessOperations writes
// against those of ProcessOperations' own pass over the same journal, on
// random journals: the same records in the same order, the same progress
// texts of the processing, both for every entry and for the entries of the
// balance date's quarter that a job by totals adds.
class PostingDuringAnalysisTest : public BalancesFromOperationsTest {
 protected:
  static constexpr int kEntries = 900;

  void FillRandomJournal(unsigned seed, int entries = kEntries) {
    std::mt19937 random(seed);
    base_.Add(Account("41").Kind("12").Quantity().Currency());
    base_.Add(Account("41.01"));
    base_.Add(Account("41.02").Kind("13"));
    base_.Add(Account("10").Quantity());
    base_.Add(Account("52").Currency());
    base_.Add(Account("51"));
    base_.Add(Account("60"));
    base_.Add(Account("60.01").Kind("13"));
    const char* pairs[] = {"41", "41.01", "41.02", "10", "52", "51", "60", "60.01", "99", "10.05"};
    const std::string subcontos[] = {std::string(20, ' '), Subconto("12", "", "", "101"),
                                     Subconto("12", "", "", "102"), Subconto("13", "", "", "7"),
                                     Subconto("13", "1", "", "8")};
    const char* currencies[] = {"USD", "DEM", "   "};
    std::uniform_int_distribution<int> day(0, 300);
    std::uniform_int_distribution<int64_t> kopecks(-99999999, 999999999);
    std::uniform_int_distribution<int> thousandths(0, 9999999);
    for (int i = 0; i < entries; ++i) {
      TestOperation entry = Entry(CDate(1998, 9, 1) + day(random), pairs[random() % 10],
                                  pairs[random() % 10], kopecks(random) / 100.0L);
      if (random() % 3 == 0) {
        entry.Currency(currencies[random() % 3], kopecks(random) / 100.0L);
      }
      if (random() % 3 == 0) {
        entry.Quantity(thousandths(random) / 1000.0L);
      }
      entry.Subcontos(subcontos[random() % 5], subcontos[random() % 5]);
      if (random() % 25 == 0) {
        entry.Document("   10", "00000" + std::to_string(random() % 10));
      }
      base_.Add(entry);
    }
  }

  struct Outcome {
    std::vector<TestBalance> balances;
    std::vector<std::string> progress;  // of the processing
  };

  // ProcessOperations for `from` into the emptied work table, after the
  // analysis when `analysed`; `byTotals` as the job would start.
  Outcome Run(CDate rollUp, CDate from, bool analysed, bool byTotals) {
    EmptyTable(*theDictionary.GetTable(kBalanceTable));
    ui_.progress.clear();
    wrap_.RollUpDate = rollUp;
    wrap_.ByTotals = byTotals;
    RollUpJob job{ui_, wrap_, DeriveJobValues(wrap_.params, rollUp)};
    if (analysed) {
      EXPECT_TRUE(AnalyseOperations(job));
      EXPECT_TRUE(job.analysedBalances != nullptr);
      ui_.progress.clear();
    }
    EXPECT_TRUE(ProcessOperations(job, from));
    return {base_.Balances(), ui_.progress};
  }

  static void ExpectSame(const Outcome& pass, const Outcome& analysed) {
    ASSERT_EQ(pass.balances.size(), analysed.balances.size());
    for (size_t i = 0; i < pass.balances.size(); ++i) {
      const TestBalance& a = pass.balances[i];
      const TestBalance& b = analysed.balances[i];
      EXPECT_EQ(std::tie(a.account, a.subaccount, a.currency, a.subconto, a.pass),
                std::tie(b.account, b.subaccount, b.currency, b.subconto, b.pass))
          << "record " << i + 1;
      EXPECT_EQ(a.amount, b.amount) << "record " << i + 1;
      EXPECT_EQ(a.currencyAmount, b.currencyAmount) << "record " << i + 1;
      EXPECT_EQ(a.quantity, b.quantity) << "record " << i + 1;
    }
    EXPECT_EQ(pass.progress, analysed.progress);
  }
};

TEST_F(PostingDuringAnalysisTest, WritesWhatAPassOfItsOwnWrites) {
  for (unsigned seed : {1u, 2u, 3u}) {
    base_.Open(base_.OldDir());
    theDictionary.GetTable(kOperationsTable)->Clear();
    theDictionary.GetTable(kAccountsTable)->Clear();
    FillRandomJournal(seed);
    // A roll-up date inside a quarter, so that the quarter's set is summed.
    const CDate rollUp(1999, 2, 15);
    const CDate quarterStart(1999, 1, 1);
    const Outcome all = Run(rollUp, CDate(), false, false);
    ASSERT_GT(all.balances.size(), 20u) << "seed " << seed;
    EXPECT_EQ(all.progress.size(), static_cast<size_t>(kEntries / 100));
    ExpectSame(all, Run(rollUp, CDate(), true, false));
    const Outcome quarter = Run(rollUp, quarterStart, false, true);
    ASSERT_FALSE(quarter.balances.empty());
    ExpectSame(quarter, Run(rollUp, quarterStart, true, true));
    ExpectSame(quarter, Run(rollUp, quarterStart, true, false));
  }
}

// The analysis takes the journal in runs between two refreezes, checked
// and loaded on other threads: journals that end on either side of a run's
// end, deleted records among them and at the runs' ends, in exclusive and
// in shared use, give the balances and progress texts of a pass of its
// own, which moves from record to record, and the notes of what stays.
TEST_F(PostingDuringAnalysisTest, RunsOfTheJournalGiveWhatMovesGive) {
  struct Case {
    int entries;
    std::vector<int32_t> deleted;  // record numbers
  };
  const std::vector<Case> cases = {
      {0, {}},      {1, {}},           {2, {1}},         {499, {}},
      {500, {500}}, {501, {499, 501}}, {1000, {2, 501}}, {1502, {1, 500, 501, 502, 1000, 1001}},
  };
  const CDate rollUp(1999, 2, 15);
  for (const bool shared : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE((shared ? "shared, " : "exclusive, ") + std::to_string(c.entries));
      // Filled in exclusive use, which can empty the tables.
      base_.opener.shared = false;
      base_.Open(base_.OldDir());
      ASSERT_TRUE(theDictionary.GetTable(kOperationsTable)->Clear());
      ASSERT_TRUE(theDictionary.GetTable(kAccountsTable)->Clear());
      FillRandomJournal(static_cast<unsigned>(c.entries) + 11, c.entries);
      int32_t dropped = 0;
      bool later = false;
      {
        OperationRecord operation(theDictionary.GetTable(kOperationsTable));
        for (int32_t n : c.deleted) {
          CRecAddr address;
          address.SetLongVal(n);
          ASSERT_TRUE(operation.Goto(address, 1));
          ASSERT_TRUE(operation.Delete());
        }
        for (bool on = operation.Goto(NC_FIRST, 1); on; on = operation.Goto(NC_NEXT, 1)) {
          dropped += operation.m_date < rollUp ? 1 : 0;
          later = later || operation.m_date >= rollUp;
        }
      }
      // What the analysis reads is then in the files.
      base_.opener.shared = shared;
      base_.Open(base_.OldDir());
      const Outcome pass = Run(rollUp, CDate(), false, false);
      wrap_.LaterOperations = false;
      ui_.progress.clear();
      RollUpJob job{ui_, wrap_, DeriveJobValues(wrap_.params, rollUp)};
      ASSERT_TRUE(AnalyseOperations(job));
      EXPECT_TRUE(job.journal.ready());
      EXPECT_EQ(job.journal.dropped(), dropped);
      EXPECT_EQ(wrap_.LaterOperations, later);
      // A text every 100 records, and the exact count at the end unless it
      // fell on one of those.
      const size_t met = static_cast<size_t>(c.entries - c.deleted.size());
      EXPECT_EQ(ui_.progress.size(), met / 100 + (met % 100 != 0 ? 1 : 0));
      ui_.progress.clear();
      EmptyTable(*theDictionary.GetTable(kBalanceTable));
      ASSERT_TRUE(ProcessOperations(job));
      ExpectSame(pass, {base_.Balances(), ui_.progress});
    }
  }
}

// Writes `text` over column `column` of record `n` of the journal's data
// file, the base closed.
void DamageJournal(const std::string& dir, uint32_t n, const char* column,
                   const std::string& text) {
  xbase::DbfFile file;
  ASSERT_EQ(file.Open(dir + "ZEBOPER.DBF", xbase::ShareMode::kExclusive),
            xbase::OpenStatus::kOpened);
  const xbase::Column* place = xbase::FindColumn(file.columns(), column);
  ASSERT_NE(place, nullptr);
  ASSERT_EQ(text.size(), place->length);
  std::vector<char> record(file.record_length());
  ASSERT_EQ(file.ReadRecord(n, record), xbase::ReadStatus::kOk);
  std::memcpy(record.data() + place->offset, text.data(), text.size());
  ASSERT_TRUE(file.WriteRecord(n, record));
  ASSERT_TRUE(file.Close());
}

// The first record in record order that holds a bad value is the one
// reported, as the move that reads it reports it, with every progress text
// of the records before it shown first; wherever it lies in its run, and
// with another damaged record after it in the same run or a later one.
TEST_F(PostingDuringAnalysisTest, TheFirstBadValueInRecordOrderIsReported) {
  struct Case {
    uint32_t first;
    uint32_t later;
  };
  const Case cases[] = {{1, 2},     {2, 3},     {250, 260},   {499, 900}, {500, 501},
                        {501, 502}, {777, 999}, {1000, 1001}, {1200, 0}};
  const std::string amountColumn = "OPSUM";
  for (const bool shared : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE((shared ? "shared, record " : "exclusive, record ") + std::to_string(c.first));
      base_.opener.shared = false;
      base_.Open(base_.OldDir());
      ASSERT_TRUE(theDictionary.GetTable(kOperationsTable)->Clear());
      ASSERT_TRUE(theDictionary.GetTable(kAccountsTable)->Clear());
      FillRandomJournal(c.first, 1200);
      base_.Close();
      ASSERT_NO_FATAL_FAILURE(
          DamageJournal(base_.OldDir(), c.first, "OPSUM", "   12x34.00" + std::string(8, ' ')));
      if (c.later != 0) {
        ASSERT_NO_FATAL_FAILURE(DamageJournal(base_.OldDir(), c.later, "OPDATE", "19991340"));
      }
      base_.opener.shared = shared;
      base_.Open(base_.OldDir());
      ui_.progress.clear();
      wrap_.RollUpDate = CDate(1999, 2, 15);
      RollUpJob job{ui_, wrap_, DeriveJobValues(wrap_.params, wrap_.RollUpDate)};
      CTable* journal = theDictionary.GetTable(kOperationsTable);
      journal->m_damage = CTableDamage{};
      EXPECT_THROW(AnalyseOperations(job), EngineError);
      EXPECT_EQ(journal->m_damage.recNo, static_cast<int32_t>(c.first));
      EXPECT_EQ(journal->m_damage.column, amountColumn);
      EXPECT_EQ(ui_.progress.size(), (c.first - 1) / 100);
    }
  }
}

// A UI through which another program acts once, when the job shows `when`.
class ActingJobUi : public RecordingJobUi {
 public:
  void ShowProgress(std::string_view text) override {
    RecordingJobUi::ShowProgress(text);
    if (act && text.substr(0, when.size()) == when &&
        (text.size() == when.size() || text[when.size()] == ' ')) {
      const std::function<void()> now = std::move(act);
      act = nullptr;
      now();
    }
  }

  std::string when;
  std::function<void()> act;
};

// Marks record `n` of the journal's data file deleted as another program
// would, straight in the file.
void DeleteInFile(const std::string& dir, uint32_t n) {
  const int fd = ::open((dir + "ZEBOPER.DBF").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  unsigned char header[12] = {};
  ASSERT_EQ(::pread(fd, header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
  const uint64_t headerLength = header[8] | (header[9] << 8);
  const uint64_t recordLength = header[10] | (header[11] << 8);
  const char deleted = '*';
  EXPECT_EQ(::pwrite(fd, &deleted, 1, static_cast<off_t>(headerLength + (n - 1) * recordLength)),
            1);
  ::close(fd);
}

// In shared use another program may delete the record the pass stands on
// between two refreezes: the pass cannot go on from it, and balances and
// notes over the records before it must not pass for the journal's.
TEST_F(PostingDuringAnalysisTest, ARecordDeletedUnderThePassStopsTheAnalysis) {
  struct Case {
    int shown;        // the counter text at which the other program acts
    uint32_t record;  // the record it deletes
    bool stops;
  };
  // The pass stands on the last record of a run (500, 1000) when it
  // refreezes; a record ahead of it is only one fewer to read.
  const Case cases[] = {{500, 500, true}, {1000, 1000, true}, {500, 700, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("shown " + std::to_string(c.shown) + ", record " + std::to_string(c.record));
    base_.opener.shared = false;
    base_.Open(base_.OldDir());
    ASSERT_TRUE(theDictionary.GetTable(kOperationsTable)->Clear());
    ASSERT_TRUE(theDictionary.GetTable(kAccountsTable)->Clear());
    FillRandomJournal(17, 1200);
    base_.opener.shared = true;
    base_.Open(base_.OldDir());
    ActingJobUi ui;
    const std::string dir = base_.OldDir();
    ui.when = "Анализ операций: " + std::to_string(c.shown);
    ui.act = [&dir, &c] { DeleteInFile(dir, c.record); };
    wrap_.RollUpDate = CDate(1999, 2, 15);
    RollUpJob job{ui, wrap_, DeriveJobValues(wrap_.params, wrap_.RollUpDate)};
    if (c.stops) {
      EXPECT_THROW(AnalyseOperations(job), EngineError);
      EXPECT_FALSE(job.journal.ready());
      EXPECT_EQ(job.analysedBalances, nullptr);
    } else {
      EXPECT_TRUE(AnalyseOperations(job));
      EXPECT_TRUE(job.journal.ready());
      EXPECT_EQ(ui.progress.size(), size_t{12});  // 1199 records met: 11 and the last
      EXPECT_EQ(ui.progress.back(), "Анализ операций: 1199      ");
    }
    EXPECT_FALSE(ui.act);  // the other program did act
  }
}

}  // namespace
