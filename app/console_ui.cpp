/*
 * Shows a job's messages, questions, progress and report on plain streams. Progress texts pass
 * through ShowProgressLine, which writes a line at once or keeps it in heldProgress_, according to
 * the phase and the time since the last line. Messages and error boxes first call EndProgressLine,
 * so that a held line is not lost and the text starts on a fresh line. Questions go on to Ask,
 * which takes the answer from the options, the input or the fallback, in that order.
 */
#include "app/console_ui.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "app/logged_ui.h"
#include "app/message_box_rules.h"
#include "app/ui_text.h"
#include "runtime/string_table.h"

namespace {

constexpr std::string_view kClearToLineEnd = "\x1b[K";

// Lower-cases ASCII and the Cyrillic letters of an UTF-8 answer, enough to
// compare typed answers with the button texts.
std::string LowerAnswer(std::string_view text) {
  std::string lower;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      lower += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
    } else if (byte == 0xD0 && i + 1 < text.size()) {
      // U+0410..U+042F (А..Я) -> U+0430..U+044F; U+0401 (Ё) -> U+0451.
      const auto next = static_cast<unsigned char>(text[++i]);
      // А..П keep the lead byte: Н is D0 9D and becomes D0 BD. Р..Я move to the next lead byte: Р
      // is D0 A0 and becomes D1 80.
      if (next >= 0x90 && next <= 0x9F) {
        lower += "\xD0";
        lower += static_cast<char>(next + 0x20);
      } else if (next >= 0xA0 && next <= 0xAF) {
        lower += "\xD1";
        lower += static_cast<char>(next - 0x20);
      } else if (next == 0x81) {
        lower += "\xD1\x91";
      } else {
        lower += "\xD0";
        lower += static_cast<char>(next);
      }
    } else {
      // Everything else is copied unchanged, including letters already in lower case and a lone D0
      // at the end of the text.
      lower += static_cast<char>(byte);
    }
  }
  return lower;
}

// The English word for an answer, as a user of another language types it.
std::string_view EnglishAnswer(MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::MA_OK:
      return "ok";
    case MessageAnswer::MA_CANCEL:
      return "cancel";
    case MessageAnswer::MA_ABORT:
      return "abort";
    case MessageAnswer::MA_RETRY:
      return "retry";
    case MessageAnswer::MA_IGNORE:
      return "ignore";
    case MessageAnswer::MA_YES:
      return "yes";
    case MessageAnswer::MA_NO:
      return "no";
  }
  return "";
}

// Drops the "\r" of a line ended by CR LF too. The result points into `text`, which must outlive
// it.
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

ConsoleUi::ConsoleUi(std::ostream& err, std::istream& in, Options options)
    : err_(err), in_(in), options_(options) {}

std::chrono::steady_clock::time_point ConsoleUi::Now() const {
  return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

void ConsoleUi::WriteProgressLine(const std::string& line) {
  if (options_.progressInPlace) {
    // "\r" goes back to the start of the line, and the clear sequence removes what a longer
    // earlier line left behind.
    err_ << '\r' << line << kClearToLineEnd;
    progressShown_ = true;
  } else {
    err_ << line << '\n';
  }
}

void ConsoleUi::FlushHeldProgress() {
  if (!heldProgress_.empty())
    WriteProgressLine(heldProgress_);
  heldProgress_.clear();
}

void ConsoleUi::EndProgressLine() {
  FlushHeldProgress();
  // Off a terminal progressShown_ stays false, since each line there already ends in a line break.
  if (progressShown_)
    err_ << '\n';
  progressShown_ = false;
}

MessageAnswer ConsoleUi::MessageBox(std::string_view text, MessageButtons buttons,
                                    MessageIcon /*icon*/) {
  EndProgressLine();
  err_ << text << '\n';
  if (buttons == MessageButtons::MB_OK) {
    err_.flush();
    return MessageAnswer::MA_OK;
  }
  return Ask(buttons);
}

MessageAnswer ConsoleUi::Ask(MessageButtons buttons) {
  const std::vector<MessageAnswer> choices = ButtonsOf(buttons);
  std::string prompt = "[";
  for (std::size_t i = 0; i < choices.size(); ++i) {
    prompt += (i > 0 ? "/" : "") + ButtonText(choices[i]);
  }
  prompt += "] ";

  if (options_.answerYes) {
    const MessageAnswer answer =
        *options_.answerYes ? GoingOnAnswer(buttons) : NotGoingOnAnswer(buttons);
    err_ << prompt << ButtonText(answer) << '\n';
    err_.flush();
    return answer;
  }
  if (options_.askOnInput) {
    // The prompt is written before every read, so an empty or unknown answer asks again. Only the
    // end of the input leaves the loop without an answer.
    for (std::string line; err_ << prompt << std::flush, std::getline(in_, line);) {
      const std::string typed = LowerAnswer(Trim(line));
      for (const MessageAnswer choice : choices) {
        // The whole text or its first letter, in either language: "да",
        // "д", "yes", "y", "нет", "н", "no", "n".
        for (const std::string& button :
             {LowerAnswer(ButtonText(choice)), std::string(EnglishAnswer(choice))}) {
          // A Cyrillic letter takes two bytes in UTF-8, recognised by the high bit of the first
          // one. An empty button text gives length 0 and cannot match, because `typed` is not
          // empty.
          const std::size_t firstLetter = button.empty() ? 0 : (button[0] & 0x80 ? 2 : 1);
          // Choices are tried in button order, so a first letter shared by two buttons means the
          // earlier one.
          if (!typed.empty() && (typed == button || typed == button.substr(0, firstLetter))) {
            return choice;
          }
        }
      }
    }
    // Ends the line of the prompt that got no answer.
    err_ << '\n';
  }
  const MessageAnswer answer = NotGoingOnAnswer(buttons);
  if (!options_.askOnInput)
    err_ << prompt << ButtonText(answer) << '\n';
  err_.flush();
  return answer;
}

void ConsoleUi::ShowProgress(std::string_view text) {
  ShowProgressLine(ProgressLineText(text), text);
}

void ConsoleUi::ShowPhaseProgress(std::string_view text, int64_t done, int64_t total) {
  std::string line = ProgressLineText(text);
  // 50 of 200 gives 25%. An unknown size (total 0) is skipped, which also avoids dividing by zero,
  // and a count beyond the total stays at 100%.
  if (!text.empty() && total > 0)
    line += "  " + std::to_string(std::clamp<int64_t>(done * 100 / total, 0, 100)) + "%";
  ShowProgressLine(line, text);
}

void ConsoleUi::ShowProgressLine(const std::string& line, std::string_view text) {
  // An empty line ends the progress. Forgetting the phase makes the next text show at once, even
  // if it belongs to the same phase.
  if (line.empty()) {
    FlushHeldProgress();
    if (options_.progressInPlace)
      err_ << '\r' << kClearToLineEnd;
    progressShown_ = false;
    phase_.reset();
    err_.flush();
    return;
  }
  const std::string phase = PhaseOf(text);
  const auto now = Now();
  const auto every = options_.progressInPlace
                         ? std::chrono::steady_clock::duration(kRedrawEvery)
                         : std::chrono::steady_clock::duration(kProgressLineEvery);
  // Before the first line phase_ has no value and so differs from any phase. Off a terminal, a
  // text 3 seconds after the last line of its phase is held, and one after 5 seconds is written.
  if (phase != phase_ || now - lastLine_ >= every) {
    // A held line of the finished phase is its last count and is written first; within one phase
    // the new line replaces it.
    if (phase != phase_)
      FlushHeldProgress();
    heldProgress_.clear();
    WriteProgressLine(line);
    phase_ = phase;
    lastLine_ = now;
    err_.flush();
  } else {
    heldProgress_ = line;
  }
}

void ConsoleUi::ShowEngineErrorBox(std::string_view text) {
  EndProgressLine();
  err_ << UiText(IDS_ERROR_CAPTION) << ": " << text << '\n';
  err_.flush();
}

void ConsoleUi::ShowReport(std::string_view html) {
  // Without an output stream the report is dropped.
  if (options_.out != nullptr) {
    *options_.out << html;
    options_.out->flush();
  }
}
