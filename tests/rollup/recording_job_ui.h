// A JobUi that records what the job showed and answers its questions from a
// script, for the roll-up's suites.
#ifndef ZEB_TESTS_ROLLUP_RECORDING_JOB_UI_H_
#define ZEB_TESTS_ROLLUP_RECORDING_JOB_UI_H_

#include <deque>
#include <string>
#include <vector>

#include "rollup/job_ui.h"

class RecordingJobUi : public JobUi {
 public:
  struct Box {
    std::string text;
    MessageButtons buttons;
  };

  MessageAnswer MessageBox(std::string_view text, MessageButtons buttons,
                           MessageIcon /*icon*/) override {
    boxes.push_back({std::string(text), buttons});
    if (buttons == MessageButtons::MB_YESNO) {
      if (answers.empty()) {
        return MessageAnswer::MA_NO;
      }
      const MessageAnswer answer = answers.front();
      answers.pop_front();
      return answer;
    }
    return MessageAnswer::MA_OK;
  }
  void ShowProgress(std::string_view text) override { progress.emplace_back(text); }
  void BeginWaitCursor() override { ++waitDepth; }
  void EndWaitCursor() override { --waitDepth; }
  void Repaint() override {}

  // Texts of the boxes shown, in order.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const Box& box : boxes) {
      texts.push_back(box.text);
    }
    return texts;
  }

  std::deque<MessageAnswer> answers;  // for Yes/No questions; No when exhausted
  std::vector<Box> boxes;
  std::vector<std::string> progress;
  int waitDepth = 0;
};

#endif  // ZEB_TESTS_ROLLUP_RECORDING_JOB_UI_H_
