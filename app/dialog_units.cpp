/*
 * Scales dialog units by a font's measured base units, dividing by four across and by eight down.
 */
#include "app/dialog_units.h"

#include <QFontMetrics>

namespace {

// value * numerator / denominator, rounded to the nearest integer.
int MulDiv(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  // Half the denominator is added away from zero before the truncating division: 35 / 4 gives (35
  // + 2) / 4 = 9.
  return static_cast<int>((product + (product >= 0 ? denominator : -denominator) / 2) /
                          denominator);
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int alphabet = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Dividing by 26 leaves twice the mean of the 52 letters, so the halving can round: 340 gives
  // 13, then 7.
  return {(alphabet / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(int x, int y, int width, int height, DialogBaseUnits units) {
  return {MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(width, units.x, 4),
          MulDiv(height, units.y, 8)};
}

QSize DialogUnitsToPixels(int width, int height, DialogBaseUnits units) {
  return {MulDiv(width, units.x, 4), MulDiv(height, units.y, 8)};
}
