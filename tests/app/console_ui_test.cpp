/*
 * Drives the console user interface against string streams, so that the whole printed text and the
 * returned answers can be compared without a terminal. Each test builds its own Console with the
 * options it needs, calls the interface and then reads back the error stream. The answers to
 * questions come from one table of cases, run through a single parameterised test. The progress
 * tests that depend on elapsed time pass in a clock reading a local variable, so seconds go by
 * without any waiting.
 */
#include "app/console_ui.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct Console {
  // The streams are declared before ui because members are constructed in that order, and ui is
  // given both of them in its constructor.
  explicit Console(ConsoleUi::Options options, std::string input = "")
      : in(std::move(input)), ui(err, in, options) {}
  std::ostringstream err;
  std::istringstream in;
  ConsoleUi ui;
};

TEST(ConsoleUiTest, MessageGoesToTheErrorStream) {
  Console console({});
  EXPECT_EQ(console.ui.MessageBox("Перенос информации завершен успешно", MessageButtons::MB_OK,
                                  MessageIcon::MI_DEFAULT),
            MessageAnswer::MA_OK);
  EXPECT_EQ(console.err.str(), "Перенос информации завершен успешно\n");
}

// One question and the answer expected. The name becomes part of the test's name, so it must be
// unique in the table and hold only letters, digits and underscores. With answerYes empty no
// answer is preset, and askOnInput decides whether input is read.
struct AnswerCase {
  const char* name;
  std::optional<bool> answerYes;
  bool askOnInput;
  std::string input;
  MessageButtons buttons;
  MessageAnswer expected;
};

class ConsoleAnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(ConsoleAnswerTest, AnswersTheQuestion) {
  const AnswerCase& c = GetParam();
  Console console({.answerYes = c.answerYes, .askOnInput = c.askOnInput, .progressInPlace = false},
                  c.input);
  EXPECT_EQ(console.ui.MessageBox("Продолжить?", c.buttons, MessageIcon::MI_DEFAULT), c.expected);
  // Only the start is compared, because what follows the question differs from case to case, for
  // example when it is asked again.
  EXPECT_TRUE(console.err.str().starts_with("Продолжить?\n")) << console.err.str();
}

using enum MessageButtons;
using enum MessageAnswer;

// A preset yes gives Yes, OK or Retry, whichever the buttons offer; a preset no gives No, or
// Cancel where there is no No. The preset wins over typed text, and without a preset or permission
// to ask, the waiting "да" is ignored and the answer is No. Typed words count in either language,
// in any of the letter cases tried and with blanks around them. For "maybe", an empty line and
// "д", the first two are refused and the third gives Yes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleAnswerTest,
    testing::Values(
        AnswerCase{"YesOption", true, false, "", MB_YESNO, MA_YES},
        AnswerCase{"NoOption", false, false, "", MB_YESNO, MA_NO},
        AnswerCase{"OptionBeatsTerminal", true, true, "нет\n", MB_YESNO, MA_YES},
        AnswerCase{"NoTerminalNoOption", std::nullopt, false, "да\n", MB_YESNO, MA_NO},
        AnswerCase{"TypedDa", std::nullopt, true, "да\n", MB_YESNO, MA_YES},
        AnswerCase{"TypedUpperD", std::nullopt, true, " Д \n", MB_YESNO, MA_YES},
        AnswerCase{"TypedNet", std::nullopt, true, "НЕТ\n", MB_YESNO, MA_NO},
        AnswerCase{"AskedAgainAfterNonsense", std::nullopt, true, "maybe\n\nд\n", MB_YESNO, MA_YES},
        AnswerCase{"EndOfInputIsNo", std::nullopt, true, "", MB_YESNO, MA_NO},
        AnswerCase{"TypedCancel", std::nullopt, true, "отмена\n", MB_YESNOCANCEL, MA_CANCEL},
        AnswerCase{"TypedY", std::nullopt, true, "y\n", MB_YESNO, MA_YES},
        AnswerCase{"TypedYes", std::nullopt, true, "Yes\n", MB_YESNO, MA_YES},
        AnswerCase{"TypedN", std::nullopt, true, "n\n", MB_YESNO, MA_NO},
        AnswerCase{"TypedNoUpper", std::nullopt, true, " NO \n", MB_YESNO, MA_NO},
        AnswerCase{"TypedCancelInEnglish", std::nullopt, true, "c\n", MB_YESNOCANCEL, MA_CANCEL},
        AnswerCase{"TypedRetryInEnglish", std::nullopt, true, "retry\n", MB_RETRYCANCEL, MA_RETRY},
        AnswerCase{"EnglishNonsenseAskedAgain", std::nullopt, true, "yep\ny\n", MB_YESNO, MA_YES},
        AnswerCase{"YesOptionOkCancel", true, false, "", MB_OKCANCEL, MA_OK},
        AnswerCase{"NoOptionOkCancel", false, false, "", MB_OKCANCEL, MA_CANCEL},
        AnswerCase{"NoOptionYesNoCancel", false, false, "", MB_YESNOCANCEL, MA_NO},
        AnswerCase{"YesOptionRetryCancel", true, false, "", MB_RETRYCANCEL, MA_RETRY}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST(ConsoleUiTest, QuestionShowsTheButtonsAndTheAnswerGiven) {
  Console console({.answerYes = true, .askOnInput = false, .progressInPlace = false});
  // The preset answer is printed after the buttons, so the output shows what was chosen although
  // nobody typed it.
  console.ui.AskYesNo("Продолжить?");
  EXPECT_EQ(console.err.str(), "Продолжить?\n[Да/Нет] Да\n");
}

TEST(ConsoleUiTest, ProgressOnATerminalIsRewrittenInPlace) {
  Console console({.answerYes = std::nullopt, .askOnInput = false, .progressInPlace = true});
  console.ui.ShowProgress("100");
  console.ui.ShowProgress("200");
  console.ui.MessageBox("Готово", MB_OK, MessageIcon::MI_DEFAULT);
  console.ui.ShowProgress("300");
  console.ui.ShowProgress("");
  // The carriage return goes back to the start of the line and the escape sequence erases to its
  // end, so a shorter text leaves no remains. The message first ends the progress line, which
  // keeps 200 visible; an empty text wipes the line without a line feed.
  EXPECT_EQ(console.err.str(),
            "\rОбработка:  100\x1b[K\rОбработка:  200\x1b[K\nГотово\n"
            "\rОбработка:  300\x1b[K\r\x1b[K");
}

TEST(ConsoleUiTest, ProgressElsewhereIsALinePerPhaseAndEveryFiveSeconds) {
  using namespace std::chrono_literals;
  // Declared before the console because the clock captures it by reference.
  std::chrono::steady_clock::time_point now{};
  Console console({.clock = [&now] { return now; }});
  const auto show = [&](std::chrono::seconds at, const char* text) {
    // The time is counted from the start of the test, not from the previous call.
    now = std::chrono::steady_clock::time_point{} + at;
    console.ui.ShowProgress(text);
  };
  // The text at 0s is printed at once, those at 1s and 2s are dropped, and the one at 6s is
  // printed as five seconds have passed. The 500 at 7s is held back until the copying text begins
  // another phase, then printed ahead of it. Each file name counts as a new phase, and bare
  // numbers are printed even one second apart.
  show(0s, "Анализ операций: 100       ");
  show(1s, "Анализ операций: 200       ");
  show(2s, "Анализ операций: 300       ");
  show(6s, "Анализ операций: 400       ");
  show(7s, "Анализ операций: 500       ");
  show(8s, "Копирование: ZEBOPER.DBF");
  show(8s, "Копирование: ZEBCONS.DBF");
  show(9s, "");
  show(9s, "100");
  show(10s, "200");
  console.ui.MessageBox("Готово", MB_OK, MessageIcon::MI_DEFAULT);
  EXPECT_EQ(console.err.str(),
            "Обработка:  Анализ операций: 100       \n"
            "Обработка:  Анализ операций: 400       \n"
            "Обработка:  Анализ операций: 500       \n"
            "Обработка:  Копирование: ZEBOPER.DBF\n"
            "Обработка:  Копирование: ZEBCONS.DBF\n"
            "Обработка:  100\n"
            "Обработка:  200\n"
            "Готово\n");
}

// On a terminal the line is redrawn at most 10 times a second, whatever
// the job's rate; the first text of a phase at once, and the last one of a
// phase before what follows it, so that the final count shows.
TEST(ConsoleUiTest, ProgressOnATerminalIsRedrawnAtMostTenTimesASecond) {
  using namespace std::chrono_literals;
  std::chrono::steady_clock::time_point now{};
  Console console({.progressInPlace = true, .clock = [&now] { return now; }});
  // A thousand steps of one millisecond make one simulated second.
  for (int n = 1; n <= 1000; ++n) {
    now += 1ms;
    console.ui.ShowPhaseProgress("Анализ операций: " + std::to_string(n), n, 1000);
  }
  console.ui.ShowProgress("Копирование: ZEBOPER.DBF");
  const std::string err = console.err.str();
  // Every redraw begins with one carriage return, so counting those counts redraws. Spaced exactly
  // 100 ms apart they fall at 1, 101 and so on to 901 ms, which is ten; the final count and the
  // copying line make twelve.
  int redraws = 0;
  for (std::size_t at = err.find('\r'); at != std::string::npos; at = err.find('\r', at + 1))
    ++redraws;
  // The first text, one a tenth of a second, the last, and the next phase.
  EXPECT_LE(redraws, 13) << err;
  EXPECT_GE(redraws, 10) << err;
  EXPECT_NE(err.find("\rОбработка:  Анализ операций: 1  0%\x1b[K"), std::string::npos) << err;
  EXPECT_NE(err.find("\rОбработка:  Анализ операций: 1000  100%\x1b[K\rОбработка:  Копирование: "
                     "ZEBOPER.DBF\x1b[K"),
            std::string::npos)
      << err;
}

TEST(ConsoleUiTest, ProgressElsewhereCarriesThePartDone) {
  using namespace std::chrono_literals;
  std::chrono::steady_clock::time_point now{};
  Console console({.clock = [&now] { return now; }});
  console.ui.ShowPhaseProgress("Анализ операций: 100", 100, 366);
  now += 1s;
  // One second after the first line this is too early to print, and the 366 that follows replaces
  // it.
  console.ui.ShowPhaseProgress("Анализ операций: 200", 200, 366);
  now += 1s;
  console.ui.ShowPhaseProgress("Анализ операций: 366", 366, 366);
  console.ui.ShowProgress("");
  // 100 of 366 is 27.3 percent, shown as 27. The last count appears after only two seconds because
  // the phase is over, and the empty text adds no line.
  EXPECT_EQ(console.err.str(),
            "Обработка:  Анализ операций: 100  27%\n"
            "Обработка:  Анализ операций: 366  100%\n");
}

TEST(ConsoleUiTest, EngineErrorCarriesTheErrorCaption) {
  Console console({.answerYes = std::nullopt, .askOnInput = false, .progressInPlace = true});
  console.ui.ShowProgress("5");
  console.ui.ShowEngineErrorBox("Непоправимая ошибка Базы Данных!");
  // As with a message, the open progress line is ended first, so the error starts on a line of its
  // own.
  EXPECT_EQ(console.err.str(), "\rОбработка:  5\x1b[K\nОшибка: Непоправимая ошибка Базы Данных!\n");
}

}  // namespace
