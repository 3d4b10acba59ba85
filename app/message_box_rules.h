// The rules every message box of the program follows, whatever shows it:
// its buttons, their Russian texts, the icon chosen when the caller names
// none, and the minimum button size.
#ifndef ZEB_APP_MESSAGE_BOX_RULES_H_
#define ZEB_APP_MESSAGE_BOX_RULES_H_

#include <string>
#include <vector>

#include "rollup/job_ui.h"

// The buttons of a box type, left to right.
std::vector<MessageAnswer> ButtonsOf(MessageButtons buttons);

// The text of a button: strings 2011 ("Ok") to 2017 ("Нет") by button id.
std::string ButtonText(MessageAnswer button);

// The icon shown: the one named, or when none is named the exclamation for
// OK and OK/Cancel boxes, the question for Yes/No and Yes/No/Cancel boxes,
// and none for the others (MI_DEFAULT then means no icon).
MessageIcon EffectiveIcon(MessageButtons buttons, MessageIcon icon);

// The answer that goes on (Yes, OK, Retry) and the one that does not (No,
// Cancel, Abort; No in a Yes/No/Cancel box) in a box of this type.
MessageAnswer GoingOnAnswer(MessageButtons buttons);
MessageAnswer NotGoingOnAnswer(MessageButtons buttons);

struct ButtonSize {
  int width;
  int height;
  friend bool operator==(const ButtonSize&, const ButtonSize&) = default;
};

// The smallest button of a box whose text font has these metrics: nine
// average character widths wide, (character height + external leading) * 7 / 4
// high.
ButtonSize MinimumButtonSize(int averageCharWidth, int charHeight, int externalLeading);

// The size a button gets: unchanged when it is at least the minimum both
// ways, otherwise exactly the minimum (both ways at once).
ButtonSize AdjustedButtonSize(ButtonSize current, ButtonSize minimum);

#endif  // ZEB_APP_MESSAGE_BOX_RULES_H_
