/*
 * Checks the rules behind the message boxes as plain function calls, with no window created. A
 * button set determines the buttons, their texts and the icon used when none is named; text
 * metrics determine the minimum button size, which is then applied to a current size. The last
 * test maps a button set to the answer that goes on or the one that does not. The tests share no
 * state and can run in any order.
 */
#include "app/message_box_rules.h"

#include <gtest/gtest.h>

namespace {

using enum MessageButtons;
using enum MessageIcon;
using enum MessageAnswer;

TEST(MessageBoxRulesTest, ButtonsAndTheirTexts) {
  const std::vector<std::pair<MessageButtons, std::vector<std::string>>> cases = {
      {MB_OK, {"Ok"}},
      {MB_OKCANCEL, {"Ok", "Отмена"}},
      {MB_ABORTRETRYIGNORE, {"Отказ", "Повтор", "Дальше"}},
      {MB_YESNOCANCEL, {"Да", "Нет", "Отмена"}},
      {MB_YESNO, {"Да", "Нет"}},
      {MB_RETRYCANCEL, {"Повтор", "Отмена"}},
  };
  for (const auto& [buttons, texts] : cases) {
    std::vector<std::string> actual;
    // The order counts here: the texts are compared in the sequence ButtonsOf returns, unsorted.
    for (const MessageAnswer button : ButtonsOf(buttons))
      actual.push_back(ButtonText(button));
    EXPECT_EQ(actual, texts);
  }
}

TEST(MessageBoxRulesTest, IconWhenNoneIsNamed) {
  const std::vector<std::tuple<MessageButtons, MessageIcon, MessageIcon>> cases = {
      {MB_OK, MI_DEFAULT, MI_EXCLAMATION},
      {MB_OKCANCEL, MI_DEFAULT, MI_EXCLAMATION},
      {MB_YESNO, MI_DEFAULT, MI_QUESTION},
      {MB_YESNOCANCEL, MI_DEFAULT, MI_QUESTION},
      {MB_ABORTRETRYIGNORE, MI_DEFAULT, MI_DEFAULT},
      {MB_RETRYCANCEL, MI_DEFAULT, MI_DEFAULT},
      {MB_OK, MI_STOP, MI_STOP},
      {MB_YESNO, MI_EXCLAMATION, MI_EXCLAMATION},
  };
  for (const auto& [buttons, named, shown] : cases) {
    // A named icon passes through unchanged; MI_DEFAULT stays MI_DEFAULT for the two sets with a
    // retry button.
    EXPECT_EQ(EffectiveIcon(buttons, named), shown)
        << static_cast<int>(buttons) << "/" << static_cast<int>(named);
  }
}

TEST(MessageBoxRulesTest, MinimumSizeFromTheTextMetrics) {
  EXPECT_EQ(MinimumButtonSize(6, 13, 0), (ButtonSize{54, 22}));  // 13 * 7 / 4 = 22.75
  EXPECT_EQ(MinimumButtonSize(7, 16, 1), (ButtonSize{63, 29}));  // 17 * 7 / 4 = 29.75
  // Width is 16 * 9 = 144; height is (36 + 2) * 7 / 4 = 66.5, cut to 66.
  EXPECT_EQ(MinimumButtonSize(16, 36, 2), (ButtonSize{144, 66}));
}

TEST(MessageBoxRulesTest, SmallButtonsGetExactlyTheMinimumBothWays) {
  const ButtonSize minimum{63, 29};
  const std::vector<std::pair<ButtonSize, ButtonSize>> cases = {
      {{75, 30}, {75, 30}},  // large enough: unchanged
      {{63, 29}, {63, 29}},  // exactly the minimum: unchanged
      {{50, 40}, {63, 29}},  // narrower: the height shrinks to the minimum too
      {{90, 20}, {63, 29}},  // lower: the width shrinks to the minimum too
      {{10, 10}, {63, 29}},
  };
  for (const auto& [current, adjusted] : cases) {
    EXPECT_EQ(AdjustedButtonSize(current, minimum), adjusted)
        << current.width << "x" << current.height;
  }
}

TEST(MessageBoxRulesTest, AnswersThatGoOnAndThatDoNot) {
  EXPECT_EQ(GoingOnAnswer(MB_YESNO), MA_YES);
  EXPECT_EQ(NotGoingOnAnswer(MB_YESNO), MA_NO);
  // With three buttons the answer is No, not Cancel.
  EXPECT_EQ(NotGoingOnAnswer(MB_YESNOCANCEL), MA_NO);
  EXPECT_EQ(GoingOnAnswer(MB_OKCANCEL), MA_OK);
  EXPECT_EQ(NotGoingOnAnswer(MB_OKCANCEL), MA_CANCEL);
  EXPECT_EQ(NotGoingOnAnswer(MB_ABORTRETRYIGNORE), MA_ABORT);
  EXPECT_EQ(GoingOnAnswer(MB_RETRYCANCEL), MA_RETRY);
}

}  // namespace
