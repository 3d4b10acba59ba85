// The new base's tables: deletion of old operations with their documents,
// the constants rebuilt from the old file, the system record, and the
// denomination of prices and parameters.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/base_globals.h"
#include "model/constant_record.h"
#include "model/sys_records.h"
#include "model/table_numbers.h"
#include "recording_job_ui.h"
#include "rollup/delete_operations.h"
#include "rollup/denomination.h"
#include "rollup/new_base.h"
#include "runtime/ansi_literal.h"
#include "runtime/text_format.h"
#include "test_base.h"

namespace {

// Runs the steps that turn a copied base into the rolled-up one, on small bases built in place,
// and checks the records they leave and the progress texts they show. A shared fixture holds the
// test base, a recording user interface and the job's settings. Most tests fill tables through the
// base, build a job from the settings, call one step, then read the tables back. Settings in
// params have to be in place before the job is built, since values are derived from them then. The
// tables and system records are reached through globals, so whichever directory was opened last is
// the one a step works on.
const CDate kRollUp(1999, 4, 1);
const CDate kBalanceDate(1999, 3, 31);

// A parameter constant's name: kind in characters 2 to 6, parameter in 27
// to 30.
std::string ParameterName(const char* kind, const char* parameter) {
  // The result is 30 characters: 1 + 5 + 20 + 4. Kind "3" with parameter "2" gives "M", four
  // spaces and "3", twenty "x", then three spaces and "2"; right alignment is what keeps "3"
  // distinct from "31".
  return "M" + FitText(kind, 5, TA_RIGHT) + std::string(20, 'x') + FitText(parameter, 4, TA_RIGHT);
}

class NewBaseTest : public ::testing::Test {
 protected:
  NewBaseTest() : base_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    wrap_.RollUpDate = kRollUp;
  }

  // Builds the job for a roll-up date, which it also stores in wrap_. The derived values are
  // computed here from wrap_.params, so DenRate, DenPrice and DenParams must be set before the
  // call; a later change to them would not reach those values.
  RollUpJob Job(CDate rollUp = kRollUp) {
    wrap_.RollUpDate = rollUp;
    return RollUpJob{ui_, wrap_, DeriveJobValues(wrap_.params, rollUp)};
  }

  // Works on its own copy of the rows. Duplicates stay, so a comparison with a sorted list still
  // checks how many times a row occurs.
  std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  std::vector<CDate> Dates() {
    std::vector<CDate> dates;
    for (const TestJournalRow& r : base_.Journal()) {
      dates.push_back(r.date);
    }
    std::sort(dates.begin(), dates.end());
    return dates;
  }

  // Two document-made operations on the balance date and the roll-up date,
  // each with its document records and constants, and ordinary operations
  // around them.
  void AddDocumentsAndOperations() {
    // Five operations in all: one ten days before the balance date, two on it and two on the
    // roll-up date. On each of the last two dates one is plain and one is made by a document.
    base_.Add(Entry(kBalanceDate - 10, "60", "51", 1));
    base_.Add(Entry(kBalanceDate, "60", "51", 2));
    base_.Add(Entry(kBalanceDate, "60", "51", 3).Document("   10", "000001"));
    base_.Add(Entry(kRollUp, "60", "51", 4));
    base_.Add(Entry(kRollUp, "60", "51", 5).Document("   10", "000002"));
    for (const char* number : {"000001", "000002"}) {
      const std::string code = std::string("   10") + number;
      base_.AddDocument('Q', code, "header");
      base_.AddDocument('Q', code, "line 1");
      base_.AddDocument('Q', code, "line 2");
      base_.AddConstant('Q', "Q" + code, "first");
      base_.AddConstant('Q', "Q" + code, "second");
      base_.AddConstant('Q', "E" + code, "e1");
      base_.AddConstant('Q', "E" + code, "e2");
    }
    // Near misses: the same code as the first document under another record kind, and the same
    // constant name under another type. Both must survive the deletion of that document, so a
    // match on the code or name alone would fail the tests.
    base_.AddDocument('R', "   10000001", "another kind of record");
    base_.AddConstant('C', "Q   10000001", "another type");
  }

  TestBase base_;
  RecordingJobUi ui_;
  WrapJob wrap_;
};

TEST_F(NewBaseTest, DeletionUpToTheBalanceDateTakesDocumentsAlong) {
  AddDocumentsAndOperations();
  EXPECT_TRUE(DeleteOperationsBefore(ui_, true, "", CDate(), kBalanceDate));
  EXPECT_EQ(Dates(), (std::vector<CDate>{kRollUp, kRollUp}));
  EXPECT_EQ(
      Sorted(base_.DocumentKeys()),
      (std::vector<std::string>{"Q   10000002", "Q   10000002", "Q   10000002", "R   10000001"}));
  // Of the deleted document's constants both "E" ones go, but only the first of the two "Q" ones:
  // the row "second" of document 000001 is expected to stay. The other document keeps all four.
  EXPECT_EQ(Sorted(base_.Constants()),
            (std::vector<std::string>{"C|Q   10000001|another type", "Q|E   10000002|e1",
                                      "Q|E   10000002|e2", "Q|Q   10000001|second",
                                      "Q|Q   10000002|first", "Q|Q   10000002|second"}));
}

TEST_F(NewBaseTest, DeletionWindowJournalAndDocumentOptions) {
  struct Case {
    const char* name;
    bool withDocuments;
    const char* journal;
    CDate from;
    CDate to;
    std::vector<CDate> left;
    // Out of 7 document records: three for each of the two documents and one of kind R. Deleting
    // one document-made operation with its documents leaves 4, deleting both leaves 1.
    size_t documentsLeft;
  };
  // Both ends of the window are inclusive: from and to on the balance date remove the two
  // operations of that day. Without documents one of these two stays, together with all 7 document
  // records. Journal "01" covers all five operations and "02" none of them.
  const std::vector<Case> cases = {
      {"end before the first operation",
       true,
       "",
       CDate(),
       kBalanceDate - 11,
       {kBalanceDate - 10, kBalanceDate, kBalanceDate, kRollUp, kRollUp},
       7},
      {"from the balance date",
       true,
       "",
       kBalanceDate,
       kBalanceDate,
       {kBalanceDate - 10, kRollUp, kRollUp},
       4},
      {"without documents", false, "", CDate(), kBalanceDate, {kBalanceDate, kRollUp, kRollUp}, 7},
      {"another journal",
       true,
       "02",
       CDate(),
       kRollUp,
       {kBalanceDate - 10, kBalanceDate, kBalanceDate, kRollUp, kRollUp},
       7},
      {"its journal", true, "01", CDate(), kRollUp, {}, 1},
  };
  for (const Case& c : cases) {
    base_.Open(base_.OldDir());
    // The cases share one base, so the three tables are emptied before each refill; otherwise the
    // records left by one case would be counted in the next.
    for (int table : {kOperationsTable, kDocumentsTable, kConstantsTable}) {
      theDictionary.GetTable(table)->Clear();
    }
    AddDocumentsAndOperations();
    EXPECT_TRUE(DeleteOperationsBefore(ui_, c.withDocuments, c.journal, c.from, c.to));
    EXPECT_EQ(Dates(), c.left) << c.name;
    EXPECT_EQ(base_.DocumentKeys().size(), c.documentsLeft) << c.name;
  }
}

TEST_F(NewBaseTest, ProgressOfTheLongPasses) {
  wrap_.params.DenRate = "1000";
  wrap_.params.DenPrice = "3";
  wrap_.params.DenParams = "3.2";
  // One hundred records for each pass, the count at which a progress text appears. A single text
  // is expected from each pass, so the final count of 100 must not show up as a second, equal one.
  for (int i = 0; i < 100; ++i) {
    base_.Add(Entry(kBalanceDate, "60", "51", 1));
    base_.AddSubconto(Subconto("3", "", "", std::to_string(i).c_str()), 1000);
    base_.AddConstant('M', ParameterName("3", "2"), "1000");
  }
  // The order of the three calls is the order of the texts expected below.
  DeleteOperationsBefore(ui_, true, "", CDate(), kBalanceDate);
  RollUpJob job = Job();
  DenominatePrices(job);
  DenominateParameters(job);
  EXPECT_EQ(ui_.progress, (std::vector<std::string>{"Удаление операций до даты свертки: 100       ",
                                                    "Пересчет цен субконто: 100       ",
                                                    "Пересчет параметров субконто: 100       "}));
}

TEST_F(NewBaseTest, DeleteAndPackShowsItsSteps) {
  AddDocumentsAndOperations();
  RollUpJob job = Job();
  DeleteOldOperationsAndPack(job);
  EXPECT_EQ(Dates(), (std::vector<CDate>{kRollUp, kRollUp}));
  // The deletion's exact count of 3 operations, then the packs.
  EXPECT_EQ(ui_.progress, (std::vector<std::string>{
                              "Удаление операций до даты свертки: 3         ",
                              "Сжатие таблицы операций", "Сжатие таблицы констант",
                              "Сжатие таблицы документов"}));
}

TEST_F(NewBaseTest, ConstantsRebuiltFromTheOldFileWithoutDocumentConstants) {
  base_.AddConstant('Q', "Q   10000001", "document");
  base_.AddConstant('Q', "E   10000001", "document line");
  base_.AddConstant('Q', "R   10000001", "kept");
  base_.AddConstant('M', "M    3", "1500");
  base_.AddConstant('C', "Имя"_ansi.data(), "Значение"_ansi.data());
  for (int i = 0; i < 150; ++i) {
    base_.AddConstant('C', "C" + std::to_string(i), "v");
  }
  // Delete 50 of them in the old file: neither copied nor counted.
  {
    // The block ends this record's life before the tables are switched to the new directory.
    ConstantRecord constant(theDictionary.GetTable(kConstantsTable));
    int deleted = 0;
    // After a deletion the walk starts again from the first record instead of stepping on from a
    // deleted one. The checks below need the walk to meet the constants in the order they were
    // added: by name, C49 would come after C149 and would not be among the first fifty.
    for (bool at = constant.Goto(NC_FIRST, 1); at && deleted < 50;) {
      if (constant.m_name[0] == 'C') {
        constant.Delete();
        ++deleted;
        at = constant.Goto(NC_FIRST, 1);
      } else {
        at = constant.Goto(NC_NEXT, 1);
      }
    }
  }
  base_.Open(base_.NewDir());
  // Already in the new base before the rebuild, which must replace the table's contents and not
  // add to them.
  base_.AddConstant('X', "stale", "from before");
  RollUpJob job = Job();
  ASSERT_TRUE(RebuildConstants(base_.OldDir(), job));
  const auto constants = Sorted(base_.Constants());
  // The three are the "R" constant of type Q, the "M" parameter and the one with the Russian name;
  // the hundred are what is left of the 150. The two document constants are not copied, yet the
  // progress count of 105 includes them.
  ASSERT_EQ(constants.size(), 3u + 100u);
  // C0 .. C49 were deleted in the old file; C50 .. C149 are left.
  const auto has = [&](const std::string& row) {
    return std::find(constants.begin(), constants.end(), row) != constants.end();
  };
  EXPECT_FALSE(has("C|C0|v"));
  EXPECT_FALSE(has("C|C49|v"));
  EXPECT_TRUE(has("C|C50|v"));
  EXPECT_TRUE(has("C|C149|v"));
  EXPECT_FALSE(has("X|stale|from before"));
  EXPECT_NE(std::find(constants.begin(), constants.end(), std::string("C|Имя|Значение"_ansi)),
            constants.end());
  EXPECT_NE(std::find(constants.begin(), constants.end(), "Q|R   10000001|kept"), constants.end());
  EXPECT_NE(std::find(constants.begin(), constants.end(), "M|M    3|1500"), constants.end());
  // 105 live records: a progress text at the hundredth, and the exact count
  // at the end.
  EXPECT_EQ(ui_.progress, (std::vector<std::string>{base_.OldDir() + "zebcons.dbf: 100       ",
                                                    base_.OldDir() + "zebcons.dbf: 105       "}));
}

TEST_F(NewBaseTest, ConstantsFileMissingStopsWithAMessage) {
  base_.Open(base_.NewDir());
  RollUpJob job = Job();
  EXPECT_FALSE(RebuildConstants(base_.Root() + "/nowhere/", job));
  // Exactly one message, checked with ASSERT because the next line reads the first element.
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find(base_.Root() + "/nowhere/zebcons.dbf"), std::string::npos);
}

TEST_F(NewBaseTest, SystemRecordOfTheNewBase) {
  struct Case {
    bool repeat;
    bool later;
    CDate from, to;  // expected visible interval
    int16_t mode;
  };
  const CDate oldFrom(1990, 1, 1), oldTo(1990, 12, 31);
  const Case cases[] = {
      {false, false, CDate(1999, 2, 1), CDate(1999, 3, 31), 0},
      {false, true, oldFrom, oldTo, 2},
      {true, false, oldFrom, oldTo, 2},
  };
  for (const Case& c : cases) {
    // The record is global and the previous case has changed it, so every field checked below,
    // apart from the totals period, is set anew and stored first.
    SysRecord0& system = *g_pSysRec0;
    system.m_nTotalsState = 7;
    system.m_closedDate = CDate(1998, 1, 1);
    system.m_lastRollUpDate = CDate(1998, 2, 1);
    system.m_journalFrom = oldFrom;
    system.m_journalTo = oldTo;
    system.m_nJournalFilterMode = 2;
    system.m_journalFilterList = ",01,";
    ASSERT_TRUE(system.Update());
    RollUpJob job = Job(CDate(1999, 2, 15));
    job.repeatRollUp = c.repeat;
    // Set after the job was built and still expected to take effect: the job has to see wrap_
    // itself, not a copy taken in Job().
    wrap_.LaterOperations = c.later;
    UpdateSystemRecord(job);
    // Goes to the record again, so that the checks look at what was stored.
    ASSERT_TRUE(system.Goto(NC_FIRST, 1));
    EXPECT_EQ(system.m_totalsPeriod, "19991");
    EXPECT_EQ(system.m_nTotalsState, 0);
    // The two dates are cleared unless the roll-up is a repeated one, whereas the visible interval
    // and the filter are kept if either flag is set. The second case tells these rules apart:
    // dates cleared, interval and filter kept.
    EXPECT_EQ(system.m_closedDate.IsEmpty(), !c.repeat);
    EXPECT_EQ(system.m_lastRollUpDate.IsEmpty(), !c.repeat);
    EXPECT_EQ(system.m_journalFrom, c.from);
    EXPECT_EQ(system.m_journalTo, c.to);
    EXPECT_EQ(system.m_nJournalFilterMode, c.mode);
    EXPECT_EQ(TrimText(system.m_journalFilterList), c.mode ? ",01," : "");
  }
}

TEST_F(NewBaseTest, PricesOfListedKindsAreDivided) {
  wrap_.params.DenRate = "1000";
  wrap_.params.DenPrice = "3";
  base_.AddSubconto(Subconto("3", "", "", "1"), 12345.67L);
  // Kind "31" begins with the listed "3" but must not match it, so this price stays 12345.67.
  base_.AddSubconto(Subconto("31", "", "", "1"), 12345.67L);
  base_.AddSubconto(Subconto("3", "", "", "2"), 0);
  base_.AddSubconto(Subconto("3", "1", "", "2"), 5);
  RollUpJob job = Job();
  DenominatePrices(job);
  const auto prices = base_.Prices();
  ASSERT_EQ(prices.size(), 4u);
  // 12345.67 / 1000 = 12.34567, shown as 12.35. The last price, 5 / 1000 = 0.005, comes out as
  // 0.01, so a half is rounded up.
  EXPECT_EQ(RealToText(prices[0], 10, 2, TA_RIGHT), "     12.35");
  EXPECT_EQ(RealToText(prices[1], 10, 2, TA_RIGHT), "  12345.67");
  EXPECT_EQ(prices[2], 0.0L);
  EXPECT_EQ(RealToText(prices[3], 10, 2, TA_RIGHT), "      0.01");
}

TEST_F(NewBaseTest, ParametersOfListedKindAndNumberAreDivided) {
  wrap_.params.DenRate = "1000";
  wrap_.params.DenParams = "3.2";
  struct Case {
    std::string name;
    const char* value;
    const char* result;       // without the whole-amounts option
    const char* wholeResult;  // with it
  };
  // Leading spaces and text after the number are ignored: " 2500000.5xyz" gives 2500.0005, written
  // "2500.00", or "2,500" in whole amounts. A result that rounds to zero becomes an empty value,
  // as 0.4 / 1000 does, and so do text without a number and "inf". Parameter "12" and kind "31"
  // keep their text unchanged.
  const std::vector<Case> cases = {
      {ParameterName("3", "2"), "1500", "1.50", "2"},
      {ParameterName("3", "2"), " 2500000.5xyz", "2500.00", "2,500"},
      {ParameterName("3", "2"), "-1.5e6", "-1500.00", "-1,500"},
      {ParameterName("3", "12"), "1500", "1500", "1500"},
      {ParameterName("31", "2"), "1500", "1500", "1500"},
      {ParameterName("3", "2"), "0", "", ""},
      {ParameterName("3", "2"), "", "", ""},
      {ParameterName("3", "2"), "abc", "", ""},
      {ParameterName("3", "2"), "0.4", "", ""},
      {ParameterName("3", "2"), "inf", "", ""},
  };
  for (bool whole : {false, true}) {
    base_.Open(base_.OldDir());
    theDictionary.GetTable(kConstantsTable)->Clear();
    // The whole-amounts option, under which 1.5 is written as "2".
    g_pSysRec1->m_flags[1] = whole;
    for (const Case& c : cases) {
      base_.AddConstant('M', c.name, c.value);
    }
    base_.AddConstant('C', ParameterName("3", "2"), "1500");  // not a parameter constant
    RollUpJob job = Job();
    DenominateParameters(job);
    const auto constants = base_.Constants();
    ASSERT_EQ(constants.size(), cases.size() + 1);
    // Results are paired with cases by position, because eight of the ten share one name; the step
    // must therefore leave the records in their order.
    for (size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(constants[i],
                "M|" + cases[i].name + "|" + (whole ? cases[i].wholeResult : cases[i].result))
          << cases[i].value << " whole " << whole;
    }
    EXPECT_EQ(constants.back(), "C|" + ParameterName("3", "2") + "|1500");
  }
}

}  // namespace
