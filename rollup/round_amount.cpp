#include "rollup/round_amount.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using Int128 = __int128;

// value = sign * mantissa * 10^exponent, with an 18-digit mantissa.
struct Decimal {
  bool negative = false;
  Int128 mantissa = 0;
  int exponent = 0;
};

constexpr int kSignificantDigits = 18;
// Ten to the powers that can occur below: a scaled fraction smaller than
// 10^-kDeepestFraction is far below any threshold, and a scaled value of
// more than kWidestScale zeros needs no rounding.
constexpr int kDeepestFraction = 28;
constexpr int kWidestScale = 20;

Int128 PowerOfTen(int n) {
  Int128 power = 1;
  for (int i = 0; i < n; ++i) {
    power *= 10;
  }
  return power;
}

long double LongPowerOfTen(int n) {
  long double power = 1;
  for (int i = 0; i < n; ++i) {
    power *= 10;
  }
  return power;
}

// The decimal of 18 significant digits nearest to a finite value.
Decimal ToDecimal(long double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*Le", kSignificantDigits - 1, value);
  Decimal decimal;
  const char* at = text;
  if (*at == '-') {
    decimal.negative = true;
    ++at;
  }
  for (; *at != 'e' && *at != '\0'; ++at) {
    if (*at >= '0' && *at <= '9') {
      decimal.mantissa = decimal.mantissa * 10 + (*at - '0');
    }
  }
  if (*at == 'e') {
    decimal.exponent = std::atoi(at + 1) - (kSignificantDigits - 1);
  }
  return decimal;
}

// units / 10^decimals (times 10^-decimals for negative decimals), the value
// nearest to that decimal.
long double FromUnits(Int128 units, int decimals) {
  const long double magnitude = static_cast<long double>(units < 0 ? -units : units);
  const long double value =
      decimals >= 0 ? magnitude / LongPowerOfTen(decimals) : magnitude * LongPowerOfTen(-decimals);
  return units < 0 ? -value : value;
}

// Units to add for a remainder of `remainder` out of `whole` (both >= 0).
bool RoundsUp(Int128 remainder, Int128 whole) {
  // remainder / whole >= 0.4999999999, in integers.
  return remainder * PowerOfTen(10) >= Int128{4999999999} * whole;
}

}  // namespace

void RoundAmount(long double& value, int decimals) {
  if (!std::isfinite(value)) {
    return;
  }
  const Decimal decimal = ToDecimal(value);
  const int scale = decimal.exponent + decimals;
  if (scale >= 0) {
    // Already a whole number of units.
    if (scale > kWidestScale) {
      return;
    }
    const long double exact = FromUnits(decimal.mantissa * PowerOfTen(scale), decimals);
    value = decimal.negative ? -exact : exact;
    return;
  }
  Int128 units = 0;
  if (-scale <= kDeepestFraction) {
    const Int128 whole = PowerOfTen(-scale);
    units = decimal.mantissa / whole;
    if (RoundsUp(decimal.mantissa % whole, whole)) {
      ++units;
    }
  }
  const long double rounded = FromUnits(units, decimals);
  value = decimal.negative ? -rounded : rounded;
}

long double DivideAmount(long double amount, long double divisor) {
  if (divisor == 0) {
    return amount;
  }
  constexpr long double kLargestKopecks = 1e36L;
  const long double kopecks = std::roundl(amount * 100);
  const Int128 whole = static_cast<Int128>(divisor);
  if (!std::isfinite(kopecks) || std::fabs(kopecks) > kLargestKopecks ||
      static_cast<long double>(whole) != divisor) {
    long double quotient = amount / divisor;
    RoundAmount(quotient, 2);
    return quotient;
  }
  const Int128 dividend = static_cast<Int128>(kopecks);
  const Int128 magnitude = whole < 0 ? -whole : whole;
  Int128 quotient = dividend / whole;
  const Int128 remainder = dividend % whole;
  if (2 * (remainder < 0 ? -remainder : remainder) >= magnitude) {
    quotient += (dividend < 0) != (whole < 0) ? -1 : 1;
  }
  return FromUnits(quotient, 2);
}
