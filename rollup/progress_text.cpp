/*
 * Turns a pass's counter into a text and hands it to JobUi, through ShowPhaseProgress where the
 * total is known; the final calls cover just the counts that the repeated ones skip.
 */
#include "rollup/progress_text.h"

#include "runtime/text_format.h"

std::string CounterText(std::string_view prefix, int32_t counter) {
  std::string text(prefix);
  text += LongToText(counter, 10, TA_LEFT);
  return text;
}

void ShowCounterEvery(JobUi& ui, std::string_view prefix, int32_t counter) {
  if (counter % kProgressEvery == 0) {
    ui.ShowProgress(CounterText(prefix, counter));
  }
}

void ShowCounterEvery(JobUi& ui, std::string_view prefix, int32_t counter, int64_t total) {
  if (counter % kProgressEvery == 0) {
    ui.ShowPhaseProgress(CounterText(prefix, counter), counter, total);
  }
}

void ShowFinalCounter(JobUi& ui, std::string_view prefix, int32_t counter) {
  // A pass of 250 records showed 100 and 200 and shows 250 here; one of 200 adds nothing.
  if (counter > 0 && counter % kProgressEvery != 0) {
    ui.ShowProgress(CounterText(prefix, counter));
  }
}

void ShowFinalCounter(JobUi& ui, std::string_view prefix, int32_t counter, int64_t total) {
  if (counter > 0 && counter % kProgressEvery != 0) {
    ui.ShowPhaseProgress(CounterText(prefix, counter), counter, total);
  }
}
