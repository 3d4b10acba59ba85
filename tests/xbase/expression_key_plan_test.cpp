// Keys written by a plan of byte copies are the keys the tree's evaluation
// gives: every expression of the table, planned or not, on sample records
// and on many records of random bytes.
#include "xbase/expression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace xbase {
namespace {

// NAME C(10), CODE C(2), NUM N(10,0), QTY N(6,0), SUM N(12,2), DAY D,
// F F(6,0), BIG N(18,0), FLAG L, COUNT I.
ColumnList TestColumns() {
  return {
      {"NAME", 'C', 10, 0, 1},  {"CODE", 'C', 2, 0, 11}, {"NUM", 'N', 10, 0, 13},
      {"QTY", 'N', 6, 0, 23},   {"SUM", 'N', 12, 2, 29}, {"DAY", 'D', 8, 0, 41},
      {"F", 'F', 6, 0, 49},     {"BIG", 'N', 18, 0, 55}, {"FLAG", 'L', 1, 0, 73},
      {"COUNT", 'I', 4, 0, 74},
  };
}

constexpr size_t kRecordLength = 78;

// The key as the tree's value makes it: the text, cut to or padded with
// blanks to the key length.
std::string TreeKey(const Expression& expression, const std::vector<uint8_t>& record) {
  std::string text = expression.Evaluate(record.data()).text;
  text.resize(static_cast<size_t>(expression.KeyLength()), ' ');
  return text;
}

std::string PlanKey(const Expression& expression, const std::vector<uint8_t>& record) {
  std::string key(static_cast<size_t>(expression.KeyLength()), '\x01');
  expression.EvaluateKey(record.data(), reinterpret_cast<uint8_t*>(key.data()));
  return key;
}

std::vector<uint8_t> Record(const std::string& name, const std::string& code,
                            const std::string& num, const std::string& qty, const std::string& sum,
                            const std::string& day, const std::string& f, const std::string& big) {
  std::string text = " " + name + code + num + qty + sum + day + f + big + "T";
  text.append("\x05\x00\x00\x00", 4);
  EXPECT_EQ(text.size(), kRecordLength) << text;
  return std::vector<uint8_t>(text.begin(), text.end());
}

struct Shape {
  const char* text;
  bool planned;
};

// Index key shapes: the planned ones, and others that keep the tree.
const Shape kShapes[] = {
    {"NAME", true},
    {"CODE+NAME", true},
    {"NAME+CODE", true},
    {"UPPER(NAME)", true},
    {"UPPER(NAME)+CODE", true},
    {"UPPER(CODE+NAME)", true},
    {"UPPER('ab'+NAME)+'x'", true},
    {"'X'+NAME+'-'+CODE", true},
    {"DTOS(DAY)", true},
    {"DTOS(DAY)+STR(NUM,10)+STR(QTY,6)", true},
    {"CODE+DTOS(DAY)+NAME", true},
    {"STR(NUM)", true},
    {"STR(NUM,5)", true},
    {"STR(NUM,12)", true},
    {"STR(NUM,10,2)", true},
    {"STR(SUM,12,2)", true},
    {"STR(SUM)", true},
    {"STR(F,6)", true},
    {"STR(BIG,18)", true},
    {"STR(BIG,16)", true},
    {"STR(COUNT,4)", true},
    {"STR(NUM+1,10)", true},
    {"UPPER(STR(QTY,6)+NAME)", true},
    {"TRIM(NAME)+CODE", false},
    {"NAME-CODE", false},
    {"SUBSTR(NAME,2,3)", false},
    {"LEFT(NAME,4)+CODE", false},
    {"DTOS(DAY+1)", false},
    {"LOWER(NAME)", false},
    {"IIF(FLAG,NAME,CODE+NAME)", false},
};

TEST(KeyPlan, TheKeysOfTheTreeOnSampleRecords) {
  const std::vector<std::vector<uint8_t>> records = {
      Record("Smith     ", "ab", "     12345", "     7", "     -123.45", "19990305", "    -3",
             "   123456789012345"),
      Record("          ", "  ", "          ", "      ", "            ", "        ", "      ",
             "                  "),
      Record("zz\x80\xa0\xe0 Ab\xff!", "Z9", "         0", "    -0", "        0.00", "20000229",
             "     0", "  1234567890123456"),
      Record(std::string("a\0b       ", 10), std::string("\0\0", 2), "0000000012", "   -12",
             "  9999999.99", "2000022 ", "  +5  ", "-99999999999999999"),
      Record("mixed Case", "q ", "-123456789", "999999", "12345678.901", "99999999", "999999",
             "             -1000"),
      Record("          ", "x1", "  12  34  ", "  1e5 ", "        1.5 ", "19991340", "   1.5",
             "  -123456789012345"),
      Record("12345     ", "00", "        -5", "-99999", "      .5    ", "1999O615", "-00001",
             "        -0        "),
  };
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.text);
    ParseError error;
    const auto expression = Expression::Parse(shape.text, TestColumns(), &error);
    ASSERT_NE(expression, nullptr) << error.message;
    EXPECT_EQ(expression->HasKeyPlan(), shape.planned);
    for (size_t r = 0; r < records.size(); ++r)
      EXPECT_EQ(PlanKey(*expression, records[r]), TreeKey(*expression, records[r])) << r;
  }
}

// Random records from the bytes that matter to the steps: digits, blanks,
// signs, points, letters of both cases, high bytes and NUL; number columns
// also as the right-justified integers that STR writes directly.
TEST(KeyPlan, TheKeysOfTheTreeOnRandomRecords) {
  // Letters at the edges of a-z and A-Z, and high bytes whose low seven
  // bits are such letters.
  const std::string alphabet = std::string("0123456789  --.+azAZmM`{@[\xe0\xe1\xfa\xc1") + '\0';
  std::mt19937_64 random(20261224);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::vector<std::unique_ptr<Expression>> expressions;
  for (const Shape& shape : kShapes)
    expressions.push_back(Expression::Parse(shape.text, TestColumns(), nullptr));
  for (int n = 0; n < 20000; ++n) {
    std::vector<uint8_t> record(kRecordLength);
    for (uint8_t& byte : record)
      byte = static_cast<uint8_t>(alphabet[pick(random)]);
    if (n % 2 == 0) {
      // An integer right-justified in NUM, QTY, F and BIG.
      for (const Column& column : TestColumns()) {
        if (column.decimals != 0 || (column.type != 'N' && column.type != 'F'))
          continue;
        const int digits = std::uniform_int_distribution<int>(0, column.length)(random);
        std::string text = std::to_string(random() % 1000000000000000000ull);
        text = text.substr(0, static_cast<size_t>(std::max(1, digits)));
        if (random() % 3 == 0)
          text = "-" + text;
        if (text.size() > column.length)
          text = text.substr(0, column.length);
        text.insert(0, column.length - text.size(), ' ');
        std::memcpy(record.data() + column.offset, text.data(), text.size());
      }
    }
    for (size_t e = 0; e < expressions.size(); ++e) {
      ASSERT_EQ(PlanKey(*expressions[e], record), TreeKey(*expressions[e], record))
          << kShapes[e].text << " on "
          << std::string(reinterpret_cast<const char*>(record.data()), record.size());
    }
  }
}

}  // namespace
}  // namespace xbase
