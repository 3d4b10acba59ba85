// ConsoleUi: the user interface of the console front end.
//
// Messages and the progress line go to the error stream in UTF-8. On a
// terminal the progress line is rewritten in place, at most 10 times a
// second. Elsewhere (a log file, a pipe) a progress text becomes a line of
// its own only when it starts a new phase (progress text without its record
// counter, see PhaseOf) or when 5 seconds have passed since the last line.
// Either way the first text of a phase is shown at once, and the last text
// of a phase that was held back is shown before the next phase, a message or
// the end, so that each phase's final count is still seen; a pass whose size
// is known shows the part done in percent after its counter. A question
// takes the answer given beforehand (--yes or --no), else asks on the input
// stream when that is a terminal, else is answered No (Cancel, Abort: the
// answer that does not go on). Typed answers are the button texts or their
// first letters, in Russian or English: "да", "д", "yes", "y", "нет", "н",
// "no", "n", ...
#ifndef ZEB_APP_CONSOLE_UI_H_
#define ZEB_APP_CONSOLE_UI_H_

#include <chrono>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "app/execute.h"

class ConsoleUi : public ExecuteUi {
 public:
  struct Options {
    std::optional<bool> answerYes = std::nullopt;  // the answer to every question, when given
    bool askOnInput = false;                       // the input stream is a terminal to ask on
    bool progressInPlace = false;                  // the error stream is a terminal
    // Where the report of a preview goes (standard output); none when null.
    std::ostream* out = nullptr;
    // The clock of the progress lines (a test's own, or the steady clock).
    std::function<std::chrono::steady_clock::time_point()> clock = nullptr;
  };

  // Time between two progress lines of one phase off a terminal, and
  // between two redraws of the progress line on a terminal.
  static constexpr std::chrono::seconds kProgressLineEvery{5};
  static constexpr std::chrono::milliseconds kRedrawEvery{100};

  ConsoleUi(std::ostream& err, std::istream& in, Options options);

  MessageAnswer MessageBox(std::string_view text, MessageButtons buttons,
                           MessageIcon icon) override;
  void ShowProgress(std::string_view text) override;
  void ShowPhaseProgress(std::string_view text, int64_t done, int64_t total) override;
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  void Repaint() override {}
  void ShowEngineErrorBox(std::string_view text) override;
  void ShowReport(std::string_view html) override;
  std::string_view FrontEndName() const override { return "консоль"; }

 private:
  // Ends a progress line standing on the terminal, so that the next text
  // starts on a line of its own.
  void EndProgressLine();
  MessageAnswer Ask(MessageButtons buttons);
  // Shows `line`, the progress line of `text`, or holds it back.
  void ShowProgressLine(const std::string& line, std::string_view text);
  // Writes a progress line: in place on a terminal, else as a line.
  void WriteProgressLine(const std::string& line);
  // Writes the progress text held back, if any.
  void FlushHeldProgress();
  std::chrono::steady_clock::time_point Now() const;

  std::ostream& err_;
  std::istream& in_;
  Options options_;
  bool progressShown_ = false;
  std::optional<std::string> phase_;  // of the last progress line written
  std::string heldProgress_;          // a line of that phase not written yet
  std::chrono::steady_clock::time_point lastLine_{};
};

#endif  // ZEB_APP_CONSOLE_UI_H_
