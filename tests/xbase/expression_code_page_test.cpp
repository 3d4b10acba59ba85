// What keys a FoxPro-family program writes and this layer must write the
// same: case conversion by the code page a table's header marks, and date
// arithmetic on blank dates.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/date.h"
#include "xbase/expression.h"
#include "xbase/key_encoding.h"
#include "xbase/letter_case.h"

namespace xbase {
namespace {

// NAME C(8), DT D, DT2 D.
ColumnList Columns() {
  return {{"NAME", 'C', 8, 0, 1}, {"DT", 'D', 8, 0, 9}, {"DT2", 'D', 8, 0, 17}};
}

std::vector<uint8_t> Record(const std::string& name, const char* dt = "        ",
                            const char* dt2 = "        ") {
  std::string text = " " + name;
  text.resize(9, ' ');
  text += dt;
  text += dt2;
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The key of `text` for `record`, written by the tree and, where the
// expression has one, by its plan of byte copies, which must agree.
std::string Key(const std::string& text, const std::vector<uint8_t>& record, CodePage page) {
  ParseError error;
  auto expression = Expression::Parse(text, Columns(), &error, page);
  EXPECT_NE(expression, nullptr) << text << ": " << error.message;
  if (expression == nullptr)
    return "";
  std::string key(static_cast<size_t>(expression->KeyLength()), '\0');
  expression->EvaluateKey(record.data(), reinterpret_cast<uint8_t*>(key.data()));
  if (expression->ResultType() == ValueType::kCharacter) {
    std::string evaluated = expression->Evaluate(record.data()).text;
    evaluated.resize(key.size(), ' ');
    EXPECT_EQ(evaluated, key) << text << ": the plan and the tree differ";
  }
  return key;
}

struct LetterPair {
  uint8_t upper;
  uint8_t lower;
  const char* letter;
};

// Every Russian letter of code page 866, capital and small.
std::vector<LetterPair> Russian866() {
  static const char* const kNames[] = {"а", "б", "в", "г", "д", "е", "ж", "з", "и", "й", "к",
                                       "л", "м", "н", "о", "п", "р", "с", "т", "у", "ф", "х",
                                       "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я"};
  std::vector<LetterPair> pairs;
  for (int i = 0; i < 16; ++i)
    pairs.push_back({static_cast<uint8_t>(0x80 + i), static_cast<uint8_t>(0xA0 + i), kNames[i]});
  for (int i = 0; i < 16; ++i) {
    pairs.push_back(
        {static_cast<uint8_t>(0x90 + i), static_cast<uint8_t>(0xE0 + i), kNames[16 + i]});
  }
  pairs.push_back({0xF0, 0xF1, "ё"});
  return pairs;
}

std::vector<LetterPair> Russian1251() {
  std::vector<LetterPair> pairs;
  for (const LetterPair& p : Russian866()) {
    if (p.upper == 0xF0) {
      pairs.push_back({0xA8, 0xB8, "ё"});
      continue;
    }
    const int index = p.upper < 0x90 ? p.upper - 0x80 : p.upper - 0x90 + 16;
    pairs.push_back(
        {static_cast<uint8_t>(0xC0 + index), static_cast<uint8_t>(0xE0 + index), p.letter});
  }
  return pairs;
}

struct CodePageCase {
  const char* name;
  uint8_t mark;  // of the header, byte 29
  std::vector<LetterPair> letters;
};

std::vector<CodePageCase> CodePageCases() {
  return {{"866", 0x65, Russian866()},
          {"866 (OEM mark)", 0x26, Russian866()},
          {"1251", 0xC9, Russian1251()}};
}

TEST(LetterCase, RussianLettersOfTheMarkedCodePage) {
  for (const CodePageCase& c : CodePageCases()) {
    SCOPED_TRACE(c.name);
    const CodePage page = CodePageOfMark(c.mark);
    ASSERT_NE(page, CodePage::kUnmarked);
    for (const LetterPair& p : c.letters) {
      SCOPED_TRACE(p.letter);
      const std::string small(1, static_cast<char>(p.lower));
      const std::string capital(1, static_cast<char>(p.upper));
      EXPECT_EQ(Key("UPPER(NAME)", Record(small + "x" + capital), page),
                capital + "X" + capital + "     ");
      EXPECT_EQ(Key("LOWER(NAME)", Record(capital + "X" + small), page),
                small + "x" + small + "     ");
      EXPECT_EQ(Key("TRANSFORM(NAME,'@!')", Record(small), page), capital + "       ");
      EXPECT_EQ(Key("UPPER('" + small + "')+NAME", Record(small), page),
                capital + small + "       ");
    }
  }
}

// Only letters change: every other byte of each code page stays, and an
// unmarked table changes Latin letters only, as the engine that wrote the
// reference indexes does.
TEST(LetterCase, NothingButLettersChanges) {
  for (const CodePageCase& c : CodePageCases()) {
    SCOPED_TRACE(c.name);
    const LetterCase& letters = LetterCase::Of(CodePageOfMark(c.mark));
    std::vector<bool> isLetter(256, false);
    for (int i = 0; i < 26; ++i)
      isLetter['A' + i] = isLetter['a' + i] = true;
    for (const LetterPair& p : c.letters)
      isLetter[p.upper] = isLetter[p.lower] = true;
    for (int b = 0; b < 256; ++b) {
      if (isLetter[static_cast<size_t>(b)])
        continue;
      EXPECT_EQ(letters.Upper(static_cast<uint8_t>(b)), b) << b;
      EXPECT_EQ(letters.Lower(static_cast<uint8_t>(b)), b) << b;
    }
  }
  for (uint8_t mark : {uint8_t{0x00}, uint8_t{0x03}, uint8_t{0x57}}) {
    const CodePage page = CodePageOfMark(mark);
    EXPECT_EQ(page, CodePage::kUnmarked) << int{mark};
    EXPECT_EQ(Key("UPPER(NAME)",
                  Record("\xA0\xE0\xF1"
                         "abc"),
                  page),
              "\xA0\xE0\xF1"
              "ABC  ");
    EXPECT_EQ(Key("LOWER(NAME)",
                  Record("\x80\x90\xF0"
                         "ABC"),
                  page),
              "\x80\x90\xF0"
              "abc  ");
  }
}

// Date arithmetic counts in day numbers, a blank date being day 0: a blank
// date plus n is day n, as the FoxPro family computes it, so its key is the
// key of day n.
struct BlankDateCase {
  const char* text;
  double key;  // the day number the key encodes; 0 is the blank date's key
};

const BlankDateCase kBlankDates[] = {
    {"DT+1", 1},
    {"1+DT", 1},
    {"DT+31", 31},
    {"DT+0", 0},
    {"DT-1", 0},  // before day 1: no date, the blank date's key
    {"DT+2451243", 2451243},
    {"DT+1-1", 0},
    {"(DT+5)-2", 3},
    {"DT+1.9", 1},
    {"DT2-DT", 2451243},
    {"DT-DT2", -2451243},
};

TEST(BlankDateArithmetic, IsDayArithmeticFromDayZero) {
  const int32_t day = CDate(1999, 3, 5).DayNumber();
  ASSERT_EQ(day, 2451243);
  const auto record = Record("", "        ", "19990305");
  for (const BlankDateCase& c : kBlankDates) {
    SCOPED_TRACE(c.text);
    uint8_t expected[kDoubleKeyLength];
    EncodeDoubleKey(c.key, expected);
    EXPECT_EQ(Key(c.text, record, CodePage::kUnmarked),
              std::string(reinterpret_cast<const char*>(expected), kDoubleKeyLength));
  }
  // A date that is no date stays no date.
  ParseError error;
  auto shifted = Expression::Parse("DT+1", Columns(), &error);
  ASSERT_NE(shifted, nullptr);
  EXPECT_EQ(shifted->Evaluate(Record("", "19000229").data()).dayNumber, -1);
}

}  // namespace
}  // namespace xbase
