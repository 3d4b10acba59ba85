// Number texts of DBF columns on many values: writing must round exactly as
// the C library's "%.*Lf" (here std::to_chars, which rounds the exact binary
// value), and reading must give the nearest long double or double, exactly
// as std::from_chars reads the same digits, whatever shortcut the layer takes
// for common values.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "xbase/field_text.h"

namespace xbase {
namespace {

// The column text the C library gives: right-justified, no sign before a
// value that rounds to zero, stars when it does not fit.
std::string LibraryText(long double value, int length, int decimals) {
  char buffer[128];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  std::string text(buffer, result.ptr);
  if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) {
    text.erase(0, 1);
  }
  if (text.size() > static_cast<size_t>(length)) {
    return std::string(static_cast<size_t>(length), '*');
  }
  return std::string(static_cast<size_t>(length) - text.size(), ' ') + text;
}

void ExpectWritten(long double value, int length, int decimals) {
  std::string out(static_cast<size_t>(length), '?');
  const bool fits = NumberToFieldText(value, length, decimals, out.data());
  const std::string expected = LibraryText(value, length, decimals);
  ASSERT_EQ(out, expected) << "value " << static_cast<double>(value) << " length " << length
                           << " decimals " << decimals;
  ASSERT_EQ(fits, expected[0] != '*');
}

TEST(FieldTextRoundingTest, WritingRoundsAsTheLibraryOnManyValues) {
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int64_t> kopecks(-99999999999999, 99999999999999);
  for (int i = 0; i < 20000; ++i) {
    const int64_t k = kopecks(random);
    // Amounts as the program computes them, in long double and in double.
    for (long double value : {k / 100.0L, static_cast<long double>(k / 100.0), k / 1000.0L}) {
      for (int decimals : {0, 1, 2, 3, 4, 15}) {
        ExpectWritten(value, 15, decimals);
        ExpectWritten(value, 24, decimals);
      }
    }
  }
  // Exact binary ties and values right beside them.
  for (int64_t m = -4000; m <= 4000; ++m) {
    for (int shift : {1, 2, 3, 4, 7}) {
      const long double tie = std::ldexp(static_cast<long double>(m), -shift);
      for (long double value : {tie, std::nextafter(tie, 1e30L), std::nextafter(tie, -1e30L)}) {
        for (int decimals = 0; decimals <= 4; ++decimals) {
          ExpectWritten(value, 12, decimals);
        }
      }
    }
  }
  // Integers up to the top of a 64-bit significand, and random doubles of
  // every size.
  std::uniform_int_distribution<int64_t> integers(-(int64_t{1} << 62), int64_t{1} << 62);
  std::uniform_real_distribution<double> exponents(-8, 19);
  for (int i = 0; i < 20000; ++i) {
    const long double whole = static_cast<long double>(integers(random) >> (i % 60));
    const long double any = std::pow(10.0L, exponents(random)) * (i % 2 ? 1 : -1);
    for (int decimals : {0, 2, 5, 9, 15}) {
      ExpectWritten(whole, 40, decimals);
      ExpectWritten(any, 40, decimals);
      ExpectWritten(any, 10, decimals);
    }
  }
}

// The digits a column's text starts with, as from_chars wants them (the
// reading rule of FieldTextToNumber), and the sign.
std::string Digits(const std::string& text, bool* negative) {
  size_t i = text.find_first_not_of(' ');
  *negative = false;
  if (i == std::string::npos) {
    return "";
  }
  if (text[i] == '-' || text[i] == '+') {
    *negative = text[i] == '-';
    ++i;
  }
  std::string digits;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    digits += text[i];
  }
  if (i < text.size() && text[i] == '.') {
    std::string fraction;
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      fraction += text[i];
    }
    if (!fraction.empty()) {
      digits += (digits.empty() ? "0." : ".") + fraction;
    }
  }
  return digits;
}

template <typename Number>
Number LibraryValue(const std::string& text) {
  bool negative = false;
  const std::string digits = Digits(text, &negative);
  if (digits.empty()) {
    return 0;
  }
  Number value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
  return negative ? -value : value;
}

TEST(FieldTextRoundingTest, ReadingGivesTheNearestValueOnManyTexts) {
  std::mt19937_64 random(5);
  const std::string tails[] = {"", " ", "x", ".", "5.5", "e5", "-1"};
  for (int i = 0; i < 100000; ++i) {
    std::string text(static_cast<size_t>(random() % 4), ' ');
    const int sign = static_cast<int>(random() % 3);
    if (sign > 0) {
      text += sign == 1 ? '-' : '+';
    }
    const int digits = static_cast<int>(random() % 24);
    const int point = static_cast<int>(random() % (digits + 2)) - 1;  // -1: none
    for (int d = 0; d < digits; ++d) {
      if (d == point) {
        text += '.';
      }
      // Runs of nines and zeros round in the hardest places.
      const int kind = static_cast<int>(random() % 4);
      text += kind == 0 ? '9' : kind == 1 ? '0' : static_cast<char>('0' + random() % 10);
    }
    text += tails[random() % std::size(tails)];
    const int length = static_cast<int>(text.size());
    const long double wide = FieldTextToNumber(text.data(), length);
    const double narrow = FieldTextToDouble(text.data(), length);
    ASSERT_EQ(wide, LibraryValue<long double>(text)) << "'" << text << "'";
    ASSERT_EQ(narrow, LibraryValue<double>(text)) << "'" << text << "'";
    ASSERT_EQ(std::signbit(wide), std::signbit(LibraryValue<long double>(text))) << text;
  }
  // Few digits behind many zeros: more decimals than a power of ten the
  // type holds exactly.
  for (int zeros = 0; zeros <= 40; ++zeros) {
    for (const char* tail : {"1", "123", "987654321", "3"}) {
      for (const std::string& text : {"0." + std::string(static_cast<size_t>(zeros), '0') + tail,
                                      std::string(static_cast<size_t>(zeros), '0') + tail + ".5",
                                      "-." + std::string(static_cast<size_t>(zeros), '0') + tail}) {
        const int length = static_cast<int>(text.size());
        ASSERT_EQ(FieldTextToNumber(text.data(), length), LibraryValue<long double>(text)) << text;
        ASSERT_EQ(FieldTextToDouble(text.data(), length), LibraryValue<double>(text)) << text;
      }
    }
  }
}

// StoredFieldNumber against the round trip it stands for: the text written,
// then read back. Both must agree on whether the value fits and, when it
// does, on the value to the last bit and on its sign.
void ExpectStoredAsRoundTrip(long double value, int length, int decimals) {
  std::string text(static_cast<size_t>(std::max(length, 1)), '?');
  const bool fits = NumberToFieldText(value, length, decimals, text.data());
  long double stored = 12345.678L;  // left alone when the value does not fit
  ASSERT_EQ(StoredFieldNumber(value, length, decimals, &stored), fits)
      << "value " << static_cast<double>(value) << " length " << length << " decimals " << decimals;
  if (!fits) {
    ASSERT_EQ(stored, 12345.678L);
    return;
  }
  const long double read = FieldTextToNumber(text.data(), length);
  ASSERT_EQ(stored, read) << "value " << static_cast<double>(value) << " length " << length
                          << " decimals " << decimals << " text '" << text << "'";
  ASSERT_EQ(std::signbit(stored), std::signbit(read)) << "text '" << text << "'";
}

TEST(FieldTextRoundingTest, StoredNumberIsTheRoundTripOnManyValues) {
  std::mt19937_64 random(23);
  std::uniform_int_distribution<int64_t> kopecks(-99999999999999, 99999999999999);
  std::uniform_int_distribution<int64_t> small(-200000, 200000);
  for (int i = 0; i < 20000; ++i) {
    // Sums as the balances are summed: amounts of kopecks added in long
    // double, amounts divided by a divisor, quantities scaled by ten.
    const int64_t k = kopecks(random);
    const long double sum = k / 100.0L + small(random) / 100.0L;
    const long double divided = k / 100.0L / 1000.0L;
    const long double quantity = small(random) / 1000.0L * 10;
    for (long double value : {k / 100.0L, sum, divided, quantity, -sum}) {
      for (int decimals : {0, 2, 3, 15}) {
        for (int length : {1, 4, 10, 15, 17, 24}) {
          ExpectStoredAsRoundTrip(value, length, decimals);
        }
      }
    }
  }
  // Exact binary ties, the values right beside them, and values that round
  // to zero from below (read back without their sign).
  for (int64_t m = -4000; m <= 4000; ++m) {
    for (int shift : {1, 2, 3, 4, 7, 12}) {
      const long double tie = std::ldexp(static_cast<long double>(m), -shift);
      for (long double value : {tie, std::nextafter(tie, 1e30L), std::nextafter(tie, -1e30L)}) {
        for (int decimals = 0; decimals <= 4; ++decimals) {
          ExpectStoredAsRoundTrip(value, 12, decimals);
          ExpectStoredAsRoundTrip(value, 3, decimals);
        }
      }
    }
  }
  // Values of every size, past the integer shortcut, and those that are no
  // numbers at all.
  std::uniform_real_distribution<double> exponents(-8, 25);
  for (int i = 0; i < 20000; ++i) {
    const long double any = std::pow(10.0L, exponents(random)) * (i % 2 ? 1 : -1);
    for (int decimals : {0, 2, 5, 15}) {
      ExpectStoredAsRoundTrip(any, 40, decimals);
      ExpectStoredAsRoundTrip(any, 17, decimals);
    }
  }
  // Halves and their neighbours at every size up to where the integer
  // shortcut ends (2^62 after scaling), written and stored alike.
  for (int bits = 1; bits <= 64; ++bits) {
    for (int decimals : {0, 1, 2, 3}) {
      const long double top = std::ldexp(1.0L, bits) / std::pow(10.0L, decimals);
      for (long double base : {top, top + 0.5L, std::floor(top) + 0.5L, top - 0.5L}) {
        for (long double value :
             {base, std::nextafter(base, 1e30L), std::nextafter(base, -1e30L), -base}) {
          ExpectWritten(value, 40, decimals);
          ExpectStoredAsRoundTrip(value, 40, decimals);
          ExpectStoredAsRoundTrip(value, 20, decimals);
        }
      }
    }
  }
  for (long double odd :
       {std::numeric_limits<long double>::infinity(), -std::numeric_limits<long double>::infinity(),
        std::numeric_limits<long double>::quiet_NaN(), -0.0L, 0.0L}) {
    ExpectStoredAsRoundTrip(odd, 15, 2);
  }
  ExpectStoredAsRoundTrip(1.5L, 0, 2);
}

}  // namespace
}  // namespace xbase
