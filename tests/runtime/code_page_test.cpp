/*
 * Checks the translation between code pages 866 and 1251 and the conversion between 1251 and
 * UTF-8. Expected bytes come from a list of letters and signs built here, and one helper sends
 * each of them through the tables, the string functions and the UTF-8 functions. Further tests
 * work on the whole tables: which bytes have no partner, what they turn into, and that the rest
 * come back unchanged. The last group covers malformed UTF-8 and characters that 1251 lacks.
 */
#include "runtime/code_page.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One character in its three forms, from the published code charts.
struct Letter {
  // A string, because one character takes two bytes or, like №, three.
  std::string utf8;
  unsigned char oem;   // code page 866
  unsigned char ansi;  // code page 1251
};

// Every Cyrillic letter of both code pages, Ё, ё and №.
std::vector<Letter> CyrillicLetters() {
  const std::string upper = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
  const std::string lower = "абвгдежзийклмнопрстуфхцчшщъыьэюя";
  std::vector<Letter> letters;
  // Each of these letters takes two bytes in UTF-8, hence the steps of 2 in substr. Ё and ё lie
  // outside the alphabetical runs of both code pages and are added after the loop.
  for (int i = 0; i < 32; ++i) {
    // 866: А-П 0x80, Р-Я 0x90, а-п 0xA0, р-я 0xE0; 1251: А-Я 0xC0, а-я 0xE0.
    letters.push_back({upper.substr(2 * i, 2), static_cast<unsigned char>(0x80 + i),
                       static_cast<unsigned char>(0xC0 + i)});
    // The small letters of 866 are split by the graphics at 0xB0..0xDF: п (i = 15) is 0xAF, and р
    // (i = 16) continues at 0xE0.
    const int lowerOem = i < 16 ? 0xA0 + i : 0xE0 + (i - 16);
    letters.push_back({lower.substr(2 * i, 2), static_cast<unsigned char>(lowerOem),
                       static_cast<unsigned char>(0xE0 + i)});
  }
  letters.push_back({"Ё", 0xF0, 0xA8});
  letters.push_back({"ё", 0xF1, 0xB8});
  letters.push_back({"№", 0xFC, 0xB9});
  return letters;
}

// Further characters that both code pages hold.
const Letter kSharedSigns[] = {
    {"Є", 0xF2, 0xAA}, {"є", 0xF3, 0xBA},      {"Ї", 0xF4, 0xAF}, {"ї", 0xF5, 0xBF},
    {"Ў", 0xF6, 0xA1}, {"ў", 0xF7, 0xA2},      {"°", 0xF8, 0xB0}, {"·", 0xFA, 0xB7},
    {"¤", 0xFD, 0xA4}, {"\u00A0", 0xFF, 0xA0},
};

void ExpectTranslatedEverywhere(const Letter& letter) {
  // Adds the letter to the message of any failure below, since the byte values alone would not
  // tell which one it was.
  SCOPED_TRACE(letter.utf8);
  EXPECT_EQ(OemToAnsiTable()[letter.oem], letter.ansi);
  EXPECT_EQ(AnsiToOemTable()[letter.ansi], letter.oem);
  const std::string oem(1, static_cast<char>(letter.oem));
  const std::string ansi(1, static_cast<char>(letter.ansi));
  EXPECT_EQ(OemToAnsi(oem), ansi);
  EXPECT_EQ(AnsiToOem(ansi), oem);
  EXPECT_EQ(AnsiToUtf8(ansi), letter.utf8);
  EXPECT_EQ(Utf8ToAnsi(letter.utf8), ansi);
}

TEST(CodePages, EveryCyrillicLetterTranslatesBothWays) {
  const std::vector<Letter> letters = CyrillicLetters();
  // 32 capital and 32 small letters plus the three added singly. The count catches a list built
  // too short, which would otherwise pass unnoticed.
  ASSERT_EQ(letters.size(), 67u);
  for (const Letter& letter : letters) {
    ExpectTranslatedEverywhere(letter);
  }
}

TEST(CodePages, SignsOfBothCodePagesTranslateBothWays) {
  for (const Letter& sign : kSharedSigns) {
    ExpectTranslatedEverywhere(sign);
  }
}

TEST(CodePages, ZeroAndAsciiStayAsTheyAre) {
  for (int code = 0; code < 0x80; ++code) {
    EXPECT_EQ(OemToAnsiTable()[code], code) << code;
    EXPECT_EQ(AnsiToOemTable()[code], code) << code;
  }
}

// Bytes of 128..255 that a table turns into ASCII: those without a counterpart.
std::set<int> BytesWithoutCounterpart(const unsigned char* table) {
  std::set<int> codes;
  for (int code = 0x80; code < 256; ++code) {
    // A real counterpart of an upper byte is itself in the upper half of the other code page, so a
    // result below 0x80 can only be a substitute.
    if (table[code] < 0x80) {
      codes.insert(code);
    }
  }
  return codes;
}

TEST(CodePages, OemBytesWithoutCounterpartAreTheGraphicsAndSigns) {
  std::set<int> expected;
  for (int code = 0xB0; code <= 0xDF; ++code) {  // shades and box drawing
    expected.insert(code);
  }
  expected.insert({0xF9, 0xFB, 0xFE});  // bullet operator, square root, black square
  EXPECT_EQ(BytesWithoutCounterpart(OemToAnsiTable()), expected);
}

TEST(CodePages, AnsiBytesWithoutCounterpartAreTheOtherLettersAndPunctuation) {
  std::set<int> expected;
  for (int code = 0x80; code <= 0xBF; ++code) {
    expected.insert(code);
  }
  // These are the ten shared signs and Ё, ё and №. Taking the 13 from the 64 bytes of 0x80..0xBF
  // leaves 51 without a counterpart, as many as the 48 graphics and three signs on the 866 side.
  for (const int shared :
       {0xA0, 0xA1, 0xA2, 0xA4, 0xA8, 0xAA, 0xAF, 0xB0, 0xB7, 0xB8, 0xB9, 0xBA, 0xBF}) {
    expected.erase(shared);
  }
  EXPECT_EQ(BytesWithoutCounterpart(AnsiToOemTable()), expected);
}

TEST(CodePages, EveryByteWithACounterpartRoundTrips) {
  const unsigned char* toAnsi = OemToAnsiTable();
  const unsigned char* toOem = AnsiToOemTable();
  int roundTrips = 0;
  for (int code = 0; code < 256; ++code) {
    // Substitutes are skipped because they cannot come back: 0xB3 becomes '|', and '|' translates
    // to itself.
    if (code < 0x80 || toAnsi[code] >= 0x80) {
      EXPECT_EQ(toOem[toAnsi[code]], code) << "866 byte " << code;
      ++roundTrips;
    }
  }
  EXPECT_EQ(roundTrips, 256 - 51);
}

TEST(CodePages, CharactersWithoutCounterpartTakeIconvsTransliteration) {
  struct Case {
    const unsigned char* table;
    int code;
    char expected;
  };
  const Case cases[] = {
      {OemToAnsiTable(), 0xB3, '|'},  // │
      {OemToAnsiTable(), 0xC4, '-'},  // ─
      {OemToAnsiTable(), 0xC5, '+'},  // ┼
      {OemToAnsiTable(), 0xB0, '?'},  // ░: nothing close
      {OemToAnsiTable(), 0xFB, '?'},  // √
      {AnsiToOemTable(), 0x85, '.'},  // … (its first character)
      {AnsiToOemTable(), 0xAB, '<'},  // «
      {AnsiToOemTable(), 0xBB, '>'},  // »
      {AnsiToOemTable(), 0x97, '-'},  // —
      {AnsiToOemTable(), 0x93, '"'},  // “
      {AnsiToOemTable(), 0x88, 'E'},  // €
      {AnsiToOemTable(), 0x98, '?'},  // not a character of 1251
  };
  // The table entries are unsigned and the expected values plain char, so the cast brings both to
  // one type before they are compared.
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<char>(c.table[c.code]), c.expected) << c.code;
  }
}

TEST(CodePages, InPlaceTranslationCoversTheGivenLengthIncludingZeros) {
  // "Да\0Ё!" in 866, translated with its inner zero and one byte left out.
  char text[] = {'\x84', '\xA0', '\0', '\xF0', '!', '\x84'};
  // The length of 5 ends just before the last byte, which must remain 0x84. Stopping at the inner
  // zero instead would leave 0xF0 untranslated.
  OemToAnsi(text, 5);
  // The explicit length keeps the inner zero in the expected text, where a plain literal would end
  // at it.
  EXPECT_EQ(std::string(text, 6), std::string("\xC4\xE0\0\xA8!\x84", 6));
  AnsiToOem(text, 5);
  EXPECT_EQ(std::string(text, 6), std::string("\x84\xA0\0\xF0!\x84", 6));
  EXPECT_EQ(OemToAnsi(std::string_view("\x84\0\xA0", 3)), std::string("\xC4\0\xE0", 3));
}

TEST(Utf8Boundary, EveryDefinedAnsiByteRoundTrips) {
  for (int code = 1; code < 256; ++code) {
    const std::string ansi(1, static_cast<char>(code));
    const std::string utf8 = AnsiToUtf8(ansi);
    if (code == 0x98) {
      EXPECT_EQ(utf8, "?");  // 1251 leaves this byte undefined
      continue;
    }
    EXPECT_TRUE(IsValidUtf8(utf8)) << code;
    EXPECT_EQ(Utf8ToAnsi(utf8), ansi) << code;
    if (code >= 0x80) {
      // UTF-8 keeps single bytes for ASCII, so a one-byte result would mean that the character was
      // replaced.
      EXPECT_GE(utf8.size(), 2u) << code;
    }
  }
  // Zero is checked apart from the loop, with a length given, because it must pass through as a
  // character and not end the text.
  EXPECT_EQ(AnsiToUtf8(std::string_view("\0", 1)), std::string("\0", 1));
}

TEST(Utf8Boundary, Texts) {
  struct Case {
    std::string utf8;
    std::string ansi;
  };
  const Case cases[] = {
      {"Свертка 2000", "\xD1\xE2\xE5\xF0\xF2\xEA\xE0 2000"},
      {"€ № –", "\x88 \xB9 \x96"},
      {"", ""},
      {"C:/base/ZEBOPER.DBF", "C:/base/ZEBOPER.DBF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
    EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.utf8;
  }
}

TEST(Utf8Boundary, CharactersWithoutAnsiFormAndMalformedBytesBecomeQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string ansi;
  };
  const Case cases[] = {
      {"中", "?"},
      {"😀", "?"},
      {"Ä", "?"},
      {"Дом 中 X", "\xC4\xEE\xEC ? X"},
      {"\xC3", "?"},                 // truncated
      {"\x80", "?"},                 // lone continuation byte
      {"\xC0\x80", "??"},            // overlong zero
      {"\xED\xA0\x80", "???"},       // surrogate
      {"\xF4\x90\x80\x80", "????"},  // beyond U+10FFFF
      {"a\xFF"
       "b",
       "a?b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
  }
}

TEST(Utf8Boundary, IsValidUtf8) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The 1251 text fails at its first two bytes: 0xCF announces one continuation byte in
  // 0x80..0xBF, but 0xF0 follows. This is what lets the check tell such text from UTF-8.
  const Case cases[] = {
      {"", true},
      {"abc", true},
      {"Привет", true},
      {"€", true},
      {"😀", true},
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xC3", false},
      {"\xC0\x80", false},
      {"\xE0\x80\xAF", false},  // overlong
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xFF", false},
      {"abc\x80", false},
      {"\xCF\xF0\xE8\xE2\xE5\xF2", false},  // Привет in 1251: a settings file of the old program
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
  }
}

}  // namespace
