// An ExecuteUi that records what the job showed, for tests of the job's
// frame and of the opening of a base.
#ifndef ZEB_TESTS_APP_RECORDING_UI_H_
#define ZEB_TESTS_APP_RECORDING_UI_H_

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/execute.h"

class RecordingUi : public ExecuteUi {
 public:
  struct Box {
    std::string text;
    MessageButtons buttons;
    MessageIcon icon;
    int waitCursorDepth;  // wait cursors shown while the box was up
  };

  MessageAnswer MessageBox(std::string_view text, MessageButtons buttons,
                           MessageIcon icon) override {
    boxes.push_back({std::string(text), buttons, icon, waitCursorDepth});
    events.push_back("box");
    if (onBox)
      onBox(boxes.back());
    if (answers.empty())
      return MessageAnswer::MA_OK;
    const MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowProgress(std::string_view text) override { progress.emplace_back(text); }
  void BeginWaitCursor() override {
    ++waitCursorDepth;
    ++waitCursorsBegun;
  }
  void EndWaitCursor() override { --waitCursorDepth; }
  void Repaint() override {
    ++repaints;
    if (onRepaint)
      onRepaint();
  }
  void ShowEngineErrorBox(std::string_view text) override {
    engineErrors.emplace_back(text);
    events.push_back("engine error");
  }

  // Answers given to the boxes in turn; MA_OK once they are used up.
  std::deque<MessageAnswer> answers;
  // Called while a box is up, and at each repaint.
  std::function<void(const Box&)> onBox;
  std::function<void()> onRepaint;

  std::vector<Box> boxes;
  std::vector<std::string> engineErrors;
  std::vector<std::string> progress;
  std::vector<std::string> events;  // "box", "engine error", "run", "close" in order
  int waitCursorDepth = 0;
  int waitCursorsBegun = 0;
  int repaints = 0;
};

#endif  // ZEB_TESTS_APP_RECORDING_UI_H_
