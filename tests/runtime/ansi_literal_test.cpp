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

TEST(AnsiLiteral, AgreesWithTheSystemsConversionForEveryCharacterItKnows) {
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
  EXPECT_EQ(text.data(), ("Март"_ansi).data());
  EXPECT_EQ(""_ansi.size(), 0u);
}

}  // namespace
