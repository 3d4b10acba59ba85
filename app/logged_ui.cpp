/*
 * Stands between the job and the real interface: each call is forwarded to the inner one, and what
 * the user sees or answers goes into the run log. Progress texts pass through NoteProgress, which
 * turns a stream of them into phases and has EndPhase write one line per phase. Time spent inside
 * boxes adds up in waited_, which the caller subtracts from the job's time. The caller must call
 * EndPhase once more at the end, or the last phase gets no line.
 */
#include "app/logged_ui.h"

#include <cstdio>

#include "app/message_box_rules.h"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string SecondsText(std::chrono::steady_clock::duration duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f с", std::chrono::duration<double>(duration).count());
  return text;
}

}  // namespace

// Works from the end backwards: "Copy: 1200 " loses its blank, gives counter "1200", then drops ":
// " to leave "Copy". In "TABLE2" the digit follows a letter, so the name stays whole and the
// counter is emptied.
std::string PhaseOf(std::string_view text, std::string* counter) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') {
    --end;
  }
  std::size_t digits = end;
  while (digits > 0 && IsDigit(text[digits - 1])) {
    --digits;
  }
  // A counter stands after a blank ("...: 1200"), not inside a name.
  if (digits < end && (digits == 0 || text[digits - 1] == ' ')) {
    if (counter != nullptr) {
      *counter = std::string(text.substr(digits, end - digits));
    }
    end = digits;
  } else if (counter != nullptr) {
    counter->clear();
  }
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == ':')) {
    --end;
  }
  return std::string(text.substr(0, end));
}

std::string AnswerText(MessageAnswer answer) {
  return ButtonText(answer);
}

LoggedUi::LoggedUi(ExecuteUi& inner, RunLog& log, Clock clock)
    : inner_(inner), log_(log), clock_(std::move(clock)) {}

MessageAnswer LoggedUi::MessageBox(std::string_view text, MessageButtons buttons,
                                   MessageIcon icon) {
  const bool question = buttons != MessageButtons::MB_OK;
  log_.Add(question ? "Вопрос" : "Сообщение", text);
  const auto shown = clock_();
  const MessageAnswer answer = inner_.MessageBox(text, buttons, icon);
  // Only the inner call is timed; the phase under way keeps running, so its time includes this
  // wait.
  waited_ += clock_() - shown;
  if (question) {
    log_.Add("Ответ", AnswerText(answer));
  }
  return answer;
}

bool LoggedUi::AskYesNoDefaultNo(std::string_view text) {
  log_.Add("Вопрос", text);
  const auto shown = clock_();
  const bool yes = inner_.AskYesNoDefaultNo(text);
  waited_ += clock_() - shown;
  log_.Add("Ответ", AnswerText(yes ? MessageAnswer::MA_YES : MessageAnswer::MA_NO));
  return yes;
}

void LoggedUi::ShowRepair(std::string_view text) {
  log_.Add("Исправление", text);
  ShowProgress(text);
}

void LoggedUi::ShowProgress(std::string_view text) {
  inner_.ShowProgress(text);
  NoteProgress(text);
}

void LoggedUi::ShowPhaseProgress(std::string_view text, int64_t done, int64_t total) {
  inner_.ShowPhaseProgress(text, done, total);
  NoteProgress(text);
}

void LoggedUi::NoteProgress(std::string_view text) {
  if (text.empty()) {
    // The job clears the line when a phase is over.
    EndPhase();
    return;
  }
  std::string counter;
  std::string phase = PhaseOf(text, &counter);
  // Texts differing only in their counter continue the same phase. EndPhase must come before the
  // new name and start are stored, since it reads the old ones.
  if (phase != phase_) {
    EndPhase();
    phase_ = std::move(phase);
    phaseStart_ = clock_();
  }
  lastCount_ = counter;
}

void LoggedUi::ShowEngineErrorBox(std::string_view text) {
  // Closes the phase first, so that its line precedes the error and its time excludes the wait for
  // the box.
  EndPhase();
  log_.Add("Ошибка", text);
  const auto shown = clock_();
  inner_.ShowEngineErrorBox(text);
  waited_ += clock_() - shown;
}

void LoggedUi::EndPhase() {
  // Makes repeated calls harmless: with no phase open, nothing is written.
  if (phase_.empty()) {
    return;
  }
  std::string text = phase_ + ": " + SecondsText(clock_() - phaseStart_);
  // The count is the last one shown, hence "не менее": more records may have followed it.
  if (!lastCount_.empty()) {
    text += ", записей не менее " + lastCount_;
  }
  log_.Add("Этап", text);
  phase_.clear();
  lastCount_.clear();
}
