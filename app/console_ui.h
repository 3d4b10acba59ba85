// ConsoleUi: the user interface of the console front end.
//
// Messages and the progress line go to the error stream in UTF-8. On a
// terminal the progress line is rewritten in place; elsewhere each progress
// text is a line of its own. A question takes the answer given beforehand
// (--yes or --no), else asks on the input stream when that is a terminal,
// else is answered No (Cancel, Abort: the answer that does not go on).
#ifndef ZEB_APP_CONSOLE_UI_H_
#define ZEB_APP_CONSOLE_UI_H_

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "app/execute.h"

class ConsoleUi : public ExecuteUi {
 public:
  struct Options {
    std::optional<bool> answerYes;  // the answer to every question, when given
    bool askOnInput = false;        // the input stream is a terminal to ask on
    bool progressInPlace = false;   // the error stream is a terminal
  };

  ConsoleUi(std::ostream& err, std::istream& in, Options options);

  MessageAnswer MessageBox(std::string_view text, MessageButtons buttons,
                           MessageIcon icon) override;
  void ShowProgress(std::string_view text) override;
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  void Repaint() override {}
  void ShowEngineErrorBox(std::string_view text) override;

 private:
  // Ends a progress line standing on the terminal, so that the next text
  // starts on a line of its own.
  void EndProgressLine();
  MessageAnswer Ask(MessageButtons buttons);

  std::ostream& err_;
  std::istream& in_;
  Options options_;
  bool progressShown_ = false;
};

#endif  // ZEB_APP_CONSOLE_UI_H_
