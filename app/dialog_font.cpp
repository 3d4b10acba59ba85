/*
 * Picks the dialog's font by measuring the template's static texts in each candidate and taking
 * the first in which they all fit.
 */
#include "app/dialog_font.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStringList>
#include <climits>

bool StaticTextFits(const QFont& font, DialogBaseUnits units, const DialogControl& control) {
  const QRect rect = DialogUnitsToPixels(0, 0, control.width, control.height, units);
  // The height is left practically open, so the result tells how tall the text becomes when
  // wrapped at the control's width.
  const QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, rect.width(), INT_MAX / 2),
                                                       Qt::TextWordWrap | Qt::TextShowMnemonic,
                                                       QString::fromUtf8(control.text));
  return needed.width() <= rect.width() && needed.height() <= rect.height();
}

bool AllStaticTextsFit(const QFont& font, const DialogTemplate& dialog) {
  // The units come from the font under test, so the rectangles grow and shrink with it.
  const DialogBaseUnits units = BaseUnitsOf(font);
  for (const DialogControl& control : dialog.controls) {
    if (control.kind == ControlKind::CK_STATIC && !StaticTextFits(font, units, control)) {
      return false;
    }
  }
  return true;
}

QFont ChooseDialogFont(const DialogTemplate& dialog) {
  QStringList families{QApplication::font().family(), QStringLiteral("DejaVu Sans"),
                       QStringLiteral("Liberation Sans"), QStringLiteral("FreeSans")};
  families.removeDuplicates();
  const double sizes[] = {dialog.fontPointSize, dialog.fontPointSize - 0.5,
                          dialog.fontPointSize - 1.0};
  QFont font;
  // Size is the outer loop: with an 8-point template every family is tried at 8 before any at 7.5,
  // then 7.
  for (const double size : sizes) {
    for (const QString& family : families) {
      font = QFont(family);
      font.setPointSizeF(size);
      if (AllStaticTextsFit(font, dialog))
        return font;
    }
  }
  return font;
}
