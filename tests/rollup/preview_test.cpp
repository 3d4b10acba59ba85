// The preview through RunRollUp on a small base: the same checks and
// questions as a roll-up, nothing written to the target, and a summary of
// what the roll-up would do.
#include "rollup/preview.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "recording_job_ui.h"
#include "rollup/close_information_base.h"
#include "rollup/operation_numbering.h"
#include "rollup/run_rollup.h"
#include "rollup/self_check.h"
#include "test_base.h"

namespace fs = std::filesystem;

namespace {

// Fills a small old base on disk, runs the job over it in preview mode and reads the outcome from
// three places: the boxes the UI recorded, the facts left in the job, and the file system. The
// fixture closes the base once it is filled and Run closes again after the job, so a run does not
// start on a base left open by the one before. The second test switches one job object between
// preview and real roll-up, so mode, boxes and answers have to be set anew between its runs.
const CDate kBalanceDate(1999, 3, 31);
const CDate kRollUp(1999, 4, 1);

class PreviewTest : public ::testing::Test {
 protected:
  PreviewTest() : base_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    CDate::SetBaseYear(1980);
    CDate::SetCenturyWindow(40);
    TheOperationNumberCache() = {};
    wrap_.params.WrapDate = "01.04.99";
    wrap_.params.DenSch = "00";
    wrap_.params.DenSchDelta = "91";
    wrap_.params.DenRate = "1000";
    wrap_.params.DenMainVal = "RUR";
    // The summary prints this list without the blank, as 62,70. Neither account has entries here,
    // so both balances of the base are divided by 1000.
    wrap_.params.DenNotUseSchs = "62, 70";
    wrap_.Mode = RunMode::RM_PREVIEW;
    base_.Add(Account("00"));
    base_.Add(Account("91"));
    base_.Add(Account("60"));
    base_.Add(Account("51"));
    base_.Add(Entry(kBalanceDate - 30, "60", "51", 1234.56L));
    base_.Add(Entry(kBalanceDate, "51", "60", 0.01L));
    // The two parts join to the key of the first document below. This entry is dated before the
    // roll-up, so that document is counted as deleted, while the second one, which no entry names,
    // is carried.
    base_.Add(Entry(kBalanceDate, "60", "51", 3).Document("   10", "000001"));
    base_.Add(Entry(kRollUp, "60", "51", 77));
    base_.AddDocument('Q', "   10000001", "document");
    base_.AddDocument('Q', "   10000002", "a later document");
    base_.Close();
  }

  bool Run(const std::string& to) {
    const bool done = RunRollUp(ui_, wrap_, base_.opener, base_.OldDir(), to);
    CloseInformationBase();
    return done;
  }

  TestBase base_;
  RecordingJobUi ui_;
  WrapJob wrap_;
};

TEST_F(PreviewTest, NothingIsWrittenAndTheSummarySaysWhatTheRollUpWouldDo) {
  const std::string to = base_.Root() + "/target/";
  ASSERT_TRUE(Run(to)) << testing::PrintToString(ui_.BoxTexts());
  EXPECT_FALSE(fs::exists(base_.Root() + "/target"));
  EXPECT_EQ(ui_.BoxTexts(), std::vector<std::string>{});
  // Both facts are dereferenced below, so a missing one has to end the test here.
  ASSERT_TRUE(wrap_.Facts.preview && wrap_.Facts.check);
  const PreviewFacts& facts = *wrap_.Facts.preview;
  EXPECT_EQ(facts.operations, 4);
  EXPECT_EQ(facts.operationsCarried, 1);
  EXPECT_EQ(facts.documents, 2);
  EXPECT_EQ(facts.documentsCarried, 1);
  // Account 60 holds 1234.56 - 0.01 + 3 = 1237.55, which becomes 1.24, and 51 the same with a
  // minus. They cancel out, hence the rounding difference of 0.00 in the summary.
  EXPECT_EQ(wrap_.Facts.check->balances.size(), 2u);
  for (const char* line :
       {"Просмотр свертки: новая база не записывается\n",
        "Дата свертки: 01.04.1999, остатки на 31.03.1999\n", "Свертка по операциям журнала\n",
        "(будет создан)\n", "Операций: 4, переносится 1, удаляется 3\n",
        "Документов: 2, переносится 1, удаляется 1\n", "Остатков: 2\n",
        "Деноминация: делитель 1000, базовая валюта \"RUR\", не деноминируются счета: 62,70\n",
        "Разница округления: 0.00\n", "Проводки входящих остатков на счет 00"})
    EXPECT_NE(facts.summary.find(line), std::string::npos) << line << "\n" << facts.summary;
}

TEST_F(PreviewTest, TheRollUpsRefusalsComeAsTheSameMessages) {
  wrap_.params.WrapDate = "31.02.1999";
  EXPECT_FALSE(Run(base_.NewDir()));
  EXPECT_EQ(ui_.BoxTexts(), std::vector<std::string>{"Неверно указана дата!"});

  // A target that holds a base: the repeat question, and No stops.
  wrap_.params.WrapDate = "01.04.1999";
  // A real roll-up is needed once, to put a base into the target for the previews that follow.
  wrap_.Mode = RunMode::RM_ROLL_UP;
  ASSERT_TRUE(Run(base_.NewDir()));
  const auto before = fs::last_write_time(base_.NewDir() + "ZEBOPER.DBF");
  wrap_.Mode = RunMode::RM_PREVIEW;
  ui_.boxes.clear();
  // The answer script is empty, so the recording UI answers the question with No.
  EXPECT_FALSE(Run(base_.NewDir()));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_TRUE(
      ui_.boxes[0].text.starts_with("В выбранном каталоге информационная база уже "
                                    "существует"))
      << ui_.boxes[0].text;
  // Yes: a preview of a repeat roll-up, the target still untouched.
  ui_.boxes.clear();
  ui_.answers = {MessageAnswer::MA_YES};
  EXPECT_TRUE(Run(base_.NewDir()));
  EXPECT_NE(wrap_.Facts.preview->summary.find("повторная свертка"), std::string::npos);
  EXPECT_EQ(fs::last_write_time(base_.NewDir() + "ZEBOPER.DBF"), before);
}

}  // namespace
