// Conversions between values and the text that DBF columns hold.
//
// N and F columns hold numbers as right-justified decimal text; D columns hold
// dates as "CCYYMMDD". Every conversion here is independent of the process
// locale: the decimal separator is always ".".
#pragma once

#include <cstdint>

namespace xbase {

// Most decimals a number column's text carries.
inline constexpr int kMaxFieldDecimals = 15;

// Writes `value` with `decimals` digits after the point (at most 15, more are
// taken as 15), rounded as the C library's "%.*Lf" rounds, right-justified in
// exactly `length` characters with leading blanks and "-" before the first
// digit of a negative value. A value that rounds to zero is written without a
// sign. When the text does not fit (or the value is not finite), all `length`
// characters become "*" and the result is false. Nothing is written and the
// result is false when `length` is below 1. `out` is not terminated.
bool NumberToFieldText(long double value, int length, int decimals, char* out);

// The value a column of `length` characters with `decimals` decimals gives
// back when written from `value` by NumberToFieldText and read by
// FieldTextToNumber, into `stored`, without going through the text where
// the rounding is settled in integers. False, and `stored` left alone, when
// the text would not fit.
bool StoredFieldNumber(long double value, int length, int decimals, long double* stored);

// Reads the number at the start of `text` (at most `length` characters):
// leading blanks, an optional sign, digits, an optional point and digits.
// Reading stops at the first other character; text without digits reads as 0.
long double FieldTextToNumber(const char* text, int length);

// The same reading, converted straight to the nearest double (as numeric
// index keys and expressions hold numbers).
double FieldTextToDouble(const char* text, int length);

// Length of the text of a date column.
inline constexpr int kDateTextLength = 8;

// Writes the 8 characters "CCYYMMDD" of a day number, or 8 blanks for a day
// number of 0 or less.
void DayNumberToFieldText(int32_t dayNumber, char out[kDateTextLength]);

// Reads 8 characters "CCYYMMDD": 8 blanks read as 0 (empty date), anything
// that is not a possible date as -1.
int32_t FieldTextToDayNumber(const char text[kDateTextLength]);

}  // namespace xbase
