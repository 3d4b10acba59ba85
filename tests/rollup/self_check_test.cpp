// The self-check of a new base: it passes on a base the job built, fails on
// a base altered in each way it checks, and a failure at the end of a job
// fails the job and leaves the target marked unfinished.
#include "rollup/self_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "model/balance_record.h"
#include "model/base_globals.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "recording_job_ui.h"
#include "rollup/close_information_base.h"
#include "rollup/operation_numbering.h"
#include "rollup/run_rollup.h"
#include "support/file_bytes.h"
#include "test_base.h"

namespace fs = std::filesystem;

namespace {

// Builds a new base with a real roll-up, alters it and expects the check to name what was altered.
// The parameterized cases let the job finish, change the base on disk and then call the check
// alone. The last two tests pass in an opener that spoils the balance work table while the job is
// still running, so that the check at the end of the job meets it. One job object serves the
// roll-up and the later check, which therefore work with the same date, accounts and divisor.
const CDate kBalanceDate(1999, 3, 31);
const CDate kRollUp(1999, 4, 1);

// The base it opens second (the new one in a job) is altered once open.
class AlteringOpener : public TestOpener {
 public:
  explicit AlteringOpener(std::function<void()> alter) : alter_(std::move(alter)) {}
  bool OpenInformationBase() override {
    const bool opened = TestOpener::OpenInformationBase();
    // The opener counts its own openings, so a fresh one sees the old base as 1 and the new base
    // as 2. A failed opening is left alone, as there would be no table to change.
    if (opened && openings == 2) {
      alter_();
    }
    return opened;
  }

 private:
  std::function<void()> alter_;
};

class SelfCheckTest : public ::testing::Test {
 protected:
  SelfCheckTest() : base_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    CDate::SetBaseYear(1980);
    CDate::SetCenturyWindow(40);
    TheOperationNumberCache() = {};
    wrap_.params.WrapDate = "01.04.1999";
    wrap_.params.DenSch = "00";
    wrap_.params.DenSchDelta = "91";
    wrap_.params.DenRate = "1000";
    base_.Add(Account("00"));
    base_.Add(Account("91"));
    base_.Add(Account("60"));
    base_.Add(Account("62"));
    base_.Add(Account("51"));
    base_.Add(Entry(kBalanceDate - 30, "60", "51", 1234.56L));
    // 1.40 / 1000 rounds to 0.00, so 62 is a checked balance that gets no opening operation. Its
    // lost fraction is what makes the rounded balances miss zero by -0.01.
    base_.Add(Entry(kBalanceDate, "62", "51", 1.40L));
    base_.Add(Entry(kRollUp, "60", "51", 77));
    base_.Add(Entry(kRollUp + 3, "62", "60", 5));
    base_.AddConstant('C', "NAME", "value");
    base_.Close();
  }

  // Takes the opener by its base class, so that a test can pass the fixture's own or one that
  // alters the new base.
  bool RunJob(InformationBaseOpener& opener) {
    const bool done = RunRollUp(ui_, wrap_, opener, base_.OldDir(), base_.NewDir());
    CloseInformationBase();
    return done;
  }

  bool Check() {
    // Drops the boxes of the job, so that what remains was shown by this check.
    ui_.boxes.clear();
    const bool passed = RunCheckOnly(ui_, wrap_, base_.OldDir(), base_.NewDir());
    CloseInformationBase();
    return passed;
  }

  TestBase base_;
  RecordingJobUi ui_;
  WrapJob wrap_;
};

TEST_F(SelfCheckTest, ABaseTheJobBuiltPassesWithItsFigures) {
  ASSERT_TRUE(RunJob(base_.opener)) << testing::PrintToString(ui_.BoxTexts());
  ASSERT_TRUE(wrap_.Facts.check);
  const SelfCheckResult& check = *wrap_.Facts.check;
  EXPECT_TRUE(check.Passed()) << check.FailureText();
  EXPECT_EQ(check.balances.size(), 3u);
  // The entries of 77 and 5, on and after the roll-up date; the two before it are counted as
  // older.
  EXPECT_EQ(check.laterOperations, 2);
  EXPECT_EQ(check.olderOperations, 2);
  // 60: 1.23, 62: 0.00 and 51: -1.24 leave -0.01 to the difference account.
  EXPECT_EQ(check.expectedDifference, -1);
  EXPECT_TRUE(check.difference.found);
  EXPECT_EQ(check.difference.debit, "91");
  EXPECT_EQ(check.difference.credit, "00");
  EXPECT_EQ(check.openingOperations, 3);  // 60, 51 and the difference
  EXPECT_GE(check.tagsChecked, 10);
  // The finished base passes again when the check is run by itself, without any box.
  EXPECT_TRUE(Check()) << testing::PrintToString(ui_.BoxTexts());
  EXPECT_EQ(ui_.BoxTexts(), std::vector<std::string>{});
}

// Changes the first operation of the new journal for which `pick` is true.
void ChangeOperation(const std::function<bool(OperationRecord&)>& pick,
                     const std::function<void(OperationRecord&)>& change) {
  // Works on the table of whichever base is open, so the caller has to open the new one first.
  OperationRecord operation(theDictionary.GetTable(kOperationsTable), nullptr, nullptr);
  for (bool at = operation.Goto(NC_FIRST, 1); at; at = operation.Goto(NC_NEXT, 1)) {
    if (pick(operation)) {
      change(operation);
      // Stops at the first match, so the walk never goes on from a record that was just changed or
      // deleted.
      return;
    }
  }
  // Without this a condition that matched nothing would leave the base as it was, and the cause of
  // the failing test would be hard to see.
  FAIL() << "no such operation";
}

// Replaces `from` by `to` in the records of a data file of the new base.
void EditRecords(const std::string& path, const std::string& from, const std::string& to) {
  std::string bytes = zeb_test::ReadWholeFile(path);
  // In a DBF file bytes 8 and 9 hold the header length, low byte first: 0x61 and 0x01 give 0x161,
  // or 353. The casts keep a byte above 127 from turning negative.
  const std::size_t header =
      static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  // The search starts after the header, because field names stand there and could match as well.
  const std::size_t at = bytes.find(from, header);
  ASSERT_NE(at, std::string::npos) << path;
  // Both texts must have the same length, or the records behind them would shift from their
  // places.
  bytes.replace(at, from.size(), to);
  zeb_test::WriteWholeFile(path, bytes);
}

struct AlterationCase {
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  std::function<void(TestBase&)> alter;
  const char* expected;  // a line of the failure message
};

class SelfCheckAlterationTest : public SelfCheckTest,
                                public testing::WithParamInterface<AlterationCase> {};

TEST_P(SelfCheckAlterationTest, AnAlteredBaseFailsWithTheDifferenceNamed) {
  ASSERT_TRUE(RunJob(base_.opener));
  GetParam().alter(base_);
  // The check opens the bases itself, so the altered one is closed before it runs.
  base_.Close();
  EXPECT_FALSE(Check());
  ASSERT_EQ(ui_.boxes.size(), 1u);
  const std::string& text = ui_.boxes[0].text;
  EXPECT_TRUE(text.starts_with("Проверка новой информационной базы не пройдена!\n")) << text;
  EXPECT_NE(text.find(GetParam().expected), std::string::npos) << text;
}

bool IsOpening(OperationRecord& operation) {
  // Picks the opening entry of 60 with its 1.23. The account is compared with its padding blank,
  // since the field is three characters wide.
  return operation.m_date == kBalanceDate && operation.m_debitAccount == std::string("60 ");
}

INSTANTIATE_TEST_SUITE_P(
    Alterations, SelfCheckAlterationTest,
    testing::Values(
        AlterationCase{"ChangedAmount",
                       [](TestBase& base) {
                         base.Open(base.NewDir());
                         ChangeOperation(IsOpening, [](OperationRecord& operation) {
                           operation.m_amount += 1;
                           operation.Update();
                         });
                       },
                       "Остаток по проводке Д 60 К 00: в новой базе 2.23 / 0.00 / 0.000, "
                       "рассчитано 1.23 / 0.00 / 0.000"},
        AlterationCase{"MissingLaterOperation",
                       [](TestBase& base) {
                         base.Open(base.NewDir());
                         ChangeOperation(
                             [](OperationRecord& operation) {
                               return operation.m_date == kRollUp + 3;
                             },
                             [](OperationRecord& operation) { operation.Delete(); });
                       },
                       "В новой базе нет операции от 04.04.1999"},
        AlterationCase{"ChangedLaterOperation",
                       [](TestBase& base) {
                         base.Open(base.NewDir());
                         ChangeOperation(
                             [](OperationRecord& operation) {
                               return operation.m_date == kRollUp + 3;
                             },
                             [](OperationRecord& operation) {
                               operation.m_amount += 1;
                               operation.Update();
                             });
                       },
                       "В новой базе изменена операция от 04.04.1999"},
        AlterationCase{"ExtraLaterOperation",
                       [](TestBase& base) {
                         base.Open(base.NewDir());
                         base.Add(Entry(kRollUp + 5, "60", "51", 9));
                       },
                       "В новой базе лишняя операция от 06.04.1999"},
        AlterationCase{"StrayOldOperation",
                       [](TestBase& base) {
                         base.Open(base.NewDir());
                         base.Add(Entry(kBalanceDate - 5, "60", "51", 5));
                       },
                       "В новой базе осталась операция до даты свертки от 26.03.1999"},
        AlterationCase{"TagDisagreesWithItsData",
                       [](TestBase& base) {
                         base.Close();
                         EditRecords(base.NewDir() + "ZEBCONS.DBF", "NAME", "NAMX");
                       },
                       "Тег CONSNAME индекса таблицы ZEBCONS.DBF не соответствует файлу данных"}),
    [](const testing::TestParamInfo<AlterationCase>& info) { return info.param.name; });

TEST_F(SelfCheckTest, AFailureAtTheEndOfTheJobFailsItAndMarksTheTargetUnfinished) {
  // The balance work table is damaged on its way into the new base.
  AlteringOpener opener([] {
    BalanceRecord balance(theDictionary.GetTable(kBalanceTable), nullptr, nullptr);
    ASSERT_TRUE(balance.Goto(NC_FIRST, 1));
    balance.m_amount += 1000;
    balance.Update();
  });
  EXPECT_FALSE(RunJob(opener));
  ASSERT_FALSE(ui_.boxes.empty());
  const std::string& text = ui_.boxes.back().text;
  EXPECT_TRUE(text.starts_with("Проверка новой информационной базы не пройдена!\n")) << text;
  // The opening entries written from the damaged work table disagree with
  // the balances of the existing journal.
  EXPECT_NE(text.find("Остаток по проводке Д 60 К 00: в новой базе 2.23 / 0.00 / 0.000, "
                      "рассчитано 1.23 / 0.00 / 0.000"),
            std::string::npos)
      << text;
  EXPECT_TRUE(fs::exists(base_.NewDir() + "zebwrap.run"));
  ASSERT_TRUE(wrap_.Facts.check);
  EXPECT_FALSE(wrap_.Facts.check->Passed());
}

TEST_F(SelfCheckTest, ARepeatRollUpThatFailsIsMarkedUnfinishedToo) {
  ASSERT_TRUE(RunJob(base_.opener));
  // A successful job leaves no mark, so the one found at the end was made by the repeat.
  EXPECT_FALSE(fs::exists(base_.NewDir() + "zebwrap.run"));
  // Agrees to the repeat roll-up; without an answer the recording UI would say No and the job
  // would stop before the check.
  ui_.answers = {MessageAnswer::MA_YES};
  AlteringOpener opener([] {
    BalanceRecord balance(theDictionary.GetTable(kBalanceTable), nullptr, nullptr);
    ASSERT_TRUE(balance.Goto(NC_FIRST, 1));
    balance.m_amount -= 1000;
    balance.Update();
  });
  EXPECT_FALSE(RunJob(opener));
  EXPECT_TRUE(fs::exists(base_.NewDir() + "zebwrap.run"));
}

// A repeat roll-up writes the opening balances only: the check after it
// proves them against the base rolled up now, and the operations that base
// holds from the roll-up date on must all be in the new base. Rolled up from
// another base whose later operations are not there, it fails, as the
// check of the pair does later; from the same base, with an operation of the
// new base's own added since, it passes.
TEST_F(SelfCheckTest, ARepeatRollUpFromAnotherBaseFailsAsTheCheckOfThePairDoes) {
  ASSERT_TRUE(RunJob(base_.opener));
  base_.Open(base_.NewDir());
  base_.Add(Entry(kRollUp + 10, "62", "51", 3));  // the new base's own
  base_.Close();
  ui_.answers = {MessageAnswer::MA_YES};
  EXPECT_TRUE(RunJob(base_.opener)) << testing::PrintToString(ui_.BoxTexts());
  // The check of the pair as that repeat left it is the check at its end;
  // the check of the pair as a first roll-up leaves it finds the new base's
  // own operation.
  ui_.boxes.clear();
  wrap_.CheckRepeat = true;
  EXPECT_TRUE(RunCheckOnly(ui_, wrap_, base_.OldDir(), base_.NewDir()))
      << testing::PrintToString(ui_.BoxTexts());
  CloseInformationBase();
  wrap_.CheckRepeat = false;
  EXPECT_FALSE(RunCheckOnly(ui_, wrap_, base_.OldDir(), base_.NewDir()));
  CloseInformationBase();

  const std::string other = base_.Root() + "/other/";
  fs::copy(base_.OldDir(), other);
  base_.Open(other);
  ChangeOperation([](OperationRecord& operation) { return operation.m_date == kRollUp + 3; },
                  [](OperationRecord& operation) {
                    operation.m_amount = 6;
                    operation.Update();
                  });
  base_.Close();
  ui_.boxes.clear();
  ui_.answers = {MessageAnswer::MA_YES};
  const bool repeated = RunRollUp(ui_, wrap_, base_.opener, other, base_.NewDir());
  CloseInformationBase();
  EXPECT_FALSE(repeated);
  ASSERT_FALSE(ui_.boxes.empty());
  EXPECT_NE(ui_.boxes.back().text.find("В новой базе нет операции от 04.04.1999"),
            std::string::npos)
      << ui_.boxes.back().text;
  for (const bool asRepeat : {false, true}) {
    ui_.boxes.clear();
    wrap_.CheckRepeat = asRepeat;
    EXPECT_FALSE(RunCheckOnly(ui_, wrap_, other, base_.NewDir())) << asRepeat;
    CloseInformationBase();
  }
  wrap_.CheckRepeat = false;
}

}  // namespace
