/*
 * Chooses whole-unit or money text for an amount once its magnitude is within range.
 */
#include "rollup/value_text.h"

#include <cmath>
#include <cstdio>

#include "runtime/text_format.h"

namespace {

constexpr int kValueWidth = 18;

std::string WholeAmountText(long double value) {
  // %.0Lf of a value up to 1e60 needs 62 characters; grouping adds 20 commas.
  char text[128] = {};
  // The 32 bytes held back leave room for the separators inserted in place.
  std::snprintf(text, sizeof(text) - 32, "%.0Lf", value);
  GroupThousands(text, sizeof(text) - 1);
  return FitText(text, kValueWidth, TA_RIGHT);
}

}  // namespace

std::string FormatValueText(long double value, bool wholeAmounts) {
  const long double magnitude = std::fabs(value);
  // Zero lies below the minimum and so gives an empty text too.
  if (magnitude > kLargestValue || magnitude < kSmallestValue) {
    return std::string();
  }
  if (wholeAmounts) {
    return WholeAmountText(value);
  }
  return AmountToText(value);
}
