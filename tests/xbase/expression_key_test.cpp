// The 8-byte sortable keys of numbers and dates.
#include "xbase/key_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace xbase {
namespace {

// Checks that the keys order under memcmp as the values they stand for. The tests hold
// EncodeDoubleKey and EncodeDateKey to fixed bytes, walk an ascending list of doubles comparing
// each key with the one before, and decode each key back to its value. Further cases cover minus
// zero and the day numbers that share the key of 0.0. HexOf writes a key as 16 hex digits, so that
// a mismatch prints readable bytes.
std::string HexOf(const uint8_t key[kDoubleKeyLength]) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (int i = 0; i < kDoubleKeyLength; ++i) {
    hex += kDigits[key[i] >> 4];
    hex += kDigits[key[i] & 15];
  }
  return hex;
}

TEST(DoubleKey, BytesAsTheReferenceIndexHoldsThem) {
  // Taken from the leaves of the reference file ONE.cdx: its AMOUNT tag holds
  // -9965.02, its DT tag the date 2000-11-11 (day number 2451860, the leaf
  // leaves out the trailing zero bytes).
  const struct {
    double value;
    const char* hex;
  } cases[] = {
      {-9965.02, "3F3C897D70A3D709"}, {2451860.0, "C142B4CA00000000"}, {0.0, "8000000000000000"},
      {1.0, "BFF0000000000000"},      {-1.0, "400FFFFFFFFFFFFF"},
  };
  for (const auto& c : cases) {
    uint8_t key[kDoubleKeyLength];
    // For 1.0 the IEEE bits 3FF0000000000000 get the sign bit set, giving BFF0000000000000. For
    // -1.0 all the bits of BFF0000000000000 are inverted, giving 400FFFFFFFFFFFFF, which sorts
    // lower.
    EncodeDoubleKey(c.value, key);
    EXPECT_EQ(HexOf(key), c.hex) << c.value;
  }
  uint8_t key[kDoubleKeyLength];
  EncodeDateKey(2451860, key);
  EXPECT_EQ(HexOf(key), "C142B4CA00000000");
}

TEST(DoubleKey, SortsAsTheValuesAndDecodesBack) {
  const double inf = std::numeric_limits<double>::infinity();
  const double ascending[] = {-inf, -1e300, -9999.99, -1.0,    -0.5,     -1e-300, 0.0, 1e-300,
                              0.01, 0.5,    1.0,      9999.99, 2451545., 1e300,   inf};
  uint8_t previous[kDoubleKeyLength] = {};
  bool first = true;
  for (double value : ascending) {
    uint8_t key[kDoubleKeyLength];
    EncodeDoubleKey(value, key);
    EXPECT_EQ(DecodeDoubleKey(key), value);
    if (!first) {
      EXPECT_LT(std::memcmp(previous, key, kDoubleKeyLength), 0) << value;
    }
    std::memcpy(previous, key, kDoubleKeyLength);
    first = false;
  }
}

TEST(DoubleKey, NegativeZeroIsZero) {
  uint8_t negative[kDoubleKeyLength];
  uint8_t positive[kDoubleKeyLength];
  EncodeDoubleKey(-0.0, negative);
  EncodeDoubleKey(0.0, positive);
  EXPECT_EQ(HexOf(negative), HexOf(positive));
  // -0.0 == 0.0 holds in C++, so only signbit can show that the sign was dropped.
  EXPECT_FALSE(std::signbit(DecodeDoubleKey(negative)));
}

TEST(DateKey, EmptyAndImpossibleDatesHaveTheKeyOfZero) {
  uint8_t zero[kDoubleKeyLength];
  EncodeDoubleKey(0.0, zero);
  for (int32_t day : {0, -1, -100}) {
    uint8_t key[kDoubleKeyLength];
    EncodeDateKey(day, key);
    EXPECT_EQ(HexOf(key), HexOf(zero)) << day;
  }
  uint8_t early[kDoubleKeyLength];
  EncodeDateKey(1721426, early);  // 1 January of year 1
  EXPECT_LT(std::memcmp(zero, early, kDoubleKeyLength), 0);
}

}  // namespace
}  // namespace xbase
