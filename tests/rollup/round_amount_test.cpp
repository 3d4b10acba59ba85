// Rounding of money amounts: half away from zero, with the threshold a hair
// below one half.
#include "rollup/round_amount.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "rollup/value_text.h"

namespace {

// The value with many decimals, so that a result off by one unit shows.
std::string Text(long double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6Lf", value);
  return text;
}

TEST(RoundAmount, RoundsHalfAwayFromZero) {
  struct Case {
    long double value;
    int decimals;
    const char* result;
  };
  const Case cases[] = {
      {0.005L, 2, "0.010000"},
      {-0.005L, 2, "-0.010000"},
      {0.0049L, 2, "0.000000"},
      {-0.0049L, 2, "-0.000000"},
      {1234567.89L / 1000, 2, "1234.570000"},
      {-1234567.89L / 1000, 2, "-1234.570000"},
      {4.99L / 1000, 2, "0.000000"},
      {12345.67L / 1000, 2, "12.350000"},
      {2.675L, 2, "2.680000"},
      {1.0L, 2, "1.000000"},
      {0, 2, "0.000000"},
      {1234.5L, 0, "1235.000000"},
      {-1234.4L, 0, "-1234.000000"},
      {1250, -1, "1250.000000"},
      {1255, -1, "1260.000000"},
  };
  for (const Case& c : cases) {
    long double value = c.value;
    RoundAmount(value, c.decimals);
    EXPECT_EQ(Text(value), c.result) << Text(c.value) << " to " << c.decimals;
  }
}

TEST(RoundAmount, ThresholdSitsOneTenBillionthBelowAHalf) {
  struct Case {
    long double value;
    const char* result;
  };
  const Case cases[] = {
      {0.0049999999995L, "0.010000"},  // scaled fraction 0.49999999995: up
      {0.00499999999L, "0.000000"},    // scaled fraction 0.499999999: down
      {0.004999L, "0.000000"},         // scaled fraction 0.4999: down
      {-0.0049999999995L, "-0.010000"}, {1.2349999999995L, "1.240000"},
  };
  for (const Case& c : cases) {
    long double value = c.value;
    RoundAmount(value, 2);
    EXPECT_EQ(Text(value), c.result) << Text(c.value);
  }
}

TEST(FormatValueText, MoneyFormOrWholeUnitsIn18Characters) {
  struct Case {
    long double value;
    bool whole;
    const char* text;
  };
  const Case cases[] = {
      {1.5L, false, "              1.50"},
      {1.5L, true, "                 2"},
      {1500000, true, "         1,500,000"},
      {-1234, true, "            -1,234"},
      {123, true, "               123"},
      {-1234.5L, false, "          -1234.50"},
      {0.001L, false, "              0.00"},
      {0.0009L, false, ""},
      {-0.0009L, true, ""},
      {0, false, ""},
      {1e61L, false, ""},
      {-1e61L, true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatValueText(c.value, c.whole), c.text) << Text(c.value) << " whole " << c.whole;
  }
}

}  // namespace
