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

// The text of `kopecks` / 100 with two decimals, from integers alone.
std::string KopecksText(__int128 kopecks) {
  const bool negative = kopecks < 0;
  __int128 magnitude = negative ? -kopecks : kopecks;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude > 0);
  while (digits.size() < 3) {
    digits.insert(digits.begin(), '0');
  }
  digits.insert(digits.size() - 2, ".");
  return (negative ? "-" : "") + digits;
}

std::string MoneyText(long double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2Lf", value);
  return text;
}

// Quotients that lie exactly on a half kopeck, a kopeck's thousandth below
// it and above it, at every magnitude from 0.005 up to the largest amount an
// N(19,2) column holds (9,999,999,999,999,999.99), in both signs.
TEST(DivideAmount, HalvesGoAwayFromZeroAtEveryMagnitude) {
  const long divisors[] = {1000, 10, 100000};
  constexpr __int128 kLargestKopecks = 999999999999999999;
  int checked = 0;
  for (const long divisor : divisors) {
    for (__int128 quotient = 0; quotient * divisor <= kLargestKopecks;
         quotient = quotient * 10 + 7) {
      for (const int offset : {-1, 0, 1}) {
        const __int128 kopecks = quotient * divisor + divisor / 2 + offset;
        if (kopecks > kLargestKopecks) {
          continue;
        }
        const __int128 expected = quotient + (offset >= 0 ? 1 : 0);
        for (const int sign : {1, -1}) {
          const long double amount = static_cast<long double>(sign * kopecks) / 100;
          EXPECT_EQ(MoneyText(DivideAmount(amount, divisor)), KopecksText(sign * expected))
              << KopecksText(sign * kopecks) << " / " << divisor;
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 200);
}

TEST(DivideAmount, CasesFoundInUse) {
  struct Case {
    long double amount;
    long double divisor;
    const char* result;
  };
  const Case cases[] = {
      {-17175942255.00L, 1000, "-17175942.26"},
      {17175942255.00L, 1000, "17175942.26"},
      {0.05L, 10, "0.01"},
      {0.04L, 10, "0.00"},
      {1234567.89L, 1000, "1234.57"},
      {4.99L, 1000, "0.00"},
      {100, 0, "100.00"},  // no divisor: as it is
      {1, 3, "0.33"},      // no half: the nearest
      {2, 3, "0.67"},
      {9999999999999999.99L, 1, "9999999999999999.99"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MoneyText(DivideAmount(c.amount, c.divisor)), c.result)
        << MoneyText(c.amount) << " / " << MoneyText(c.divisor);
  }
}

// RoundAmount reads its value as the decimal it stands for: a half in the
// third decimal goes up at every size a quotient of whole kopecks by 1000
// reaches with 18 significant digits.
TEST(RoundAmount, HalvesOfLargeQuotientsGoUp) {
  for (__int128 kopecks = 5; kopecks < 1000000000000000; kopecks = kopecks * 10 + 5) {
    long double value = static_cast<long double>(kopecks) / 1000;  // x.xx5
    RoundAmount(value, 2);
    EXPECT_EQ(MoneyText(value), KopecksText(kopecks / 10 + 1)) << KopecksText(kopecks);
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
