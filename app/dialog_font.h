// The font of the main dialog.
//
// The template was drawn for an 8-point font whose texts fitted their
// rectangles. The dialog takes the desktop's own sans-serif family at 8
// points when every static text of the template then fits its rectangle
// (wrapped at its width, as static texts are), else the first of a few
// common families, and a slightly smaller size, with which they fit.
#ifndef ZEB_APP_DIALOG_FONT_H_
#define ZEB_APP_DIALOG_FONT_H_

#include <QFont>

#include "app/dialog_template.h"
#include "app/dialog_units.h"

// True when the static text `control` fits its rectangle in `font`.
bool StaticTextFits(const QFont& font, DialogBaseUnits units, const DialogControl& control);

// True when every static text of `dialog` fits in `font`.
bool AllStaticTextsFit(const QFont& font, const DialogTemplate& dialog);

// The font for `dialog`: the first candidate in which every static text
// fits; the last candidate when none does.
QFont ChooseDialogFont(const DialogTemplate& dialog);

#endif  // ZEB_APP_DIALOG_FONT_H_
