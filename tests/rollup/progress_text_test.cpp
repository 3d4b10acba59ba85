// The counters of a pass: every 100 records, and its exact count at its end.
#include "rollup/progress_text.h"

#include <gtest/gtest.h>

#include "recording_job_ui.h"

namespace {

// Plays a whole counting pass into a RecordingJobUi, then makes the closing call and looks at what
// that call adds: one line when the last shown counter is behind the total, nothing when the total
// is zero or was just shown.
struct FinalCase {
  int32_t records;
  const char* shownAtTheEnd;  // nullptr: nothing more
};

class FinalCounterTest : public testing::TestWithParam<FinalCase> {};

TEST_P(FinalCounterTest, ThePassEndsWithItsExactCount) {
  const FinalCase& c = GetParam();
  RecordingJobUi ui;
  for (int32_t n = 1; n <= c.records; ++n)
    ShowCounterEvery(ui, "Запись входящих остатков: ", n, c.records);
  // Taken between the loop and the closing call: with 366 records the loop last showed 300, so one
  // more line is due, while 300 records leave none.
  const std::size_t during = ui.progress.size();
  ShowFinalCounter(ui, "Запись входящих остатков: ", c.records, c.records);
  if (c.shownAtTheEnd == nullptr) {
    EXPECT_EQ(ui.progress.size(), during);
  } else {
    ASSERT_EQ(ui.progress.size(), during + 1);
    EXPECT_EQ(ui.progress.back(), c.shownAtTheEnd);
  }
  if (c.records > 0) {
    ASSERT_FALSE(ui.progress.empty());
    EXPECT_EQ(ui.progress.back(), CounterText("Запись входящих остатков: ", c.records));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FinalCounterTest,
                         testing::Values(FinalCase{0, nullptr},
                                         FinalCase{99, "Запись входящих остатков: 99        "},
                                         FinalCase{300, nullptr},
                                         FinalCase{366, "Запись входящих остатков: 366       "}));

}  // namespace
