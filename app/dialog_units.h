// Dialog units: positions and sizes of a dialog template become pixels
// through the dialog font, as the original platform maps them: a horizontal
// unit is a quarter of the font's average character width, a vertical unit
// an eighth of its character height.
#ifndef ZEB_APP_DIALOG_UNITS_H_
#define ZEB_APP_DIALOG_UNITS_H_

#include <QFont>
#include <QRect>
#include <QSize>

struct DialogBaseUnits {
  int x;  // average width of the letters A-Z and a-z, rounded
  int y;  // character height
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

// The rectangle `x`, `y`, `width`, `height` given in dialog units, in
// pixels; each value is rounded to the nearest pixel.
QRect DialogUnitsToPixels(int x, int y, int width, int height, DialogBaseUnits units);
QSize DialogUnitsToPixels(int width, int height, DialogBaseUnits units);

#endif  // ZEB_APP_DIALOG_UNITS_H_
