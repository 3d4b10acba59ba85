/*
 * Checks how texts and numbers are laid out in fields of fixed width, and how commas are put into
 * a number in place. Most tests walk a table of inputs or ready results beside the expected text.
 * The integer and real conversions are expected to cut and align their digits as FitText does with
 * any text, so a change to its rules shows in the number tests too. GroupThousands works on a
 * caller's buffer and is reached through the helper Grouped.
 */
#include "runtime/text_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/ansi_literal.h"

namespace {

// The outer spaces of a text that fits are dropped before it is aligned: "  12" in 5 becomes "12"
// and gets three spaces on the side the alignment asks for. A longer text keeps its first bytes,
// and the byte after the cut decides whether the cut is trimmed. A width of zero or less gives an
// empty text.
TEST(FitText, Cases) {
  struct Case {
    const char* text;
    int width;
    int align;
    std::string fitted;
  };
  const Case cases[] = {
      {"  12", 5, TA_RIGHT, "   12"},
      {"  12", 5, TA_LEFT, "12   "},
      {"  12", 5, TA_CENTER, "  12 "},  // (5 - 2 + 1) / 2 = 2 spaces before
      {"ABCDEFG", 5, TA_LEFT, "ABCDE"},
      {"ABCDEFG", 5, TA_RIGHT, "ABCDE"},
      {"ABCDEFG", 5, TA_CENTER, "ABCDE"},
      {"AB CD EF", 5, TA_LEFT, "AB CD"},
      {"AB CD EF", 5, TA_RIGHT, "AB CD"},
      {"AB   CD", 3, TA_LEFT, "AB "},  // the cut ends in spaces: they are dropped
      {"AB   CD", 3, TA_RIGHT, " AB"},
      {"AB CD", 3, TA_RIGHT, "AB "},  // a non-space follows the cut: the cut as it is
      {"AB CD", 3, TA_CENTER, "AB "},
      {"AB  CD", 3, TA_RIGHT, " AB"},  // a space follows the cut: trimmed and aligned
      {"ABC ", 4, TA_RIGHT, " ABC"},
      {"ABCD ", 4, TA_RIGHT, "ABCD"},
      {"A", 4, TA_CENTER, "  A "},
      {"AB", 6, TA_CENTER, "  AB  "},
      {"ABC", 4, TA_CENTER, " ABC"},
      {"ABCDE", 5, TA_CENTER, "ABCDE"},
      {"  x  ", 3, 7, "x  "},  // unknown alignment behaves as left
      {"  x  ", 3, 1, "x  "},
      {"\tA", 3, TA_RIGHT, " \tA"},  // only the space is a blank
      {"", 5, TA_RIGHT, "     "},
      {"   ", 2, TA_CENTER, "  "},
      {"ABC", 0, TA_LEFT, ""},
      {"ABC", -3, TA_RIGHT, ""},
      {"810", 3, TA_RIGHT, "810"},
      {" 1", 3, TA_RIGHT, "  1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitText(c.text, c.width, c.align), c.fitted)
        << '"' << c.text << "\" width " << c.width << " align " << c.align;
    // The same text given as a string_view must give the same field as the C string.
    EXPECT_EQ(FitText(std::string_view(c.text), c.width, c.align), c.fitted) << c.text;
  }
}

TEST(FitText, NullTextGivesSpaces) {
  EXPECT_EQ(FitText(nullptr, 4, TA_LEFT), "    ");
  EXPECT_EQ(FitText(nullptr, 0, TA_LEFT), "");
}

TEST(FitText, WidthsCountBytesOfCodePage1251) {
  // Each letter is one byte in this code page, so width 3 keeps three letters; counted in UTF-8
  // bytes the cut would fall inside the second letter.
  EXPECT_EQ(FitText("Рубль"_ansi, 3, TA_LEFT), std::string("Руб"_ansi));
  EXPECT_EQ(FitText(" Да"_ansi, 4, TA_RIGHT), std::string("  Да"_ansi));
}

TEST(NumberText, IntegersInFields) {
  struct Case {
    // The conversion runs while the table is built, so this is already the result and not an
    // input.
    std::string text;
    std::string expected;
  };
  // INT32_MIN takes 11 characters and exactly fills its field, while -1 in a field of 1 keeps just
  // its sign.
  const Case cases[] = {
      {IntToText(100, 10, TA_LEFT), "100       "},
      {IntToText(-5, 3, TA_RIGHT), " -5"},
      {IntToText(INT16_MIN, 6, TA_RIGHT), "-32768"},
      {IntToText(INT16_MAX, 7, TA_CENTER), " 32767 "},
      {IntToText(12345, 3, TA_RIGHT), "123"},  // too long: cut like any text
      {IntToText(0, 2, TA_RIGHT), " 0"},
      {LongToText(INT32_MIN, 11, TA_LEFT), "-2147483648"},
      {LongToText(INT32_MAX, 12, TA_RIGHT), "  2147483647"},
      {LongToText(1200, 10, TA_LEFT), "1200      "},
      {LongToText(-1, 1, TA_LEFT), "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, c.expected);
  }
}

TEST(NumberText, RealsInFixedPoint) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // AmountToText matches a right-aligned field of 18 with 2 decimals: 11 spaces and the 7
  // characters of "1234.50". Rounding to the decimals comes before the cut to the width, so
  // 12345.678 becomes "12345.68" and then loses its last three characters.
  const Case cases[] = {
      {RealToText(1234.5L, 18, 2, TA_RIGHT), std::string(11, ' ') + "1234.50"},
      {AmountToText(1234.5L), std::string(11, ' ') + "1234.50"},
      {AmountToText(-0.5L), std::string(13, ' ') + "-0.50"},
      {RealToText(-1234.567L, 10, 2, TA_LEFT), "-1234.57  "},
      {RealToText(2.5L, 3, 0, TA_RIGHT), "  2"},  // the conversion rounds half to even
      {RealToText(3.5L, 3, 0, TA_RIGHT), "  4"},
      {RealToText(1e20L, 25, 2, TA_RIGHT), " 100000000000000000000.00"},
      {RealToText(0.001L, 6, 3, TA_CENTER), " 0.001"},    // (6 - 5 + 1) / 2 = 1 space before
      {RealToText(12345.678L, 5, 2, TA_RIGHT), "12345"},  // cut, not rounded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, c.expected);
  }
}

TEST(NumberText, HugeRealsDoNotOverrunTheIntermediateText) {
  // 1e300 has 301 integer digits; the field still gets its first 18.
  const std::string text = RealToText(1e300L, 18, 2, TA_RIGHT);
  ASSERT_EQ(text.size(), 18u);
  // Only two digits are compared, because 1e300 has no exact binary value and later digits may
  // differ from zero.
  EXPECT_EQ(text.substr(0, 2), "10");
  EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos);
  const std::string wide = RealToText(-1e300L, 200, 2, TA_LEFT);
  ASSERT_EQ(wide.size(), 200u);
  // The full text would have 1 + 301 + 3 = 305 characters and fill the field. The intermediate
  // text is shorter, so 200 - 137 = 63 spaces follow.
  EXPECT_EQ(wide.find_last_not_of(' '), 136u);  // 137 characters kept
}

// PadRight keeps leading spaces, unlike FitText: "  a" in 4 becomes "  a ". Both TrimText and
// PadRight treat a tab as an ordinary character.
TEST(TrimAndPad, Cases) {
  struct Case {
    std::string result;
    std::string expected;
  };
  const Case cases[] = {
      {TrimText("   "), ""},          {TrimText(""), ""},        {TrimText("  a b  "), "a b"},
      {TrimText("x"), "x"},           {TrimText("\tx "), "\tx"}, {PadRight("abc", 5), "abc  "},
      {PadRight("abcdef", 3), "abc"}, {PadRight("", 2), "  "},   {PadRight("  a", 4), "  a "},
      {PadRight("abc", 0), ""},       {PadRight("abc", -1), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, c.expected);
  }
}

// Runs GroupThousands on a buffer of exactly max(size + 1, text + 1) bytes,
// so that a write past what the caller owns is caught.
std::string Grouped(const std::string& text, size_t size) {
  // The byte beyond size is needed because a text cut at size characters has its closing zero at
  // index size.
  std::vector<char> buffer(std::max(size + 1, text.size() + 1), '#');
  std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
  GroupThousands(buffer.data(), size);
  return std::string(buffer.data());
}

TEST(GroupThousands, InsertsCommasBetweenGroupsOfIntegerDigits) {
  struct Case {
    std::string text;
    std::string grouped;
  };
  // The sign does not count as a digit, so "-999.99" gets no comma, while "-1000000" is grouped
  // from the right into "-1,000,000".
  const Case cases[] = {
      {"1234567.89", "1,234,567.89"},
      {"-1234.5", "-1,234.5"},
      {"123456", "123,456"},
      {"999", "999"},
      {"-999.99", "-999.99"},
      {"1000", "1,000"},
      {"-1000000", "-1,000,000"},
      {"1234.5678", "1,234.5678"},  // the fraction is not grouped
      {"12345678901234567.00", "12,345,678,901,234,567.00"},
      {".5", ".5"},
      {"", ""},
      {"-", "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Grouped(c.text, 64), c.grouped) << c.text;
    // Exactly enough room works in place as well.
    EXPECT_EQ(Grouped(c.text, c.grouped.size() + 1), c.grouped) << c.text;
  }
}

TEST(GroupThousands, TextThatDoesNotFitIsCutToTheBufferSize) {
  struct Case {
    std::string text;
    size_t size;
    std::string result;
  };
  // The cut applies to the grouped text, commas included: "-1234.50" becomes "-1,234.50", and its
  // first 6 characters are "-1,234".
  const Case cases[] = {
      {"1234567", 8, "1,234,56"},  // 9 characters need 10 bytes
      {"1234", 5, "1,234"},        // 5 characters and no room for the zero: cut at 5
      {"1234", 4, "1,23"},        {"-1234.50", 6, "-1,234"}, {"1234567.89", 1, "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Grouped(c.text, c.size), c.result) << c.text << " in " << c.size;
  }
}

}  // namespace
