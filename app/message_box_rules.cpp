/*
 * Holds the fixed choices behind a message box as pure functions of their arguments, with no
 * shared state and no widgets. A box type picks the buttons, the icon and the two answers by
 * switch, and a button's text and size follow from its id and the font metrics.
 */
#include "app/message_box_rules.h"

#include "app/ui_text.h"
#include "runtime/string_table.h"

std::vector<MessageAnswer> ButtonsOf(MessageButtons buttons) {
  using enum MessageAnswer;
  switch (buttons) {
    case MessageButtons::MB_OK:
      return {MA_OK};
    case MessageButtons::MB_OKCANCEL:
      return {MA_OK, MA_CANCEL};
    case MessageButtons::MB_ABORTRETRYIGNORE:
      return {MA_ABORT, MA_RETRY, MA_IGNORE};
    case MessageButtons::MB_YESNOCANCEL:
      return {MA_YES, MA_NO, MA_CANCEL};
    case MessageButtons::MB_YESNO:
      return {MA_YES, MA_NO};
    case MessageButtons::MB_RETRYCANCEL:
      return {MA_RETRY, MA_CANCEL};
  }
  return {MA_OK};
}

std::string ButtonText(MessageAnswer button) {
  // Relies on the text ids running in the same order as the answer ids: MA_OK gives string 2011,
  // and the answer three above it gives 2014.
  return UiText(IDS_BUTTON_OK + static_cast<unsigned>(button) -
                static_cast<unsigned>(MessageAnswer::MA_OK));
}

MessageIcon EffectiveIcon(MessageButtons buttons, MessageIcon icon) {
  if (icon != MessageIcon::MI_DEFAULT)
    return icon;
  switch (buttons) {
    case MessageButtons::MB_OK:
    case MessageButtons::MB_OKCANCEL:
      return MessageIcon::MI_EXCLAMATION;
    case MessageButtons::MB_YESNO:
    case MessageButtons::MB_YESNOCANCEL:
      return MessageIcon::MI_QUESTION;
    default:
      return MessageIcon::MI_DEFAULT;
  }
}

MessageAnswer GoingOnAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::MB_YESNO:
    case MessageButtons::MB_YESNOCANCEL:
      return MessageAnswer::MA_YES;
    case MessageButtons::MB_ABORTRETRYIGNORE:
    case MessageButtons::MB_RETRYCANCEL:
      return MessageAnswer::MA_RETRY;
    default:
      return MessageAnswer::MA_OK;
  }
}

MessageAnswer NotGoingOnAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::MB_OK:
      return MessageAnswer::MA_OK;
    case MessageButtons::MB_YESNO:
    case MessageButtons::MB_YESNOCANCEL:
      return MessageAnswer::MA_NO;
    case MessageButtons::MB_ABORTRETRYIGNORE:
      return MessageAnswer::MA_ABORT;
    // OK/Cancel and Retry/Cancel end up here, and both have a Cancel button.
    default:
      return MessageAnswer::MA_CANCEL;
  }
}

ButtonSize MinimumButtonSize(int averageCharWidth, int charHeight, int externalLeading) {
  // Multiplying before dividing keeps the fraction until the end: height 13 with leading 0 gives
  // 91 / 4 = 22, whereas 7 / 4 taken first would be 1.
  return {9 * averageCharWidth, (charHeight + externalLeading) * 7 / 4};
}

ButtonSize AdjustedButtonSize(ButtonSize current, ButtonSize minimum) {
  // One short side replaces both: 120 by 20 against a minimum of 63 by 28 becomes 63 by 28,
  // narrower than before.
  if (current.width < minimum.width || current.height < minimum.height)
    return minimum;
  return current;
}
