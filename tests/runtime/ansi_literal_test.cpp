/*
 * Checks that the _ansi suffix turns UTF-8 literals into the bytes of code page 1251, partly at
 * compile time and partly against the runtime function Utf8ToAnsi. The same characters go through
 * both conversions and the results must agree byte for byte. The last test fixes what callers may
 * rely on in the returned view: a terminator behind the text and a stable address.
 */
#include "runtime/ansi_literal.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "runtime/code_page.h"

namespace {

// The conversion happens while compiling.
static_assert("Ok"_ansi == std::string_view("Ok"));
static_assert("Ё"_ansi == std::string_view("\xA8"));
static_assert("ё№"_ansi == std::string_view("\xB8\xB9"));
static_assert("Яя"_ansi.size() == 2);

TEST(AnsiLiteral, AgreesWithTheSystemsConversionForEveryCharacterOfTheCodePage) {
  // Every character of 0x80..0xBF of code page 1251 but the undefined 0x98.
  constexpr std::string_view upperHalf =
      "ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—™љ›њќћџ\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї°±Ііґµ¶·ё№є»јЅѕї"_ansi;
  const std::string expected =
      Utf8ToAnsi("ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—™љ›њќћџ\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї°±Ііґµ¶·ё№є»јЅѕї");
  ASSERT_EQ(upperHalf.size(), 63u);
  EXPECT_EQ(std::string(upperHalf), expected);
  for (size_t i = 0; i < upperHalf.size(); ++i) {
    // The literal leaves out 0x98, so index 0x17 is byte 0x97 but index 0x18 is already byte 0x99.
    const int code = 0x80 + static_cast<int>(i) + (i >= 0x18 ? 1 : 0);
    EXPECT_EQ(static_cast<unsigned char>(upperHalf[i]), code) << i;
  }
}

TEST(AnsiLiteral, AgreesWithTheSystemsConversionForCyrillicAndAscii) {
  constexpr std::string_view converted =
      "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя№ "
      "!\"#$%&'()*+,-./0123456789:;<=>?@ABCXYZ[\\]^_`abcxyz{|}~\n\t"_ansi;
  const std::string expected = Utf8ToAnsi(
      "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя№ "
      "!\"#$%&'()*+,-./0123456789:;<=>?@ABCXYZ[\\]^_`abcxyz{|}~\n\t");
  EXPECT_EQ(std::string(converted), expected);
}

TEST(AnsiLiteral, ViewIsZeroTerminatedAndTheSameObjectForTheSameLiteral) {
  constexpr std::string_view text = "Март"_ansi;
  EXPECT_EQ(text.data()[text.size()], '\0');
  // Equal pointers show that the view refers to one constant per literal, not to a temporary.
  EXPECT_EQ(text.data(), ("Март"_ansi).data());
  EXPECT_EQ(""_ansi.size(), 0u);
}

}  // namespace
