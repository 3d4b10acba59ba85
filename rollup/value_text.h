// FormatValueText: the text written back for a denominated subconto
// parameter value.
#ifndef ZEB_ROLLUP_VALUE_TEXT_H_
#define ZEB_ROLLUP_VALUE_TEXT_H_

#include <string>

// Magnitudes outside (kSmallestValue, kLargestValue) have no text.
inline constexpr long double kSmallestValue = 0.001L;
inline constexpr long double kLargestValue = 1e60L;

// The value right-aligned in 18 characters: with `wholeAmounts` (the base's
// option to keep amounts in whole units) without decimals and with a comma
// between groups of three integer digits, otherwise as a money amount with 2
// decimals. Empty when |value| is above 1e60 or below 0.001.
std::string FormatValueText(long double value, bool wholeAmounts);

#endif  // ZEB_ROLLUP_VALUE_TEXT_H_
