// xBase key and filter expressions over the records of one data file.
//
// The expressions that index tags are built from: field names of the table
// (matched without regard to case), string constants ("..", '..' or [..]),
// numbers, the logical constants .T. and .F., parentheses, and
//
//   + -                       numbers: sum and difference; strings: joining.
//                             a - b joins a with its trailing blanks moved to
//                             the end of the result. A date plus or minus a
//                             number of days is a date; date - date, days.
//                             A blank date counts as day 0 (blank + 1 is day
//                             1); a result before day 1 is no date (its key
//                             is a blank date's).
//   * / %                     numbers: product, quotient (0 when dividing by
//                             0), remainder; they bind tighter than + and -.
//   = == # <> != < <= > >=    comparisons of two values of one type; the
//                             result is logical. Strings compare byte by byte
//                             (unsigned) as with SET EXACT OFF: the left
//                             string is first cut to the length of the right
//                             one, then the shorter of the two counts as
//                             padded with blanks. So "ABC" = "AB" is true,
//                             "AB" = "ABC" is false, "AB" = "AB  " is true.
//                             == compares exactly (same length, same bytes).
//   .NOT. (or !)  .AND.  .OR. logical operators, in rising order of binding:
//                             .OR. binds loosest, then .AND., .NOT.,
//                             comparisons, + and -, unary + and -.
//
// and the functions
//
//   UPPER(c)        c with its letters made upper case by the table's code
//                   page (letter_case.h): a-z always, the Russian letters of
//                   code page 866 or 1251 when the table is marked so
//   DTOS(d)         "CCYYMMDD"; of a date column, its 8 stored characters
//   STR(n[,l[,d]])  n right-justified in l characters (default 10) with d
//                   decimals (default 0, at most 15); "*" fill on overflow.
//                   l and d must be constant.
//   SUBSTR(c,s[,n]) n characters of c from position s (from 1); LEFT(c,n),
//   LEFT, RIGHT     RIGHT(c,n)
//   TRIM(c), RTRIM(c)  c without trailing blanks
//   VAL(c)          the number at the start of c (as a numeric column reads)
//   DELETED()       whether the record is marked deleted
//   LOWER(c)        c with its letters made lower case, as UPPER
//   LTRIM, ALLTRIM  c without leading (and trailing) blanks
//   PADL(c,n[,f]), PADR(c,n[,f])  c padded with f (a blank) to n characters
//                   on the left or right, or cut to its first n; n constant
//   SPACE(n)        n blanks; n constant
//   STRZERO(n[,l[,d]])  STR with leading zeros ("-05" for -5 in 3)
//   YEAR, MONTH, DAY(d)  the parts of a date as numbers (0 when empty)
//   DTOC(d)         "DD.MM.YY" ("  .  .  " when empty); CTOD(c) back (two-
//                   digit years are 19YY; an impossible date is empty)
//   CHR(n), ASC(c)  the character of a code, the code of the first character
//   IIF(l,a,b)      a when l, else b (a and b of one type)
//   TRANSFORM(x,p)  with a constant picture: "@!" is UPPER of a text, 9s and
//                   a point format a number in their length, a date as DTOC
//
// Columns of types C, N, F, D and L, and the binary numbers I (32-bit
// integer), B (double) and Y (currency) of Visual FoxPro tables. RECNO(),
// datetime (T) columns and other functions are not understood.
//
// Static lengths. A character expression has a fixed length known when it is
// parsed, which is its key length. Functions whose result can be shorter
// (TRIM; SUBSTR, LEFT and RIGHT with arguments that are not constant) take the
// largest possible length, and their keys are padded with blanks to it.
// Evaluate yields the true, unpadded value.
//
// An expression that cannot be parsed is reported with a message and the
// position in the text where parsing failed; no input makes the parser crash.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "xbase/column.h"
#include "xbase/expression_value.h"
#include "xbase/letter_case.h"

namespace xbase {

class ExpressionNode;
class KeyPlan;

// Why and where an expression failed to parse.
struct ParseError {
  std::string message;
  int position = 0;  // 0-based offset in the expression text
};

class Expression {
 public:
  // Parses `text` against the columns of a data file whose text is in
  // `page`. Returns null on a malformed expression and fills `error` when it
  // is given.
  static std::unique_ptr<Expression> Parse(std::string_view text, const ColumnList& columns,
                                           ParseError* error, CodePage page = CodePage::kUnmarked);

  ~Expression();
  Expression(const Expression&) = delete;
  Expression& operator=(const Expression&) = delete;

  ValueType ResultType() const;

  // Character result: its static length (see above). Other types: KeyLength().
  int ResultLength() const;

  // The value of the expression for a record buffer (deleted mark at offset 0,
  // columns at their offsets).
  Value Evaluate(const uint8_t* record) const;

  // Length of the key: character, the static length; numeric and date, 8;
  // logical, 1.
  int KeyLength() const;

  // Writes the KeyLength() key bytes for a record: character keys as they are,
  // padded with blanks; numeric and date keys as key_encoding.h encodes them;
  // logical keys as "T" or "F".
  void EvaluateKey(const uint8_t* record, uint8_t* key) const;

  // The result of a logical expression for a record; false for other types.
  bool EvaluateFilter(const uint8_t* record) const;

  // The text the expression was parsed from.
  const std::string& Text() const { return text_; }

  // Whether EvaluateKey writes the key by a plan of byte copies made when
  // the expression was parsed (expression_key_plan.h) instead of evaluating
  // the tree; the bytes are the same either way.
  bool HasKeyPlan() const { return plan_ != nullptr; }

 private:
  Expression(std::string text, std::unique_ptr<ExpressionNode> root);

  std::string text_;
  std::unique_ptr<ExpressionNode> root_;
  std::unique_ptr<KeyPlan> plan_;
};

}  // namespace xbase
