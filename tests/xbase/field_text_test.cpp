// Number and date texts of DBF columns.
#include "xbase/field_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

namespace xbase {
namespace {

// One row of the table: the value, the column's width and decimals, and the exact text and result
// expected. A false result goes with a column full of stars.
struct NumberCase {
  long double value;
  int length;
  int decimals;
  const char* text;
  bool fits;
};

// The sign, the point and the decimals all count towards the width. With length 15 and 2 decimals,
// -9965.02 takes 8 characters, so 7 blanks go in front. The fit is judged after rounding, and so
// is the sign: -0.001 becomes a plain 0.00, while -0.005001 still has a nonzero digit and keeps
// its minus.
TEST(NumberToFieldText, RightJustifiedWithStarsOnOverflow) {
  const NumberCase cases[] = {
      {1.5L, 10, 2, "      1.50", true},
      {1.5L, 10, 4, "    1.5000", true},
      {-12, 5, 0, "  -12", true},
      {12345, 5, 0, "12345", true},
      {123456, 5, 0, "*****", false},
      {-12345, 5, 0, "*****", false},  // no room for the sign
      {-9965.02L, 15, 2, "       -9965.02", true},
      {0, 5, 0, "    0", true},
      {0, 4, 2, "0.00", true},
      {0.5L, 3, 2, "***", false},        // "0.50" needs 4
      {99999.5L, 5, 0, "*****", false},  // rounds up to 6 digits
      {99999.4L, 5, 0, "99999", true},
      {-0.001L, 6, 2, "  0.00", true},  // rounds to zero: no sign
      {-0.005001L, 6, 2, " -0.01", true},
      {1e20L, 24, 2, "100000000000000000000.00", true},
      {1e30L, 10, 0, "**********", false},
      {7, 1, 0, "7", true},
      {-7, 1, 0, "*", false},
  };
  for (const NumberCase& c : cases) {
    // The buffer is as wide as the column and starts as question marks, so any position left
    // unwritten shows up in the comparison.
    std::string out(static_cast<size_t>(c.length), '?');
    EXPECT_EQ(NumberToFieldText(c.value, c.length, c.decimals, out.data()), c.fits)
        << static_cast<double>(c.value);
    EXPECT_EQ(out, c.text) << static_cast<double>(c.value);
  }
}

// Ties are settled by the last digit kept: 0.125 lies midway between 0.12 and 0.13 and becomes
// 0.12, while 0.375 becomes 0.38. The same holds without decimals, where 2.5 gives 2 but 3.5 gives
// 4.
TEST(NumberToFieldText, RoundsAsTheCLibraryDoes) {
  // The exact binary value decides; a true tie goes to the even digit.
  const NumberCase cases[] = {
      {1.005L, 6, 2, "  1.00", true},  // 1.005 lies just below in binary
      {1.0051L, 6, 2, "  1.01", true}, {2.675L, 6, 2, "  2.67", true},
      {0.125L, 5, 2, " 0.12", true},  // exact tie
      {0.375L, 5, 2, " 0.38", true},  // exact tie
      {2.5L, 3, 0, "  2", true},       {3.5L, 3, 0, "  4", true},
      {-2.5L, 3, 0, " -2", true},      {123.456789L, 10, 4, "  123.4568", true},
  };
  for (const NumberCase& c : cases) {
    std::string out(static_cast<size_t>(c.length), '?');
    EXPECT_EQ(NumberToFieldText(c.value, c.length, c.decimals, out.data()), c.fits);
    EXPECT_EQ(out, c.text) << static_cast<double>(c.value);
  }
}

TEST(NumberToFieldText, AtMostFifteenDecimals) {
  std::string out(20, '?');
  // Twenty decimals would need 22 characters and overflow the column. Held to 15, the text takes
  // 17 characters and gets 3 blanks in front.
  EXPECT_TRUE(NumberToFieldText(1.0L / 3, 20, 20, out.data()));
  EXPECT_EQ(out, "   0.333333333333333");
  EXPECT_TRUE(NumberToFieldText(2, 20, -3, out.data()));  // negative decimals count as 0
  EXPECT_EQ(out, "                   2");
}

// The width of 6 would have room for a word such as "inf", but a column holds digits or stars, so
// infinities and NaN count as values that don't fit.
TEST(NumberToFieldText, NonFiniteValuesOverflow) {
  const long double values[] = {std::numeric_limits<long double>::infinity(),
                                -std::numeric_limits<long double>::infinity(),
                                std::numeric_limits<long double>::quiet_NaN()};
  for (long double value : values) {
    std::string out(6, '?');
    EXPECT_FALSE(NumberToFieldText(value, 6, 2, out.data()));
    EXPECT_EQ(out, "******");
  }
}

// With a zero or negative length there is no room even for a star, so the call returns false and
// must leave the buffer alone.
TEST(NumberToFieldText, WritesNothingForAnEmptyColumn) {
  char out[2] = {'?', '?'};
  EXPECT_FALSE(NumberToFieldText(1, 0, 0, out));
  EXPECT_FALSE(NumberToFieldText(1, -5, 0, out));
  EXPECT_EQ(out[0], '?');
  EXPECT_EQ(out[1], '?');
}

TEST(NumberToFieldText, LongColumnsBeyondTheSmallBuffer) {
  std::string out(600, '?');
  EXPECT_TRUE(NumberToFieldText(-1.25L, 600, 2, out.data()));
  // The text takes 5 characters, so the other 595 positions must all be blanks.
  EXPECT_EQ(out, std::string(595, ' ') + "-1.25");
}

TEST(NumberToFieldText, TextReadsBackAsTheRoundedValue) {
  const long double values[] = {0.01L, -0.01L, 1234567.89L, -9999999.99L, 0.1L, 42};
  for (long double value : values) {
    char out[15];
    // The array has no terminator, so the reader depends on the length passed to it. The assertion
    // ends the test before a failed conversion is read back.
    ASSERT_TRUE(NumberToFieldText(value, 15, 2, out));
    EXPECT_NEAR(static_cast<double>(FieldTextToNumber(out, 15)), static_cast<double>(value), 1e-9);
  }
}

struct ReadCase {
  const char* text;
  long double value;
};

// Leading blanks are skipped, then one sign, digits and a point are taken; the first character
// that doesn't belong ends the number, and what was read so far counts. So "12a3" gives 12 and
// "1e5" gives 1, as exponents aren't known. Without any digit the result is 0, which is also how a
// column of stars reads.
TEST(FieldTextToNumber, ReadsBlanksSignDigitsAndPoint) {
  const ReadCase cases[] = {
      {"   -123.45", -123.45L},
      {"  12 ", 12},
      {"+7", 7},
      {".5", 0.5L},
      {"5.", 5},
      {"-.25", -0.25L},
      {"", 0},
      {"     ", 0},
      {"*****", 0},
      {"abc", 0},
      {"-", 0},
      {"12a3", 12},
      {"1 2", 1},
      {"1e5", 1},
      {"- 5", 0},
      {"007", 7},
  };
  for (const ReadCase& c : cases) {
    const int length = static_cast<int>(std::char_traits<char>::length(c.text));
    // The comparison is exact: the text must give the very long double that the compiler makes of
    // the literal.
    EXPECT_EQ(FieldTextToNumber(c.text, length), c.value) << '"' << c.text << '"';
    EXPECT_EQ(FieldTextToDouble(c.text, length), static_cast<double>(c.value))
        << '"' << c.text << '"';
  }
}

TEST(FieldTextToNumber, StopsAtTheColumnLength) {
  EXPECT_EQ(FieldTextToNumber("123456", 3), 123);
  // The first two characters are both blanks, so the sign and the digit beyond them must not be
  // seen.
  EXPECT_EQ(FieldTextToNumber("  -9", 2), 0);
  EXPECT_EQ(FieldTextToNumber("1.55", 3), 1.5L);
}

TEST(FieldTextToNumber, KeepsLongDoublePrecision) {
  // These 19 significant digits are more than a double can hold, so going through double on the
  // way would lose the last ones where long double is wider.
  const char text[] = "1234567890.123456789";
  EXPECT_EQ(FieldTextToNumber(text, sizeof text - 1), 1234567890.123456789L);
}

TEST(FieldTextToDouble, NearestDoubleOfTheText) {
  const char text[] = "  -9965.02";
  EXPECT_EQ(FieldTextToDouble(text, sizeof text - 1), -9965.02);
  // The digits spell out the binary value of the double 0.1 further than a double can tell apart;
  // the surplus must not disturb the result.
  const char long_text[] = "0.1000000000000000055511151231257827";
  EXPECT_EQ(FieldTextToDouble(long_text, sizeof long_text - 1), 0.1);
}

TEST(FieldTextToNumber, HugeAndTinyTexts) {
  // This is 9e5000, beyond the range of long double as well as double, and the tiny text below is
  // 1e-5001, under the smallest value of either.
  const std::string huge = "9" + std::string(5000, '0');
  EXPECT_TRUE(std::isinf(FieldTextToNumber(huge.data(), static_cast<int>(huge.size()))));
  const std::string tiny = "0." + std::string(5000, '0') + "1";
  EXPECT_EQ(FieldTextToNumber(tiny.data(), static_cast<int>(tiny.size())), 0);
  EXPECT_TRUE(std::isinf(FieldTextToDouble(huge.data(), static_cast<int>(huge.size()))));
  EXPECT_EQ(FieldTextToDouble(tiny.data(), static_cast<int>(tiny.size())), 0);
}

// Days are counted as Julian day numbers: 2451604 is 59 days after 1 January 2000, which is 29
// February. Zero and negative numbers have no date and give eight blanks.
TEST(DateFieldText, DayNumberToText) {
  const struct {
    int32_t day;
    const char* text;
  } cases[] = {
      {2451545, "20000101"}, {2451604, "20000229"}, {2451860, "20001111"},
      {0, "        "},       {-1, "        "},
  };
  for (const auto& c : cases) {
    char out[kDateTextLength + 1] = "????????";
    out[kDateTextLength] = '#';  // must stay: exactly 8 characters are written
    DayNumberToFieldText(c.day, out);
    EXPECT_EQ(std::string(out, kDateTextLength), c.text) << c.day;
    EXPECT_EQ(out[kDateTextLength], '#');
  }
}

// A blank date reads as 0 and an invalid one as -1, so callers can tell them apart. 1900 was no
// leap year though 2000 was, and eight zeros are invalid, not blank.
TEST(DateFieldText, TextToDayNumber) {
  const struct {
    const char* text;
    int32_t day;
  } cases[] = {
      {"20000101", 2451545}, {"20000229", 2451604}, {"        ", 0},  {"19000229", -1},
      {"20001301", -1},      {"2000013 ", -1},      {"2000-1-1", -1}, {"00000000", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FieldTextToDayNumber(c.text), c.day) << c.text;
  }
}

TEST(DateFieldText, ReadsOnlyEightCharacters) {
  // No terminator after the 8 characters, as in a record buffer.
  const char record[] = {'2', '0', '0', '0', '0', '1', '0', '1', '9', '9'};
  EXPECT_EQ(FieldTextToDayNumber(record), 2451545);
}

// Texts read again and again, in runs and alternating, as a pass over the
// records of a table reads its dates: each reading gives its own text's day.
TEST(DateFieldText, RepeatedAndAlternatingTexts) {
  const char* texts[] = {"20000101", "20000101", "20000102", "        ", "        ",
                         "20000101", "2000013 ", "2000013 ", "20000229", "20000101"};
  // Each entry is the day of the text at the same index above, so the two arrays must be changed
  // together.
  const int32_t days[] = {2451545, 2451545, 2451546, 0, 0, 2451545, -1, -1, 2451604, 2451545};
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < std::size(texts); ++i) {
      char record[kDateTextLength + 2];
      std::memcpy(record, texts[i], kDateTextLength);
      // With ten texts the index stays at 9 or below, so this byte is always a digit, one that
      // could be mistaken for more of the date.
      record[kDateTextLength] = static_cast<char>('0' + i);  // what follows differs
      record[kDateTextLength + 1] = '9';
      EXPECT_EQ(FieldTextToDayNumber(record), days[i]) << texts[i] << " round " << round;
    }
  }
}

}  // namespace
}  // namespace xbase
