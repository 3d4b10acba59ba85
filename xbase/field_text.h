// Conversions between values and the text that DBF columns hold.
//
// N and F columns hold numbers as right-justified decimal text; D columns hold
// dates as "CCYYMMDD". Every conversion here is independent of the process
// locale: the decimal separator is always ".".
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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

namespace field_text_detail {

// 10^0 to 10^27, each exact in long double (5^27 fits its significand).
inline constexpr long double kExactPowersOfTen[] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
inline constexpr int kPowerCount = 28;
// 10^0 to 10^19: every power of ten a 64-bit integer holds.
inline constexpr uint64_t kWidePowersOfTen[] = {1u,
                                                10u,
                                                100u,
                                                1000u,
                                                10000u,
                                                100000u,
                                                1000000u,
                                                10000000u,
                                                100000000u,
                                                1000000000u,
                                                10000000000u,
                                                100000000000u,
                                                1000000000000u,
                                                10000000000000u,
                                                100000000000000u,
                                                1000000000000000u,
                                                10000000000000000u,
                                                100000000000000000u,
                                                1000000000000000000u,
                                                10000000000000000000u};
inline constexpr int kWidePowerCount = 20;
// The significand of an x87 long double, its integer bit included, fills
// the first eight bytes of the value.
static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::radix == 2 &&
                  std::endian::native == std::endian::little,
              "long double is the x87 extended format");

// The spacing of long doubles between 1 and 2.
inline constexpr long double kRelativeSpacing = [] {
  long double spacing = 1;
  for (int i = 1; i < std::numeric_limits<long double>::digits; ++i)
    spacing /= 2;
  return spacing;
}();

// `magnitude` * 10^decimals rounded to the nearest integer, when the
// product in long double settles the rounding: its fraction lies farther
// from one half than the product's rounding error. Otherwise (near a tie,
// or too large) false, and the caller takes the exact value the slow way.
inline bool ScaleAndRound(long double magnitude, int decimals, uint64_t* scaled) {
  if (decimals < 0 || decimals >= kPowerCount)
    return false;
  const long double product = magnitude * kExactPowersOfTen[decimals];
  if (!(product < 0x1p62L))
    return false;
  // The nearest integer to `product` is the significand of 2^63 + product,
  // whose unit is 1: read from there, it needs no conversion to an integer
  // type, which costs two changes of the floating-point control word.
  const long double shifted = product + 0x1p63L;
  const long double nearest = shifted - 0x1p63L;
  // At least the spacing of long doubles at `product`, so at least twice
  // its rounding error: a product that close to a half is left to the slow
  // way.
  const long double error = product * kRelativeSpacing;
  if (std::fabs(std::fabs(product - nearest) - 0.5L) <= error)
    return false;
  uint64_t significand = 0;
  std::memcpy(&significand, &shifted, sizeof significand);
  *scaled = significand - (uint64_t{1} << 63);
  return true;
}

// The value that the text of sign * scaled / 10^decimals reads back as, into
// `stored`, when that text fits `length` characters.
inline bool StoredScaled(bool negative, uint64_t scaled, int length, int decimals,
                         long double* stored) {
  // The text carries no sign for a zero.
  negative = negative && scaled != 0;
  // The whole part takes at least one digit, and fits in `room` digits
  // when scaled < 10^(room + decimals).
  const int room = length - (decimals > 0 ? decimals + 1 : 0) - (negative ? 1 : 0);
  if (room < 1)
    return false;
  if (room + decimals < kWidePowerCount && scaled >= kWidePowersOfTen[room + decimals])
    return false;
  const long double magnitude = static_cast<long double>(scaled) / kExactPowersOfTen[decimals];
  *stored = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace field_text_detail

// StoredFieldNumber for every value, out of line.
bool StoredFieldNumberOutOfLine(long double value, int length, int decimals, long double* stored);

// The value a column of `length` characters with `decimals` decimals gives
// back when written from `value` by NumberToFieldText and read by
// FieldTextToNumber, into `stored`, without going through the text where
// the rounding is settled in integers. False, and `stored` left alone, when
// the text would not fit. Inline for the common values, as a pass summing
// amounts asks for every posting.
inline bool StoredFieldNumber(long double value, int length, int decimals, long double* stored) {
  namespace detail = field_text_detail;
  const long double magnitude = std::fabs(value);
  uint64_t scaled = 0;
  // A value below 10^length fits the column's whole digits at most (no
  // infinity or NaN passes the test).
  if (length >= 1 && length < detail::kPowerCount && decimals >= 0 &&
      decimals <= kMaxFieldDecimals && magnitude < detail::kExactPowersOfTen[length] &&
      detail::ScaleAndRound(magnitude, decimals, &scaled)) {
    return detail::StoredScaled(std::signbit(value), scaled, length, decimals, stored);
  }
  return StoredFieldNumberOutOfLine(value, length, decimals, stored);
}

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
