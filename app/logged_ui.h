// LoggedUi: the user interface of one run, passed through to the real one
// (the dialog or the console) and written down in the run log on the way:
// every message box with its answer, the fatal-error box, and the phases of
// the job with their times.
//
// A phase is named by its progress text without the record counter at its
// end ("Анализ операций: 1200" is phase "Анализ операций"); it lasts from its
// first text to the first text of another phase, to the clearing of the
// progress line or to the end of the run.
#ifndef ZEB_APP_LOGGED_UI_H_
#define ZEB_APP_LOGGED_UI_H_

#include <chrono>
#include <functional>
#include <string>

#include "app/execute.h"
#include "app/run_log.h"

class LoggedUi : public ExecuteUi {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  LoggedUi(
      ExecuteUi& inner, RunLog& log, Clock clock = [] { return std::chrono::steady_clock::now(); });

  MessageAnswer MessageBox(std::string_view text, MessageButtons buttons,
                           MessageIcon icon) override;
  // Passed on as such, so that a window still makes No its default button.
  bool AskYesNoDefaultNo(std::string_view text) override;
  void ShowProgress(std::string_view text) override;
  void ShowPhaseProgress(std::string_view text, int64_t done, int64_t total) override;
  // Written down as "Исправление: <text>", then shown as progress.
  void ShowRepair(std::string_view text) override;
  void BeginWaitCursor() override { inner_.BeginWaitCursor(); }
  void EndWaitCursor() override { inner_.EndWaitCursor(); }
  void Repaint() override { inner_.Repaint(); }
  void ShowEngineErrorBox(std::string_view text) override;
  void ShowReport(std::string_view html) override { inner_.ShowReport(html); }

  // Ends the phase under way, writing its line.
  void EndPhase();

  // How long the message boxes and questions so far waited for the user.
  std::chrono::steady_clock::duration Waited() const { return waited_; }

  std::string_view FrontEndName() const override { return inner_.FrontEndName(); }

 private:
  // The phase of a progress text, for the log.
  void NoteProgress(std::string_view text);

  ExecuteUi& inner_;
  RunLog& log_;
  Clock clock_;
  std::string phase_;      // empty between phases
  std::string lastCount_;  // the counter of the phase's last text
  std::chrono::steady_clock::time_point phaseStart_;
  std::chrono::steady_clock::duration waited_{};
};

// The phase of a progress text: the text without a trailing counter, blanks
// and ":"; "Копирование: ZEBOPER.DBF" is a phase of its own.
std::string PhaseOf(std::string_view text, std::string* counter = nullptr);

// "Да", "Нет", "Ok", ... for an answer.
std::string AnswerText(MessageAnswer answer);

#endif  // ZEB_APP_LOGGED_UI_H_
