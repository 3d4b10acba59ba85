#include "rollup/round_amount.h"

#include <cmath>

namespace {

long double ScaleUp(long double value, int decimals) {
  for (int i = 0; i < decimals; ++i) {
    value *= 10;
  }
  for (int i = 0; i < -decimals; ++i) {
    value /= 10;
  }
  return value;
}

long double ScaleDown(long double value, int decimals) {
  return ScaleUp(value, -decimals);
}

}  // namespace

void RoundAmount(long double& value, int decimals) {
  const long double scaled = ScaleUp(value, decimals);
  const bool negative = scaled < 0;
  const long double magnitude = std::fabs(scaled);
  long double units = std::floor(magnitude);
  if (magnitude - units >= kRoundUpFraction) {
    units += 1;
  }
  if (negative) {
    units = -units;
  }
  value = ScaleDown(units, decimals);
}
