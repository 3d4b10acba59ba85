// The proof's own reading of number columns and its division of kopecks:
// exact, so that the proof cannot round where the files hold decimals.
#include <gtest/gtest.h>

#include <optional>

#include "rollup/proof_opening.h"
#include "rollup/proof_table_scan.h"

namespace {

TEST(ProofFiguresTest, DecimalTextsReadAsWholeUnits) {
  const struct {
    const char* text;
    int decimals;
    std::optional<int64_t> units;
  } cases[] = {
      {"          1234.56", 2, 123456},
      {"  -0.05", 2, -5},
      {"+7", 2, 700},
      {"12.5", 3, 12500},
      {"                   ", 2, 0},  // a blank column is 0
      {"", 2, 0},
      {"1.234", 2, std::nullopt},    // more decimals than the column's
      {"*******", 2, std::nullopt},  // the overflow fill of a number column
      {"12a", 2, std::nullopt},
      {"-", 2, std::nullopt},
      {"1.2.3", 2, std::nullopt},
      {"92233720368547758.07", 2, std::nullopt},  // beyond 64 bits
      {"9999999999999999.99", 2, 999999999999999999},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecimalUnits(c.text, c.decimals), c.units) << "\"" << c.text << "\"";
  }
}

TEST(ProofFiguresTest, KopecksDivideHalfAwayFromZero) {
  const struct {
    int64_t amount;
    int64_t divisor;
    int64_t quotient;
  } cases[] = {
      {123456789, 1000, 123457},  // 1234567.89 / 1000 = 1234.57
      {-123456789, 1000, -123457},
      {499, 1000, 0},  // 4.99 / 1000 rounds to 0.00
      {500, 1000, 1},  // a half goes away from zero
      {-500, 1000, -1},
      {1717594225500, 1000, 1717594226},  // 17,175,942,255.00 / 1000
      {12345, 0, 12345},                  // no divisor: as it is
      {7, 2147483647, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DivideKopecks(c.amount, c.divisor), c.quotient) << c.amount << " / " << c.divisor;
  }
}

}  // namespace
