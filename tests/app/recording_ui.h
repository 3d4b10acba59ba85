// An ExecuteUi that records what the job showed, for tests of the job's
// frame.
#ifndef ZEB_TESTS_APP_RECORDING_UI_H_
#define ZEB_TESTS_APP_RECORDING_UI_H_

#include <string>
#include <vector>

#include "app/execute.h"

class RecordingUi : public ExecuteUi {
 public:
  struct Box {
    std::string text;
    MessageButtons buttons;
    MessageIcon icon;
  };

  MessageAnswer MessageBox(std::string_view text, MessageButtons buttons,
                           MessageIcon icon) override {
    boxes.push_back({std::string(text), buttons, icon});
    events.push_back("box");
    return MessageAnswer::MA_OK;
  }
  void ShowProgress(std::string_view text) override { progress.emplace_back(text); }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  void Repaint() override {}
  void ShowEngineErrorBox(std::string_view text) override {
    engineErrors.emplace_back(text);
    events.push_back("engine error");
  }

  std::vector<Box> boxes;
  std::vector<std::string> engineErrors;
  std::vector<std::string> progress;
  std::vector<std::string> events;  // "box", "engine error", "run", "close" in order
};

#endif  // ZEB_TESTS_APP_RECORDING_UI_H_
