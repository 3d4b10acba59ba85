// Parsing and evaluation of xBase expressions on a small record layout.
#include "xbase/expression.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/date.h"
#include "xbase/key_encoding.h"

namespace xbase {
namespace {

// NAME C(10), CODE C(5), AMOUNT N(10,2), DT D, FLAG L, NOTE M(10).
ColumnList TestColumns() {
  // Each offset is the one before plus that column's length, starting at 1 because byte 0 holds
  // the deletion mark: 1+10=11, 11+5=16, 16+10=26, 26+8=34, 34+1=35. A changed width moves the
  // offsets after it and the record length below.
  return {
      {"NAME", 'C', 10, 0, 1}, {"CODE", 'C', 5, 0, 11}, {"AMOUNT", 'N', 10, 2, 16},
      {"DT", 'D', 8, 0, 26},   {"FLAG", 'L', 1, 0, 34}, {"NOTE", 'M', 10, 0, 35},
  };
}

// The deletion mark plus the column widths: 1+10+5+10+8+1+10.
constexpr size_t kRecordLength = 45;

// Nothing is padded here, so each argument must come at its column's full width. The length check
// sees only the total: one argument a byte short and another a byte long would pass and shift the
// columns between them.
std::vector<uint8_t> MakeRecord(char mark, const char* name, const char* code, const char* amount,
                                const char* date, char flag) {
  std::string text;
  text += mark;
  text += name;
  text += code;
  text += amount;
  text += date;
  text += flag;
  // Fills NOTE's ten bytes so that the total comes to 45. The parser refuses a field of type M, so
  // these bytes reach no result.
  text += "0000000001";
  EXPECT_EQ(text.size(), kRecordLength);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The record most cases run on.
std::vector<uint8_t> SampleRecord() {
  // CODE has blanks on both sides so that TRIM, LTRIM and ALLTRIM give different texts. VAL(CODE)
  // is 12, which gives the cases below a numeric argument that is not a constant.
  return MakeRecord(' ', "Smith     ", "  12 ", "   -123.45", "19990305", 'T');
}

// A value as text: 'chars' for character, the number (%.6g) for numeric,
// D:CCYYMMDD for dates, .T./.F. for logical.
std::string Render(const Value& value) {
  switch (value.type) {
    case ValueType::kCharacter:
      return "'" + value.text + "'";
    case ValueType::kNumeric: {
      // Six significant digits hide binary rounding, so -23.45 or -246.9 can be written as plain
      // text in the tables; a difference beyond the sixth digit goes unnoticed.
      char text[64];
      std::snprintf(text, sizeof text, "%.6g", value.number);
      return text;
    }
    case ValueType::kDate: {
      // Eight characters of date and the NUL at which the std::string below stops reading.
      char text[9];
      CDate::ToText8(text, value.dayNumber);
      return "D:" + std::string(text);
    }
    case ValueType::kLogical:
      return value.logical ? ".T." : ".F.";
  }
  // Reached when the type is none of the four enumerators above; no expected result is "?", so
  // such a value fails its case.
  return "?";
}

// Uses EXPECT, not ASSERT, because a fatal assertion needs a function that returns void. After a
// failed parse the caller gets null and must test it before use; the cases that chain -> directly
// count on the text being valid.
std::unique_ptr<Expression> MustParse(const std::string& text) {
  ParseError error;
  auto expression = Expression::Parse(text, TestColumns(), &error);
  EXPECT_NE(expression, nullptr) << text << ": " << error.message << " at " << error.position;
  return expression;
}

struct EvaluationCase {
  const char* text;
  const char* result;
};

// Runs each text through the parser and the evaluator, and logical ones through the filter as
// well. A text that does not parse is recorded as a failure and skipped, so the remaining cases
// still run.
void ExpectEvaluations(const std::vector<EvaluationCase>& cases,
                       const std::vector<uint8_t>& record) {
  for (const EvaluationCase& c : cases) {
    auto expression = MustParse(c.text);
    if (!expression)
      continue;
    const Value value = expression->Evaluate(record.data());
    // The type fixed at parse time must be the type of the value itself, since key lengths are
    // worked out from the former before any record is read.
    EXPECT_EQ(value.type, expression->ResultType()) << c.text;
    EXPECT_EQ(Render(value), c.result) << c.text;
    // A filter asks only for the truth, which nodes may tell without a value.
    if (value.type == ValueType::kLogical) {
      // The std::string is needed: with two const char* operands EXPECT_EQ would compare addresses
      // instead of characters.
      EXPECT_EQ(expression->EvaluateFilter(record.data()) ? ".T." : ".F.", std::string(c.result))
          << c.text << " as a filter";
    }
  }
}

// Field names match in either case, and a string constant may stand in single quotes, double
// quotes or square brackets, so that each form can hold the quote characters of the others.
TEST(ExpressionEvaluate, FieldsAndConstants) {
  ExpectEvaluations(
      {
          {"NAME", "'Smith     '"},
          {"name", "'Smith     '"},
          {"Code", "'  12 '"},
          {"AMOUNT", "-123.45"},
          {"DT", "D:19990305"},
          {"FLAG", ".T."},
          {"\"x y\"", "'x y'"},
          {"'say \"hi\"'", "'say \"hi\"'"},
          {"[it's]", "'it's'"},
          {"''", "''"},
          {"42", "42"},
          {"2.5", "2.5"},
          {".5", "0.5"},
          {".T.", ".T."},
          {".f.", ".F."},
          {"  ( NAME )  ", "'Smith     '"},
      },
      SampleRecord());
}

TEST(ExpressionEvaluate, LogicalColumnMarks) {
  for (char mark : {'T', 't', 'Y', 'y'}) {
    auto record = MakeRecord(' ', "A         ", "     ", "      0.00", "        ", mark);
    EXPECT_TRUE(MustParse("FLAG")->EvaluateFilter(record.data())) << mark;
  }
  // A blank or unknown mark counts as false, so a logical column has no third state in a filter.
  for (char mark : {'F', 'f', 'N', 'n', ' ', '?'}) {
    auto record = MakeRecord(' ', "A         ", "     ", "      0.00", "        ", mark);
    EXPECT_FALSE(MustParse("FLAG")->EvaluateFilter(record.data())) << mark;
  }
}

TEST(ExpressionEvaluate, BlankAndImpossibleDates) {
  auto blank = MakeRecord(' ', "A         ", "     ", "      0.00", "        ", 'F');
  // 1900 divides by 100 but not by 400, so it has no 29 February. The result is day -1, which
  // keeps a stored impossible date apart from a blank one at day 0.
  auto impossible = MakeRecord(' ', "A         ", "     ", "      0.00", "19000229", 'F');
  EXPECT_EQ(MustParse("DT")->Evaluate(blank.data()).dayNumber, 0);
  EXPECT_EQ(MustParse("DT")->Evaluate(impossible.data()).dayNumber, -1);
  // DTOS of a date column gives what is stored, even when it is no date.
  EXPECT_EQ(MustParse("DTOS(DT)")->Evaluate(impossible.data()).text, "19000229");
  EXPECT_EQ(MustParse("DTOS(DT)")->Evaluate(blank.data()).text, "        ");
}

// The UPPER case with punctuation uses the bytes next to the letter ranges: @ and [ around A-Z, `
// and { around a-z. A range test that is off by one would change one of them.
TEST(ExpressionEvaluate, Functions) {
  // STR defaults to width 10 with no decimals and fills the width with asterisks when the number
  // does not fit: -123.45 needs 7 characters, so width 5 gives '*****'. A SUBSTR start below 1
  // counts as 1 without shortening the result, so starts 0 and -5 with length 2 both give 'Sm'. A
  // start past the end or a negative length gives an empty string. VAL(CODE)-10 is 2, which takes
  // the path of arguments known only at evaluation.
  ExpectEvaluations(
      {
          {"UPPER(NAME)", "'SMITH     '"},
          {"upper('a-z{|}~@[`')", "'A-Z{|}~@[`'"},
          // A table without a code page mark: Latin letters only.
          {"UPPER('\xE0\xA0\xAF\x80xyz')", "'\xE0\xA0\xAF\x80XYZ'"},
          {"DTOS(DT)", "'19990305'"},
          {"DTOS(DT)+'|'", "'19990305|'"},
          {"STR(AMOUNT,10,2)", "'   -123.45'"},
          {"STR(AMOUNT)", "'      -123'"},
          {"STR(AMOUNT,6)", "'  -123'"},
          {"STR(AMOUNT,5,2)", "'*****'"},
          {"STR(-AMOUNT,7,1)", "'  123.5'"},
          {"STR(1.5,6,3+1)", "'1.5000'"},
          {"STR(0,3,20)", "'***'"},
          {"SUBSTR(NAME,2,3)", "'mit'"},
          {"SUBSTR(NAME,2)", "'mith     '"},
          {"SUBSTR(NAME,0,2)", "'Sm'"},
          {"SUBSTR(NAME,-5,2)", "'Sm'"},
          {"SUBSTR(NAME,10,5)", "' '"},
          {"SUBSTR(NAME,11,2)", "''"},
          {"SUBSTR(NAME,3,-1)", "''"},
          {"SUBSTR(NAME,VAL(CODE)-10,2)", "'mi'"},
          {"LEFT(NAME,3)", "'Smi'"},
          {"LEFT(NAME,0)", "''"},
          {"LEFT(NAME,-2)", "''"},
          {"LEFT(NAME,50)", "'Smith     '"},
          {"RIGHT(NAME,3)", "'   '"},
          {"RIGHT(TRIM(NAME),3)", "'ith'"},
          {"RIGHT(NAME,50)", "'Smith     '"},
          {"RIGHT(NAME,VAL(CODE)-10)", "'  '"},
          {"TRIM(NAME)", "'Smith'"},
          {"RTRIM(CODE)", "'  12'"},
          {"TRIM('   ')", "''"},
          {"VAL(CODE)", "12"},
          {"VAL('  -3.5x')", "-3.5"},
          {"VAL('abc')", "0"},
          {"VAL(STR(AMOUNT,10,2))", "-123.45"},
          {"DELETED()", ".F."},
          {"deleted ( )", ".F."},
      },
      SampleRecord());
}

TEST(ExpressionEvaluate, Deleted) {
  // The mark is byte 0 of the record, before the first column: '*' makes DELETED() true and a
  // blank makes it false.
  auto deleted = MakeRecord('*', "Smith     ", "  12 ", "   -123.45", "19990305", 'T');
  ExpectEvaluations({{"DELETED()", ".T."}, {".NOT.DELETED()", ".F."}, {"!DELETED()", ".F."}},
                    deleted);
  ExpectEvaluations({{".NOT.DELETED()", ".T."}, {"! DELETED()", ".T."}}, SampleRecord());
}

// Division by zero gives 0 instead of infinity. The remainder takes the divisor's sign: -7 % 3 is
// -7 + 9 = 2, where C++ would give -1. Subtraction groups from the left, so 1 - 2 - 3 is -4 and
// not 2. DT + 366 lands on 5 March 2000 because the span holds 29 February 2000.
TEST(ExpressionEvaluate, Arithmetic) {
  ExpectEvaluations(
      {
          {"AMOUNT + 100", "-23.45"},
          {"-AMOUNT", "123.45"},
          {"--AMOUNT", "-123.45"},
          {"+5", "5"},
          {"1 - 2 - 3", "-4"},
          {"2 - -3", "5"},
          {"-2 + 3", "1"},
          {"(1 + 2)", "3"},
          {".5 + 1", "1.5"},
          {"VAL(CODE) + VAL(CODE)", "24"},
          {"AMOUNT * 2", "-246.9"},
          {"1 + 2 * 3", "7"},
          {"(1 + 2) * 3", "9"},
          {"7 / 2", "3.5"},
          {"7 / 0", "0"},
          {"7 % 3", "1"},
          {"-7 % 3", "2"},
          {"DT + 1", "D:19990306"},
          {"1 + DT", "D:19990306"},
          {"DT - 5", "D:19990228"},
          {"DT - CTOD('01.03.99')", "4"},
          {"DTOS(DT + 366)", "'20000305'"},
          {"AMOUNT > 0 .OR. DT - 1 < DT", ".T."},
      },
      SampleRecord());
}

// Dates are written and read as day.month.year. CTOD turns text that names no day, such as
// 31.02.99, into the blank date, so DTOS gives eight blanks, whereas DTOS of a column keeps the
// stored digits. STRZERO puts the zeros after the sign and counts the sign in the width: -5 in 4
// is '-005'. PADL to a width shorter than the text keeps its left end.
TEST(ExpressionEvaluate, FunctionsOfOtherXbasePrograms) {
  ExpectEvaluations(
      {
          {"LOWER(NAME)", "'smith     '"},
          {"LTRIM(CODE)", "'12 '"},
          {"ALLTRIM(CODE)", "'12'"},
          {"ALLTRIM('   ')", "''"},
          {"PADL(ALLTRIM(CODE),6)", "'    12'"},
          {"PADR(ALLTRIM(CODE),4,'*')", "'12**'"},
          {"PADL(NAME,3)", "'Smi'"},
          {"SPACE(3)", "'   '"},
          {"STRZERO(12,5)", "'00012'"},
          {"STRZERO(-5,4)", "'-005'"},
          {"STRZERO(AMOUNT,10,2)", "'-000123.45'"},
          {"YEAR(DT)", "1999"},
          {"MONTH(DT)", "3"},
          {"DAY(DT)", "5"},
          {"YEAR(CTOD(''))", "0"},
          {"CHR(65)+CHR(97)", "'Aa'"},
          {"ASC(NAME)", "83"},
          {"ASC('')", "0"},
          {"DTOC(DT)", "'05.03.99'"},
          {"DTOC(CTOD(''))", "'  .  .  '"},
          {"CTOD('05.03.99')", "D:19990305"},
          {"CTOD('5.3.1999')", "D:19990305"},
          {"DTOS(CTOD('31.02.99'))", "'        '"},
          {"DTOS(CTOD('xx'))", "'        '"},
          {"IIF(FLAG, NAME, 'none')", "'Smith     '"},
          {"IIF(AMOUNT > 0, 1, -1)", "-1"},
          {"IIF(.F., DT, DT + 1)", "D:19990306"},
          {"TRANSFORM(NAME, '@!')", "'SMITH     '"},
          {"TRANSFORM(AMOUNT, '99999.999')", "' -123.450'"},
          {"TRANSFORM(DT, '')", "'05.03.99'"},
      },
      SampleRecord());
}

// Keys of the new functions have the static length of their widest value.
TEST(ExpressionLengths, NewFunctionsHaveStaticKeyLengths) {
  // The length must hold for every record, so ALLTRIM keeps its operand's 10 and IIF takes the
  // longer branch, 10 for NAME against 5 for CODE. Numbers and dates take the 8 bytes of a double
  // key whatever their column's width.
  const std::vector<std::pair<const char*, int>> cases = {
      {"LOWER(NAME)", 10},
      {"ALLTRIM(NAME)", 10},
      {"PADL(CODE,8)", 8},
      {"SPACE(4)+CODE", 9},
      {"STRZERO(AMOUNT,12,2)", 12},
      {"DTOC(DT)", 8},
      {"IIF(FLAG,NAME,CODE)", 10},
      {"CHR(65)", 1},
      {"TRANSFORM(AMOUNT,'9999.99')", 7},
      {"YEAR(DT)", 8},
      {"DT + 1", 8},
      {"AMOUNT * 2", 8},
  };
  for (const auto& [text, length] : cases) {
    auto expression = MustParse(text);
    ASSERT_NE(expression, nullptr) << text;
    EXPECT_EQ(expression->KeyLength(), length) << text;
  }
}

// The binary numbers of Visual FoxPro tables: I, B and Y columns.
TEST(ExpressionEvaluate, BinaryNumberColumns) {
  const ColumnList columns = {{"I", 'I', 4, 0, 1}, {"B", 'B', 8, 0, 5}, {"Y", 'Y', 8, 0, 13}};
  std::vector<uint8_t> record(21, 0);
  record[0] = ' ';
  const int32_t i = -42;
  // Copied with memcpy because offsets 1, 5 and 13 are not aligned for these types.
  std::memcpy(record.data() + 1, &i, 4);
  const double b = 2.5;
  std::memcpy(record.data() + 5, &b, 8);
  // Y holds a whole number of ten-thousandths, so 123456 reads as 12.3456.
  const int64_t y = 123456;  // 12.3456
  std::memcpy(record.data() + 13, &y, 8);
  for (const auto& [text, expected] : std::vector<std::pair<const char*, double>>{
           {"I", -42}, {"B * 2", 5}, {"Y", 12.3456}, {"I + B + Y", -27.1544}}) {
    auto expression = Expression::Parse(text, columns, nullptr);
    ASSERT_NE(expression, nullptr) << text;
    // Compared within a tolerance because 12.3456 has no exact binary form; the sum is -42 + 2.5 +
    // 12.3456 = -27.1544.
    EXPECT_NEAR(expression->Evaluate(record.data()).number, expected, 1e-9) << text;
  }
}

// The minus join keeps the total length and moves the left operand's trailing blanks behind the
// right one: 'ab  ' - 'cd' is 'abcd  ', and joining 'e' then gives 'abcde  '. Plus joins the
// values at their actual length, so the bar follows directly after the trimmed name.
TEST(ExpressionEvaluate, StringJoining) {
  ExpectEvaluations(
      {
          {"CODE+NAME", "'  12 Smith     '"},
          {"NAME-CODE", "'Smith  12      '"},  // NAME's trailing blanks move to the end
          {"'ab  ' - 'cd' - 'e'", "'abcde  '"},
          {"'' + 'x' + ''", "'x'"},
          {"TRIM(NAME) + '|'", "'Smith|'"},
      },
      SampleRecord());
}

// The cut to the right operand's length applies to ordering too: 'ABC' against 'AB' compares as
// equal, so <= is true and > is false. The other way round, 'AB' is padded, and its blank sorts
// before 'C', so 'AB' < 'ABC' is true. The == operator neither cuts nor pads.
TEST(ExpressionEvaluate, Comparisons) {
  ExpectEvaluations(
      {
          {"'ABC' = 'AB'", ".T."},  // left cut to the right one's length
          {"'AB' = 'ABC'", ".F."},
          {"'AB' = 'AB  '", ".T."},  // the shorter counts as padded with blanks
          {"'AB' = ''", ".T."},
          {"'AB' == 'AB'", ".T."},
          {"'AB' == 'AB  '", ".F."},
          {"'ABC' == 'AB'", ".F."},
          {"'ABC' # 'AB'", ".F."},
          {"'ABC' <> 'ABD'", ".T."},
          {"'ABC' != 'ABD'", ".T."},
          {"'A' < 'B'", ".T."},
          {"'AB' < 'ABC'", ".T."},
          {"'ABC' < 'AB'", ".F."},
          {"'ABC' <= 'AB'", ".T."},
          {"'ABC' > 'AB'", ".F."},
          {"'ABD' > 'ABC'", ".T."},
          {"'\xE0' > 'z'", ".T."},  // bytes compare unsigned
          {"NAME = 'Smi'", ".T."},
          {"UPPER(NAME) = 'SMITH'", ".T."},
          {"AMOUNT < 0", ".T."},
          {"AMOUNT >= -123.45", ".T."},
          {"AMOUNT > -123.45", ".F."},
          {"AMOUNT = -123.45", ".T."},
          {"AMOUNT # -123.45", ".F."},
          {"AMOUNT <= -200", ".F."},
          {"DT = DT", ".T."},
          {"DT < DT", ".F."},
          {"FLAG = .T.", ".T."},
          {".F. < .T.", ".T."},
          {"FLAG # .T.", ".F."},
      },
      SampleRecord());
}

// Both the mark and FLAG differ between the two records, so DELETED() .OR. FLAG is true through
// its left side on the first and through its right side on the second. The same texts on both show
// that neither operand is ignored.
TEST(ExpressionEvaluate, FiltersOnLiveAndDeletedRecords) {
  auto deleted = MakeRecord('*', "Smith     ", "  12 ", "   -123.45", "19990305", 'F');
  ExpectEvaluations(
      {
          {"DELETED() .OR. FLAG", ".T."},
          {"DELETED() .AND. FLAG", ".F."},
          {".NOT.(DELETED() .AND. .NOT. FLAG)", ".F."},
          {"IIF(DELETED(), .NOT. FLAG, FLAG)", ".T."},
          {"IIF(.NOT.DELETED(), 1, 2) = 2", ".T."},
          {".NOT.DELETED() .OR. AMOUNT < 0 .AND. NAME = 'Smi'", ".T."},
          {"!DELETED() .AND. AMOUNT < 0", ".F."},
      },
      deleted);
  // With DELETED() false and FLAG true, .NOT.(DELETED() .AND. .NOT. FLAG) becomes .NOT.(.F. .AND.
  // .F.), which is true; on the deleted record both inner operands were true.
  ExpectEvaluations(
      {
          {"DELETED() .OR. FLAG", ".T."},
          {"DELETED() .AND. FLAG", ".F."},
          {".NOT.(DELETED() .AND. .NOT. FLAG)", ".T."},
          {"IIF(DELETED(), .NOT. FLAG, FLAG)", ".T."},
          {"IIF(.NOT.DELETED(), 1, 2) = 2", ".F."},
          {".NOT.DELETED() .AND. .NOT. FLAG", ".F."},
          {"!DELETED() .AND. AMOUNT < 0", ".T."},
      },
      SampleRecord());
}

// Operands are chosen so that the wrong grouping gives another answer: .NOT. (.F. .AND. .F.) would
// be true, and (.T. .OR. .F.) .AND. .F. would be false. If .NOT. took 1 before the comparison,
// .NOT. 1 = 2 would fail to parse, as the operand must be logical.
TEST(ExpressionEvaluate, LogicalOperatorsAndPrecedence) {
  ExpectEvaluations(
      {
          {"FLAG .AND. .F.", ".F."},
          {".F. .OR. FLAG", ".T."},
          {".t. .and. .t.", ".T."},
          {".F. .or. .F.", ".F."},
          {".NOT. .F. .AND. .F.", ".F."},     // .NOT. binds tighter than .AND.
          {".T. .OR. .F. .AND. .F.", ".T."},  // .AND. binds tighter than .OR.
          {"(.T. .OR. .F.) .AND. .F.", ".F."},
          {".NOT. 1 = 2", ".T."},  // comparison binds tighter than .NOT.
          {"1 + 2 = 3", ".T."},
          {"!!FLAG", ".T."},
          {".NOT.DELETED() .AND. AMOUNT < 0", ".T."},
          {"CODE = '  1' .AND. NAME = 'S' .OR. .F.", ".T."},
      },
      SampleRecord());
}

// In these cases both lengths are equal: characters use their widest possible text, numbers and
// dates 8 bytes, logical values one.
struct LengthCase {
  const char* text;
  ValueType type;
  int resultLength;
  int keyLength;
};

// With constant arguments SUBSTR is cut to what the operand has left: from position 8 of 10 there
// are 3 characters, so a length of 5 gives 3. An argument that is not constant counts at its
// widest: an unknown start leaves the full 10, and start 2 with an unknown length leaves 9.
TEST(ExpressionLengths, StaticLengthsAndKeyLengths) {
  const LengthCase cases[] = {
      {"NAME", ValueType::kCharacter, 10, 10},
      {"TRIM(NAME)", ValueType::kCharacter, 10, 10},
      {"UPPER(NAME)", ValueType::kCharacter, 10, 10},
      {"SUBSTR(NAME,3,4)", ValueType::kCharacter, 4, 4},
      {"SUBSTR(NAME,8,5)", ValueType::kCharacter, 3, 3},
      {"SUBSTR(NAME,20,5)", ValueType::kCharacter, 0, 0},
      {"SUBSTR(NAME,2)", ValueType::kCharacter, 9, 9},
      {"SUBSTR(NAME,VAL(CODE),2)", ValueType::kCharacter, 2, 2},
      {"SUBSTR(NAME,VAL(CODE))", ValueType::kCharacter, 10, 10},
      {"SUBSTR(NAME,2,VAL(CODE))", ValueType::kCharacter, 9, 9},
      {"LEFT(NAME,3)", ValueType::kCharacter, 3, 3},
      {"LEFT(NAME,VAL(CODE))", ValueType::kCharacter, 10, 10},
      {"RIGHT(NAME,20)", ValueType::kCharacter, 10, 10},
      {"STR(AMOUNT,15,2)", ValueType::kCharacter, 15, 15},
      {"STR(AMOUNT)", ValueType::kCharacter, 10, 10},
      {"DTOS(DT)", ValueType::kCharacter, 8, 8},
      {"DTOS(DT)+STR(AMOUNT,15,2)", ValueType::kCharacter, 23, 23},
      {"CODE+NAME", ValueType::kCharacter, 15, 15},
      {"NAME-CODE", ValueType::kCharacter, 15, 15},
      {"\"D\"", ValueType::kCharacter, 1, 1},
      {"AMOUNT", ValueType::kNumeric, 8, 8},
      {"VAL(CODE)", ValueType::kNumeric, 8, 8},
      {"DT", ValueType::kDate, 8, 8},
      {"FLAG", ValueType::kLogical, 1, 1},
      {".NOT.DELETED()", ValueType::kLogical, 1, 1},
      // The forms the reference engine writes into its index files.
      {"UPPER( NAME )", ValueType::kCharacter, 10, 10},
      {"DTOS( DT ) + STR( AMOUNT, 15, 2 )", ValueType::kCharacter, 23, 23},
      {"! DELETED()", ValueType::kLogical, 1, 1},
  };
  for (const LengthCase& c : cases) {
    auto expression = MustParse(c.text);
    if (!expression)
      continue;
    EXPECT_EQ(expression->ResultType(), c.type) << c.text;
    EXPECT_EQ(expression->ResultLength(), c.resultLength) << c.text;
    EXPECT_EQ(expression->KeyLength(), c.keyLength) << c.text;
    // The text comes back as it was given, with the blanks inside the parentheses, not in a
    // normalized form.
    EXPECT_EQ(expression->Text(), c.text);
  }
}

// Builds a key through EvaluateKey and also checks that the write stays within KeyLength(), for
// which the buffer has one extra byte.
std::string KeyOf(const std::string& text, const std::vector<uint8_t>& record) {
  auto expression = MustParse(text);
  if (!expression)
    return "";
  std::string key(static_cast<size_t>(expression->KeyLength()) + 1, '#');
  expression->EvaluateKey(record.data(), reinterpret_cast<uint8_t*>(key.data()));
  EXPECT_EQ(key.back(), '#') << text << ": wrote past the key length";
  // Drops the guard byte so that callers compare the key alone.
  key.pop_back();
  return key;
}

// The expected key for numbers and dates, built by the encoder directly. The length is passed
// explicitly because a key may contain zero bytes, at which a plain C string would end.
std::string DoubleKey(double value) {
  uint8_t key[kDoubleKeyLength];
  EncodeDoubleKey(value, key);
  return std::string(reinterpret_cast<const char*>(key), kDoubleKeyLength);
}

// Blanks are added at the end of the whole result, not after each part: TRIM(NAME)+CODE is 'Smith'
// and '  12 ', ten characters, followed by five blanks up to the static 15. In the SUBSTR case the
// arguments work out to 2 and 4, giving 'mith' padded to 10.
TEST(ExpressionKey, KeyBytesOfEachType) {
  const auto record = SampleRecord();
  EXPECT_EQ(KeyOf("UPPER(NAME)", record), "SMITH     ");
  EXPECT_EQ(KeyOf("TRIM(NAME)", record), "Smith     ");  // padded to the static length
  EXPECT_EQ(KeyOf("TRIM(NAME)+CODE", record), "Smith  12      ");
  // Arguments that are not constant: the key takes the operand's full length.
  EXPECT_EQ(KeyOf("SUBSTR(NAME,VAL(CODE)-10,VAL(CODE)-8)", record), "mith      ");
  EXPECT_EQ(KeyOf("DTOS(DT)+STR(AMOUNT,15,2)", record), "19990305        -123.45");
  EXPECT_EQ(KeyOf("\"D\"", record), "D");
  EXPECT_EQ(KeyOf("AMOUNT", record), DoubleKey(-123.45));
  // A date is keyed as its day number in the same encoding as a number, so dates and numbers share
  // one key form.
  EXPECT_EQ(KeyOf("DT", record), DoubleKey(CDate(1999, 3, 5).DayNumber()));
  EXPECT_EQ(KeyOf("FLAG", record), "T");
  EXPECT_EQ(KeyOf("FLAG .AND. .F.", record), "F");
}

TEST(ExpressionKey, EmptyKeyWritesNothing) {
  const auto record = SampleRecord();
  for (const char* text : {"''", "SUBSTR(NAME,20,5)", "LEFT(NAME,0)"}) {
    auto expression = MustParse(text);
    ASSERT_NE(expression, nullptr);
    EXPECT_EQ(expression->KeyLength(), 0) << text;
    expression->EvaluateKey(record.data(), nullptr);  // no bytes: no buffer needed
  }
}

// A blank number column is keyed as 0 too, so its key does not tell it from a stored 0.00.
TEST(ExpressionKey, BlankDateHasTheKeyOfZero) {
  auto blank = MakeRecord(' ', "A         ", "     ", "          ", "        ", 'F');
  EXPECT_EQ(KeyOf("DT", blank), DoubleKey(0.0));
  EXPECT_EQ(KeyOf("AMOUNT", blank), DoubleKey(0.0));
}

// Other types are not converted to a truth value: a filled NAME and the constant 1 both give
// false.
TEST(ExpressionFilter, OnlyLogicalExpressionsPass) {
  const auto live = SampleRecord();
  auto deleted = MakeRecord('*', "Smith     ", "  12 ", "   -123.45", "19990305", 'T');
  EXPECT_TRUE(MustParse(".NOT.DELETED()")->EvaluateFilter(live.data()));
  EXPECT_FALSE(MustParse(".NOT.DELETED()")->EvaluateFilter(deleted.data()));
  EXPECT_FALSE(MustParse("DELETED()")->EvaluateFilter(live.data()));
  EXPECT_TRUE(MustParse("DELETED()")->EvaluateFilter(deleted.data()));
  EXPECT_FALSE(MustParse("NAME")->EvaluateFilter(live.data()));
  EXPECT_FALSE(MustParse("1")->EvaluateFilter(live.data()));
}

// The text is a std::string because one case is built by joining strings; the position counts
// bytes from 0.
struct ErrorCase {
  std::string text;
  int position;
  const char* message;  // a part of the message
};

// The position names the part at fault: the text's end when something is missing, the argument for
// a wrong type, the function name for a wrong count, the operator for operands that do not fit,
// and the opening quote for an open string. Numbers have no exponent, so 1e5 reads as 1 and the
// name e5 at position 1. In 1.2.3 the number 1.2 ends before the second point, at 3. A 1 with 400
// zeros exceeds the range of a double.
TEST(ExpressionParse, MalformedExpressionsReportWhere) {
  const ErrorCase cases[] = {
      {"", 0, "Unexpected end of expression"},
      {"   ", 3, "Unexpected end of expression"},
      {"NAME +", 6, "Unexpected end of expression"},
      {"UPPER(NAME", 10, "Expected \",\" or \")\""},
      {"UPPER(NAME))", 11, "Unexpected \")\""},
      {"(NAME", 5, "Expected \")\""},
      {"NAME CODE", 5, "Unexpected name \"CODE\""},
      {"NAME,CODE", 4, "Unexpected \",\""},
      {"NOSUCH", 0, "Unknown field NOSUCH"},
      {"UPPER(NOSUCH)", 6, "Unknown field NOSUCH"},
      {"FOO(NAME)", 0, "Unknown function FOO"},
      {"NOTE", 0, "type M"},
      {"UPPER(AMOUNT)", 6, "UPPER: argument 1 must be Character, not Numeric"},
      {"DTOS(NAME)", 5, "argument 1 must be Date"},
      {"SUBSTR(NAME,'1')", 12, "argument 2 must be Numeric"},
      {"SUBSTR(NAME,1,'x')", 14, "argument 3 must be Numeric"},
      {"LEFT(NAME,.T.)", 10, "argument 2 must be Numeric"},
      {"VAL(AMOUNT)", 4, "argument 1 must be Character"},
      {"STR(NAME)", 4, "argument 1 must be Numeric"},
      {"STR(AMOUNT, VAL(CODE))", 12, "STR: argument 2 must be a constant"},
      {"STR(AMOUNT, 0)", 12, "between 1 and 255"},
      {"STR(AMOUNT, 256)", 12, "between 1 and 255"},
      {"STR(AMOUNT,10,-1)", 14, "between 0 and 255"},
      {"UPPER()", 0, "UPPER takes 1 argument"},
      {"SUBSTR(NAME)", 0, "SUBSTR takes 2 to 3 arguments"},
      {"STR(1,2,3,4)", 0, "STR takes 1 to 3 arguments"},
      {"DELETED(1)", 0, "DELETED takes 0 arguments"},
      {"UPPER(NAME,)", 11, "Unexpected \")\""},
      {"NAME + AMOUNT", 5, "does not apply to Character and Numeric"},
      {"DT * 2", 3, "does not apply to Date and Numeric"},
      {"1 - DT", 2, "does not apply to Numeric and Date"},
      {"NAME * 2", 5, "does not apply to Character and Numeric"},
      {"PADL(NAME, VAL(CODE))", 11, "PADL: argument 2 must be a constant"},
      {"SPACE(300)", 6, "between 0 and 255"},
      {"IIF(FLAG, NAME, 1)", 16, "argument 3 must be Character"},
      {"TRANSFORM(AMOUNT, '@Z 999')", 18, "is not supported for Numeric"},
      {"RECNO()", 0, "Unknown function RECNO"},
      {"FLAG + FLAG", 5, "does not apply to Logical and Logical"},
      {"FLAG < 1", 5, "does not apply to Logical and Numeric"},
      {"NAME .AND. FLAG", 5, "does not apply to Character and Logical"},
      {".NOT. NAME", 0, ".NOT. needs a Logical operand, not Character"},
      {"-NAME", 0, "Sign needs a Numeric operand"},
      {"'abc", 0, "Unterminated string constant"},
      {"NAME = [abc", 7, "Unterminated string constant"},
      {"NAME = \"abc'", 7, "Unterminated string constant"},
      {"NAME @ CODE", 5, "Unexpected character \"@\""},
      {"AMOUNT ^ 2", 7, "Unexpected character \"^\""},
      {".X.", 0, "Unknown operator"},
      {"FLAG .AN. FLAG", 5, "Unknown operator"},
      {"1.2.3", 3, "Unexpected number"},
      {"1e5", 1, "Unexpected name \"e5\""},
      {"1" + std::string(400, '0'), 0, "Number out of range"},
      {"()", 1, "Unexpected \")\""},
  };
  for (const ErrorCase& c : cases) {
    ParseError error;
    // No case expects -1, so a parse that fails without setting the position is noticed.
    error.position = -1;
    EXPECT_EQ(Expression::Parse(c.text, TestColumns(), &error), nullptr) << c.text;
    EXPECT_EQ(error.position, c.position) << c.text << ": " << error.message;
    EXPECT_NE(error.message.find(c.message), std::string::npos)
        << c.text << ": \"" << error.message << "\"";
  }
}

// Two limits are told apart by their messages: one on nesting in the text, through parentheses or
// repeated signs, and one on the size of the expression built from it, which a long flat chain can
// reach without nesting.
TEST(ExpressionParse, NestingBeyondTheLimitIsRefused) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {std::string(500, '(') + "1" + std::string(500, ')'), "nested too deeply"},
      {std::string(500, '-') + "1", "nested too deeply"},
      {std::string(500, '!') + ".T.", "nested too deeply"},
      {[] {
         // Five thousand additions without a single parenthesis, so the nesting limit does not
         // catch them.
         std::string text = "1";
         for (int i = 0; i < 5000; ++i)
           text += "+1";
         return text;
       }(),
       "too complex"},
      {[] {
         std::string text = "NAME";
         for (int i = 0; i < 5000; ++i)
           text += "+NAME";
         return text;
       }(),
       "too complex"},
      {[] {
         // Combines both forms: 90 nested calls, then 150 joins after them. Joins group from the
         // left, so the calls lie beneath all the joins and the depths add up to 240.
         std::string text;
         for (int i = 0; i < 90; ++i)
           text += "UPPER(";
         text += "NAME";
         for (int i = 0; i < 90; ++i)
           text += ")";
         for (int i = 0; i < 150; ++i)
           text += "+NAME";
         return text;
       }(),
       "too complex"},
  };
  for (const auto& c : cases) {
    ParseError error;
    EXPECT_EQ(Expression::Parse(c.text, TestColumns(), &error), nullptr);
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
  }
  // Just inside the limits, parsing and evaluation work.
  auto nested = MustParse(std::string(90, '(') + "AMOUNT" + std::string(90, ')'));
  ASSERT_NE(nested, nullptr);
  // Exact comparison works here because the column's text and the literal give the same double.
  EXPECT_EQ(nested->Evaluate(SampleRecord().data()).number, -123.45);
}

// The error argument may be null. The failures come from different stages: input that ends early,
// an open string, and an argument of the wrong type. The last line shows that success needs no
// report either.
TEST(ExpressionParse, WithoutErrorReport) {
  EXPECT_EQ(Expression::Parse("UPPER(", TestColumns(), nullptr), nullptr);
  EXPECT_EQ(Expression::Parse("'", TestColumns(), nullptr), nullptr);
  EXPECT_EQ(Expression::Parse("UPPER(1)", TestColumns(), nullptr), nullptr);
  EXPECT_NE(Expression::Parse("UPPER(NAME)", TestColumns(), nullptr), nullptr);
}

TEST(ExpressionParse, EmptyColumnListKnowsNoFields) {
  ParseError error;
  EXPECT_EQ(Expression::Parse("NAME", ColumnList(), &error), nullptr);
  EXPECT_EQ(error.message, "Unknown field NAME");
  // A constant reads no column, so it parses without any. The error object still holds the earlier
  // message, so success is judged by the returned pointer.
  auto constant = Expression::Parse("'D'", ColumnList(), &error);
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(constant->Evaluate(SampleRecord().data()).text, "D");
}

}  // namespace
}  // namespace xbase
