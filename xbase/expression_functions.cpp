/*
 * Builds the tree nodes for function calls in expressions and evaluates them. MakeFunctionCall
 * looks the name up in a table, checks the argument count and passes a Call to the entry's
 * builder, which checks types, fixes the result's static length and moves the argument nodes into
 * a new node. A failed check fills the ParseError, if one was given, and yields null. Later the
 * node evaluates its operands for a record and computes its Value from theirs; some nodes can also
 * describe their key bytes as steps of a KeyPlan. Static lengths are settled while parsing because
 * they determine the key size.
 */
#include "xbase/expression_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "xbase/expression_key_plan.h"
#include "xbase/field_text.h"

namespace xbase {

namespace {

// Longest STR result; the key of a FoxPro index holds at most 240 bytes.
constexpr int kMaxStrLength = 255;
constexpr int kDefaultStrLength = 10;

// A numeric argument as a count or position: its integer part, kept in a
// range where arithmetic on it cannot overflow.
long long ToCount(double value) {
  // std::clamp would hand a NaN back unchanged, and converting it to an integer is undefined.
  if (std::isnan(value))
    return 0;
  constexpr double kLimit = 1e9;
  // The cast drops the fraction toward zero: 2.9 becomes 2 and -2.9 becomes -2. After the clamp
  // the result also fits an int.
  return static_cast<long long>(std::clamp(value, -kLimit, kLimit));
}

// Yields the count of a constant node, or nothing when the node depends on the record. A constant
// is evaluated with a null record, so IsConstant must be tested first. The number is read without
// a look at the type; callers check that the argument is numeric beforehand.
std::optional<long long> ConstantCount(const ExpressionNode& node) {
  if (!node.IsConstant())
    return std::nullopt;
  return ToCount(node.Evaluate(nullptr).number);
}

// Lengths worked out from constant arguments can come out negative, for instance when SUBSTR
// starts past the end; they become 0 here.
int ClampLength(long long length, int maximum) {
  return static_cast<int>(std::clamp<long long>(length, 0, maximum));
}

// The first `count` characters of `text`, at most all of them.
std::string Prefix(std::string text, long long count) {
  // A negative count must go before the cast to size_t, which would turn it into a huge number.
  if (count < 0)
    count = 0;
  // Resizing only downwards matters: a larger count would otherwise append NUL characters.
  if (static_cast<size_t>(count) < text.size())
    text.resize(static_cast<size_t>(count));
  return text;
}

// UPPER and LOWER of a text by the letters of the table's code page; TRANSFORM
// with "@!" is UPPER padded to the operand's length.
class CaseNode : public ExpressionNode {
 public:
  enum class Direction { kUpper, kLower };

  // The base class is initialised before the members, so the operand's length and height are read
  // while the pointer still holds it. The other nodes with operands rely on the same order.
  CaseNode(NodePtr operand, Direction direction, const LetterCase& letters, bool padded)
      : ExpressionNode(ValueType::kCharacter, operand->Length(), HeightOver(*operand)),
        operand_(std::move(operand)),
        direction_(direction),
        letters_(letters),
        padded_(padded) {}

  bool IsConstant() const override { return operand_->IsConstant(); }
  Value Evaluate(const uint8_t* record) const override {
    Value value = operand_->Evaluate(record);
    for (char& c : value.text) {
      // Going through uint8_t keeps codes above 127 from becoming negative where char is signed.
      const auto byte = static_cast<uint8_t>(c);
      c = static_cast<char>(direction_ == Direction::kUpper ? letters_.Upper(byte)
                                                            : letters_.Lower(byte));
    }
    // The operand may give less than its static length. With a static length of 5,
    // TRANSFORM(TRIM(c), "@!") of "ab" yields "AB" and three blanks, where UPPER would yield "AB".
    if (padded_)
      value.text.resize(static_cast<size_t>(Length()), ' ');
    return value;
  }
  // Lets the operand add its own steps and then marks those from `first` onwards for upper-casing,
  // so steps added earlier by other parts of the expression keep their case. LOWER has no such
  // step and reports false.
  bool AddKeySteps(KeyPlan* plan) const override {
    if (direction_ != Direction::kUpper)
      return false;
    const size_t first = plan->size();
    if (!operand_->AddKeySteps(plan))
      return false;
    plan->UpperFrom(first, letters_);
    return true;
  }

 private:
  NodePtr operand_;
  Direction direction_;
  // Held by reference, so the letter table must outlive the node.
  const LetterCase& letters_;
  bool padded_;
};

// Gives a date as eight characters. For a date column of that width the stored characters are
// passed on unchanged, without a trip through a day number; other dates, such as a column plus a
// number of days, are computed and then formatted.
class DtosNode : public ExpressionNode {
 public:
  explicit DtosNode(NodePtr operand)
      : ExpressionNode(ValueType::kCharacter, kDateTextLength, HeightOver(*operand)),
        operand_(std::move(operand)) {}

  bool IsConstant() const override { return operand_->IsConstant(); }
  Value Evaluate(const uint8_t* record) const override {
    const Column* column = operand_->DateColumn();
    // The width is checked because exactly kDateTextLength bytes are read from the record.
    if (column != nullptr && column->length == kDateTextLength) {
      return Value::Character(
          std::string(reinterpret_cast<const char*>(record + column->offset), kDateTextLength));
    }
    char text[kDateTextLength];
    DayNumberToFieldText(operand_->Evaluate(record).dayNumber, text);
    return Value::Character(std::string(text, kDateTextLength));
  }
  // Uses the same condition as the direct path in Evaluate, so the copied bytes are the ones
  // Evaluate would return. A computed date cannot be copied from the record.
  bool AddKeySteps(KeyPlan* plan) const override {
    const Column* column = operand_->DateColumn();
    if (column == nullptr || column->length != kDateTextLength)
      return false;
    plan->AddCopy(column->offset, kDateTextLength);
    return true;
  }

 private:
  NodePtr operand_;
};

// Formats a number in a width and number of decimals fixed at parse time, so its text has the full
// static length for all values.
class StrNode : public ExpressionNode {
 public:
  StrNode(NodePtr operand, int length, int decimals)
      : ExpressionNode(ValueType::kCharacter, length, HeightOver(*operand)),
        operand_(std::move(operand)),
        decimals_(decimals) {}

  bool IsConstant() const override { return operand_->IsConstant(); }
  Value Evaluate(const uint8_t* record) const override {
    // The string gets its final size first because NumberToFieldText writes straight into its
    // buffer.
    std::string text(static_cast<size_t>(Length()), ' ');
    NumberToFieldText(operand_->Evaluate(record).number, Length(), decimals_, text.data());
    return Value::Character(std::move(text));
  }
  // Always Length() characters; of a number column with no decimals asked
  // for, written from the column's text where it can be.
  bool AddKeySteps(KeyPlan* plan) const override {
    // The node passes itself along as well as the column, which is null when decimals are asked
    // for or the operand offers no such column.
    plan->AddStr(decimals_ == 0 ? operand_->TextNumberColumn() : nullptr, Length(), *this);
    return true;
  }

 private:
  NodePtr operand_;
  int decimals_;
};

// SUBSTR(c, start[, count]); LEFT and RIGHT are built on their own nodes.
class SubstrNode : public ExpressionNode {
 public:
  // `count` is null when the call has two arguments, and then adds nothing to the height.
  SubstrNode(int length, NodePtr operand, NodePtr start, NodePtr count)
      : ExpressionNode(ValueType::kCharacter, length,
                       std::max(HeightOver(*operand, *start), count ? HeightOver(*count) : 0)),
        operand_(std::move(operand)),
        start_(std::move(start)),
        count_(std::move(count)) {}

  bool IsConstant() const override {
    return operand_->IsConstant() && start_->IsConstant() && (!count_ || count_->IsConstant());
  }

  Value Evaluate(const uint8_t* record) const override {
    std::string text = operand_->Evaluate(record).text;
    // A start below 1 counts as 1, so SUBSTR(c, 0, 3) gives the same as SUBSTR(c, 1, 3).
    const long long start = std::max<long long>(1, ToCount(start_->Evaluate(record).number));
    // Positions count from 1, so a start equal to the size still gives the last character: of
    // "ABC", start 3 gives "C" and start 4 an empty text. The test also keeps the erase below
    // within the text.
    if (static_cast<size_t>(start) > text.size())
      return Value::Character(std::string());
    text.erase(0, static_cast<size_t>(start - 1));
    if (count_)
      text = Prefix(std::move(text), ToCount(count_->Evaluate(record).number));
    // Holds the result to the static length that the key size is taken from.
    return Value::Character(Prefix(std::move(text), Length()));
  }

 private:
  NodePtr operand_;
  NodePtr start_;
  NodePtr count_;
};

// LEFT and RIGHT in one node. Both work on the operand's actual text, not its static length, so
// RIGHT(TRIM(c), 2) takes the last two characters before the trailing blanks.
class LeftRightNode : public ExpressionNode {
 public:
  LeftRightNode(bool fromRight, int length, NodePtr operand, NodePtr count)
      : ExpressionNode(ValueType::kCharacter, length, HeightOver(*operand, *count)),
        fromRight_(fromRight),
        operand_(std::move(operand)),
        count_(std::move(count)) {}

  bool IsConstant() const override { return operand_->IsConstant() && count_->IsConstant(); }

  Value Evaluate(const uint8_t* record) const override {
    std::string text = operand_->Evaluate(record).text;
    const long long count = std::max<long long>(0, ToCount(count_->Evaluate(record).number));
    // The size test keeps the subtraction from wrapping below zero. RIGHT of "ABCDE" with 2 erases
    // the first 3 characters and leaves "DE"; a count of 5 or more leaves the text whole.
    if (fromRight_ && static_cast<size_t>(count) < text.size()) {
      text.erase(0, text.size() - static_cast<size_t>(count));
    }
    return Value::Character(Prefix(std::move(text), std::min<long long>(count, Length())));
  }

 private:
  bool fromRight_;
  NodePtr operand_;
  NodePtr count_;
};

// Drops trailing blanks from the value but keeps the operand's static length, since how much is
// cut depends on the record. EvaluateKey puts the blanks back, so keys stay equally long.
class TrimNode : public ExpressionNode {
 public:
  explicit TrimNode(NodePtr operand)
      : ExpressionNode(ValueType::kCharacter, operand->Length(), HeightOver(*operand)),
        operand_(std::move(operand)) {}

  bool IsConstant() const override { return operand_->IsConstant(); }
  Value Evaluate(const uint8_t* record) const override {
    Value value = operand_->Evaluate(record);
    // A text that is empty or all blanks has no such character, and the npos result is turned into
    // size 0 instead of being incremented.
    const size_t end = value.text.find_last_not_of(' ');
    value.text.resize(end == std::string::npos ? 0 : end + 1);
    return value;
  }

 private:
  NodePtr operand_;
};

// Reads a number from the text by the rules for numeric columns. The static length is 0, as for
// the other results here that are not character; their key size follows from the type.
class ValNode : public ExpressionNode {
 public:
  explicit ValNode(NodePtr operand)
      : ExpressionNode(ValueType::kNumeric, 0, HeightOver(*operand)),
        operand_(std::move(operand)) {}

  bool IsConstant() const override { return operand_->IsConstant(); }
  Value Evaluate(const uint8_t* record) const override {
    const std::string text = operand_->Evaluate(record).text;
    return Value::Numeric(FieldTextToDouble(text.data(), static_cast<int>(text.size())));
  }

 private:
  NodePtr operand_;
};

class DeletedNode : public ExpressionNode {
 public:
  DeletedNode() : ExpressionNode(ValueType::kLogical, 0, 1) {}

  // The result depends on the record, so this must stay false: constant nodes are evaluated with a
  // null record while parsing.
  bool IsConstant() const override { return false; }
  Value Evaluate(const uint8_t* record) const override { return Value::Logical(Holds(record)); }
  // The deletion mark is the first byte of the record buffer, ahead of the columns.
  bool Holds(const uint8_t* record) const override { return record[0] == '*'; }
};

// A node computed by a small function of its operands' values, with a
// fixed type and length.
class FunctionNode : public ExpressionNode {
 public:
  using Compute = Value (*)(const std::vector<Value>& values, int length, const std::string& extra);
  // `extra` carries a setting fixed at parse time that is neither an operand nor the length: the
  // decimals of STRZERO or the picture of TRANSFORM.
  FunctionNode(ValueType type, int length, std::vector<NodePtr> operands, Compute compute,
               std::string extra = {})
      : ExpressionNode(type, length, HeightOf(operands)),
        operands_(std::move(operands)),
        compute_(compute),
        extra_(std::move(extra)) {}

  // Being constant passes upwards, so a call like LEN-free PADR("A", 3) can itself serve where a
  // constant is required.
  bool IsConstant() const override {
    return std::all_of(operands_.begin(), operands_.end(),
                       [](const NodePtr& n) { return n->IsConstant(); });
  }
  // Evaluates all operands in argument order before computing, so the compute functions can index
  // the values by argument position. IIF has its own node because it must skip one of its
  // operands.
  Value Evaluate(const uint8_t* record) const override {
    std::vector<Value> values;
    values.reserve(operands_.size());
    for (const NodePtr& n : operands_)
      values.push_back(n->Evaluate(record));
    return compute_(values, Length(), extra_);
  }

 private:
  // Static because it runs while the base class is still being initialised, before the object's
  // own members exist.
  static int HeightOf(const std::vector<NodePtr>& operands) {
    int height = 1;
    for (const NodePtr& n : operands)
      height = std::max(height, HeightOver(*n));
    return height;
  }

  std::vector<NodePtr> operands_;
  Compute compute_;
  std::string extra_;
};

// IIF(condition, a, b): only the branch taken is evaluated.
class IifNode : public ExpressionNode {
 public:
  // The node takes its type from the first branch; BuildIif has made sure the second has the same
  // one.
  IifNode(int length, NodePtr condition, NodePtr yes, NodePtr no)
      : ExpressionNode(yes->Type(), length,
                       std::max(HeightOver(*condition, *yes), HeightOver(*no))),
        condition_(std::move(condition)),
        yes_(std::move(yes)),
        no_(std::move(no)) {}

  bool IsConstant() const override {
    return condition_->IsConstant() && yes_->IsConstant() && no_->IsConstant();
  }
  Value Evaluate(const uint8_t* record) const override {
    // The chosen branch's value is returned unpadded, so it can be shorter than the node's static
    // length.
    return condition_->Holds(record) ? yes_->Evaluate(record) : no_->Evaluate(record);
  }

 private:
  NodePtr condition_;
  NodePtr yes_;
  NodePtr no_;
};

// Civil date of a day number (proleptic Gregorian calendar).
struct Civil {
  int year = 0;
  int month = 0;
  int day = 0;
};

Civil CivilOf(int32_t dayNumber) {
  // The empty date gives zeros for all three parts, which is what YEAR, MONTH and DAY then return.
  if (dayNumber <= 0)
    return {};
  char text[kDateTextLength];
  DayNumberToFieldText(dayNumber, text);
  // Reads a run of digits from the "CCYYMMDD" text: from "20240315", digits(0, 4) is 2024,
  // digits(4, 2) is 3 and digits(6, 2) is 15.
  auto digits = [&](int from, int count) {
    int n = 0;
    for (int i = from; i < from + count; ++i)
      n = n * 10 + (text[i] - '0');
    return n;
  };
  return {digits(0, 4), digits(4, 2), digits(6, 2)};
}

// Brings the text to exactly `length` characters, cutting it when it is longer; a negative length
// counts as 0.
std::string Padded(std::string text, int length) {
  text.resize(static_cast<size_t>(std::max(0, length)), ' ');
  return text;
}

Value ComputeLtrim(const std::vector<Value>& v, int, const std::string&) {
  const size_t start = v[0].text.find_first_not_of(' ');
  // An all-blank text needs its own answer, since substr throws when given npos as its start.
  return Value::Character(start == std::string::npos ? std::string() : v[0].text.substr(start));
}

Value ComputeAlltrim(const std::vector<Value>& v, int, const std::string&) {
  const size_t start = v[0].text.find_first_not_of(' ');
  if (start == std::string::npos)
    return Value::Character(std::string());
  // A character other than a blank was found above, so this search succeeds too. For "  ab " start
  // is 2 and end is 3, which gives 2 characters.
  const size_t end = v[0].text.find_last_not_of(' ');
  return Value::Character(v[0].text.substr(start, end - start + 1));
}

// Takes the first character of the optional third argument; a missing or empty fill text means a
// blank.
char PadCharacter(const std::vector<Value>& v) {
  return v.size() > 2 && !v[2].text.empty() ? v[2].text[0] : ' ';
}

Value ComputePadr(const std::vector<Value>& v, int length, const std::string&) {
  std::string text = v[0].text;
  // One resize does both jobs: it fills up a short text on the right and cuts a long one to its
  // first characters.
  text.resize(static_cast<size_t>(length), PadCharacter(v));
  return Value::Character(std::move(text));
}

Value ComputePadl(const std::vector<Value>& v, int length, const std::string&) {
  std::string text = v[0].text;
  // A text that is too long loses its end, not its beginning: "ABCDE" in 3 is "ABC". Returning
  // here also keeps the subtraction below from wrapping. A short "7" in 3 with fill "0" gets two
  // fill characters and becomes "007".
  if (text.size() >= static_cast<size_t>(length))
    return Value::Character(text.substr(0, static_cast<size_t>(length)));
  return Value::Character(std::string(static_cast<size_t>(length) - text.size(), PadCharacter(v)) +
                          text);
}

// The argument's value is not needed, because the builder has already turned the constant into the
// node's length.
Value ComputeSpace(const std::vector<Value>&, int length, const std::string&) {
  return Value::Character(std::string(static_cast<size_t>(length), ' '));
}

// STR with leading zeros; a minus sign goes in front of them.
Value ComputeStrzero(const std::vector<Value>& v, int length, const std::string& extra) {
  std::string text(static_cast<size_t>(length), ' ');
  NumberToFieldText(v[0].number, length, std::stoi(extra), text.data());
  // The sign is noted before the loop overwrites it with a zero. For -5 in 3 characters, " -5"
  // becomes "005" and then "-05".
  const bool negative = text.find('-') != std::string::npos;
  for (char& c : text) {
    if (c == ' ' || c == '-')
      c = '0';
  }
  // The first position held a blank or the minus sign itself, so no digit is lost. Overflow fill
  // of "*" is left as it is.
  if (negative && text.find('*') == std::string::npos)
    text[0] = '-';
  return Value::Character(std::move(text));
}

Value ComputeYear(const std::vector<Value>& v, int, const std::string&) {
  return Value::Numeric(CivilOf(v[0].dayNumber).year);
}
Value ComputeMonth(const std::vector<Value>& v, int, const std::string&) {
  return Value::Numeric(CivilOf(v[0].dayNumber).month);
}
Value ComputeDay(const std::vector<Value>& v, int, const std::string&) {
  return Value::Numeric(CivilOf(v[0].dayNumber).day);
}

Value ComputeChr(const std::vector<Value>& v, int, const std::string&) {
  // Only the low eight bits of the code count: 321 gives the same character as 65, and -1 the same
  // as 255.
  const long long code = ToCount(v[0].number);
  return Value::Character(
      std::string(1, static_cast<char>(static_cast<unsigned char>(code & 0xFF))));
}

Value ComputeAsc(const std::vector<Value>& v, int, const std::string&) {
  // The cast to unsigned char keeps codes above 127 positive. An empty text gives 0.
  return Value::Numeric(v[0].text.empty() ? 0 : static_cast<unsigned char>(v[0].text[0]));
}

// "DD.MM.YY", the text date format of the expressions; blank dots for an
// empty date.
std::string DateText(int32_t dayNumber) {
  if (dayNumber <= 0)
    return "  .  .  ";
  const Civil c = CivilOf(dayNumber);
  char text[32];
  // The century is dropped, so a day in 2024 ends in "24", and ComputeCtod would read that text
  // back as 1924.
  std::snprintf(text, sizeof text, "%02d.%02d.%02d", c.day % 100, c.month % 100, c.year % 100);
  return text;
}

Value ComputeDtoc(const std::vector<Value>& v, int, const std::string&) {
  return Value::Character(DateText(v[0].dayNumber));
}

// "DD.MM.YY" (years 19YY) or "DD.MM.YYYY"; anything else, or a day that
// does not exist (31.02), is the empty date.
Value ComputeCtod(const std::vector<Value>& v, int, const std::string&) {
  const std::string& t = v[0].text;
  // Leading blanks are skipped, then three runs of digits are read as day, month and year.
  size_t at = t.find_first_not_of(' ');
  int parts[3] = {0, 0, 0};
  size_t digits[3] = {0, 0, 0};
  for (int p = 0; p < 3; ++p) {
    // At most four digits are taken for a part, which also bounds the value; a fifth digit in the
    // day or month then fails the test for a point.
    while (at < t.size() && t[at] >= '0' && t[at] <= '9' && digits[p] < 4) {
      parts[p] = parts[p] * 10 + (t[at] - '0');
      ++digits[p];
      ++at;
    }
    // A part without digits makes the date empty, and so does a missing point after the day or the
    // month. Nothing is required after the year.
    if (digits[p] == 0 || (p < 2 && (at >= t.size() || t[at] != '.')))
      return Value::Date(0);
    ++at;
  }
  // The number of digits written decides, not the value: "99" is 1999, while "0099" is the year
  // 99.
  const int year = digits[2] <= 2 ? 1900 + parts[2] : parts[2];
  char text[32];
  // The remainders hold the fields to their widths, so the text has exactly the eight characters
  // of a stored date.
  std::snprintf(text, sizeof text, "%04d%02d%02d", year % 10000, parts[1] % 100, parts[0] % 100);
  const int32_t number = FieldTextToDayNumber(text);
  if (number <= 0)
    return Value::Date(0);
  char back[kDateTextLength];
  DayNumberToFieldText(number, back);
  // Impossible days are found by a round trip: the number is formatted again and must reproduce
  // the same eight characters. 31.02.1999 gives "19990231", which no real day formats to, so the
  // result is the empty date.
  return Value::Date(std::memcmp(back, text, kDateTextLength) == 0 ? number : 0);
}

// TRANSFORM with the pictures indexes use: a picture of 9s with an optional
// point for numbers, and dates as DTOC ("@!" of a text is a CaseNode).
Value ComputeTransform(const std::vector<Value>& v, int length, const std::string& picture) {
  const Value& x = v[0];
  switch (x.type) {
    case ValueType::kCharacter:
      return Value::Character(Padded(x.text, length));
    case ValueType::kNumeric: {
      const size_t point = picture.find('.');
      // Decimals are the characters after the point: the picture "999.99" has 6 characters with
      // the point at index 3, hence 6 - 3 - 1 = 2.
      const int decimals =
          point == std::string::npos ? 0 : static_cast<int>(picture.size() - point - 1);
      std::string text(static_cast<size_t>(length), ' ');
      NumberToFieldText(x.number, length, decimals, text.data());
      return Value::Character(std::move(text));
    }
    case ValueType::kDate:
      return Value::Character(DateText(x.dayNumber));
    case ValueType::kLogical:
      return Value::Character(Padded(x.logical ? "T" : "F", length));
  }
  return Value::Character(std::string());
}

// What a builder gets: the checked arguments and where to report.
struct Call {
  // The name as spelled in the function table, for use in messages.
  const char* name;
  int position;
  std::vector<Argument> arguments;
  ParseError* error;
  const LetterCase& letters;

  // Returns null so that a builder can report and leave in one statement. The caller of the parser
  // may have asked for no error details, hence the test.
  NodePtr Fail(const std::string& message, int at) const {
    if (error != nullptr) {
      error->message = message;
      error->position = at;
    }
    return nullptr;
  }

  // Checks the type of one argument and, on a mismatch, reports it at that argument's own
  // position, numbered from 1. The index must be valid and the node not yet taken.
  bool Expect(size_t index, ValueType type) const {
    const Argument& argument = arguments[index];
    if (argument.node->Type() == type)
      return true;
    Fail(std::string(name) + ": argument " + std::to_string(index + 1) + " must be " +
             ValueTypeName(type) + ", not " + ValueTypeName(argument.node->Type()),
         argument.position);
    return false;
  }

  // Moves the node out and leaves a null pointer behind, so types, lengths and constants must be
  // read before this.
  NodePtr Take(size_t index) { return std::move(arguments[index].node); }
  bool Has(size_t index) const { return index < arguments.size(); }
};

NodePtr BuildUpper(Call& call) {
  if (!call.Expect(0, ValueType::kCharacter))
    return nullptr;
  return std::make_unique<CaseNode>(call.Take(0), CaseNode::Direction::kUpper, call.letters, false);
}

NodePtr BuildDtos(Call& call) {
  if (!call.Expect(0, ValueType::kDate))
    return nullptr;
  return std::make_unique<DtosNode>(call.Take(0));
}

// STR's length and decimals: constant, so that the key length is known.
std::optional<int> ConstantStrArgument(Call& call, size_t index, int fallback, int minimum,
                                       int maximum) {
  // An omitted argument is not an error and yields the fallback. An empty result means that the
  // failure has already been reported, so callers just return null.
  if (!call.Has(index))
    return fallback;
  if (!call.Expect(index, ValueType::kNumeric))
    return std::nullopt;
  const Argument& argument = call.arguments[index];
  const std::optional<long long> value = ConstantCount(*argument.node);
  if (!value) {
    call.Fail("STR: argument " + std::to_string(index + 1) + " must be a constant",
              argument.position);
    return std::nullopt;
  }
  // The count has been cut to its integer part by now, so a length of 5.9 is accepted as 5.
  if (*value < minimum || *value > maximum) {
    call.Fail("STR: argument " + std::to_string(index + 1) + " must lie between " +
                  std::to_string(minimum) + " and " + std::to_string(maximum),
              argument.position);
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

NodePtr BuildStr(Call& call) {
  if (!call.Expect(0, ValueType::kNumeric))
    return nullptr;
  const std::optional<int> length =
      ConstantStrArgument(call, 1, kDefaultStrLength, 1, kMaxStrLength);
  if (!length)
    return nullptr;
  const std::optional<int> decimals = ConstantStrArgument(call, 2, 0, 0, kMaxStrLength);
  if (!decimals)
    return nullptr;
  return std::make_unique<StrNode>(call.Take(0), *length, *decimals);
}

NodePtr BuildSubstr(Call& call) {
  if (!call.Expect(0, ValueType::kCharacter) || !call.Expect(1, ValueType::kNumeric)) {
    return nullptr;
  }
  if (call.Has(2) && !call.Expect(2, ValueType::kNumeric))
    return nullptr;
  // Read now because the node is moved away below. It is the upper limit of the result and stands
  // when neither start nor count is constant.
  const int operandLength = call.arguments[0].node->Length();
  long long length = operandLength;
  // A constant start leaves the characters from there to the end: with length 10 and start 3, 10 -
  // 3 + 1 = 8. A constant count of 4 then narrows that to 4.
  if (const auto start = ConstantCount(*call.arguments[1].node)) {
    length = operandLength - std::max<long long>(1, *start) + 1;
  }
  if (call.Has(2)) {
    if (const auto count = ConstantCount(*call.arguments[2].node)) {
      length = std::min(length, *count);
    }
  }
  NodePtr count = call.Has(2) ? call.Take(2) : nullptr;
  // A start past the end, such as 20 in a length of 10, gives -9, which is clamped to 0. The node
  // still evaluates and returns empty texts.
  return std::make_unique<SubstrNode>(ClampLength(length, operandLength), call.Take(0),
                                      call.Take(1), std::move(count));
}

// The static length is the same for both sides: the smaller of the operand's length and a constant
// count, or the operand's length when the count depends on the record.
NodePtr BuildLeftOrRight(Call& call, bool fromRight) {
  if (!call.Expect(0, ValueType::kCharacter) || !call.Expect(1, ValueType::kNumeric)) {
    return nullptr;
  }
  const int operandLength = call.arguments[0].node->Length();
  long long length = operandLength;
  if (const auto count = ConstantCount(*call.arguments[1].node)) {
    length = std::min<long long>(length, *count);
  }
  return std::make_unique<LeftRightNode>(fromRight, ClampLength(length, operandLength),
                                         call.Take(0), call.Take(1));
}

NodePtr BuildLeft(Call& call) {
  return BuildLeftOrRight(call, false);
}
NodePtr BuildRight(Call& call) {
  return BuildLeftOrRight(call, true);
}

NodePtr BuildTrim(Call& call) {
  if (!call.Expect(0, ValueType::kCharacter))
    return nullptr;
  return std::make_unique<TrimNode>(call.Take(0));
}

NodePtr BuildVal(Call& call) {
  if (!call.Expect(0, ValueType::kCharacter))
    return nullptr;
  return std::make_unique<ValNode>(call.Take(0));
}

NodePtr BuildDeleted(Call&) {
  return std::make_unique<DeletedNode>();
}

// Moves the nodes out in argument order, which compute functions such as PadCharacter rely on when
// they index the values.
std::vector<NodePtr> TakeAll(Call& call) {
  std::vector<NodePtr> operands;
  for (size_t i = 0; i < call.arguments.size(); ++i)
    operands.push_back(call.Take(i));
  return operands;
}

// A constant whole-number argument in [minimum, maximum], for the lengths
// that fix a key's size.
std::optional<int> ConstantArgument(Call& call, size_t index, int minimum, int maximum) {
  // There is no test for a missing argument, so the index must lie below the function's minimum
  // argument count.
  if (!call.Expect(index, ValueType::kNumeric))
    return std::nullopt;
  const Argument& argument = call.arguments[index];
  const std::optional<long long> value = ConstantCount(*argument.node);
  if (!value || *value < minimum || *value > maximum) {
    call.Fail(std::string(call.name) + ": argument " + std::to_string(index + 1) +
                  " must be a constant between " + std::to_string(minimum) + " and " +
                  std::to_string(maximum),
              argument.position);
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

// For functions that can only shorten their text, so the operand's static length is a valid upper
// limit. It is kept in a local because TakeAll empties the arguments within the same call
// expression.
NodePtr Character1(Call& call, FunctionNode::Compute compute) {
  if (!call.Expect(0, ValueType::kCharacter))
    return nullptr;
  const int length = call.arguments[0].node->Length();
  return std::make_unique<FunctionNode>(ValueType::kCharacter, length, TakeAll(call), compute);
}

NodePtr BuildLower(Call& call) {
  if (!call.Expect(0, ValueType::kCharacter))
    return nullptr;
  return std::make_unique<CaseNode>(call.Take(0), CaseNode::Direction::kLower, call.letters, false);
}
NodePtr BuildLtrim(Call& call) {
  return Character1(call, ComputeLtrim);
}
NodePtr BuildAlltrim(Call& call) {
  return Character1(call, ComputeAlltrim);
}

// The length must be constant because it becomes the static length, but the fill text may depend
// on the record. All arguments stay operands, so the fill keeps index 2.
NodePtr BuildPad(Call& call, FunctionNode::Compute compute) {
  if (!call.Expect(0, ValueType::kCharacter))
    return nullptr;
  const std::optional<int> length = ConstantArgument(call, 1, 0, kMaxStrLength);
  if (!length)
    return nullptr;
  if (call.Has(2) && !call.Expect(2, ValueType::kCharacter))
    return nullptr;
  return std::make_unique<FunctionNode>(ValueType::kCharacter, *length, TakeAll(call), compute);
}
NodePtr BuildPadl(Call& call) {
  return BuildPad(call, ComputePadl);
}
NodePtr BuildPadr(Call& call) {
  return BuildPad(call, ComputePadr);
}

NodePtr BuildSpace(Call& call) {
  const std::optional<int> length = ConstantArgument(call, 0, 0, kMaxStrLength);
  if (!length)
    return nullptr;
  return std::make_unique<FunctionNode>(ValueType::kCharacter, *length, TakeAll(call),
                                        ComputeSpace);
}

NodePtr BuildStrzero(Call& call) {
  if (!call.Expect(0, ValueType::kNumeric))
    return nullptr;
  const std::optional<int> length =
      ConstantStrArgument(call, 1, kDefaultStrLength, 1, kMaxStrLength);
  if (!length)
    return nullptr;
  const std::optional<int> decimals = ConstantStrArgument(call, 2, 0, 0, kMaxStrLength);
  if (!decimals)
    return nullptr;
  // The number alone remains an operand. Length and decimals are constants by now and travel as
  // the node's length and, in text form, as `extra`.
  std::vector<NodePtr> operands;
  operands.push_back(call.Take(0));
  return std::make_unique<FunctionNode>(ValueType::kCharacter, *length, std::move(operands),
                                        ComputeStrzero, std::to_string(*decimals));
}

// A function of one argument of type `argument` whose value has type
// `result` and the fixed length `length`.
NodePtr OneArgument(Call& call, ValueType argument, ValueType result, int length,
                    FunctionNode::Compute compute) {
  if (!call.Expect(0, argument))
    return nullptr;
  return std::make_unique<FunctionNode>(result, length, TakeAll(call), compute);
}

NodePtr BuildYear(Call& call) {
  return OneArgument(call, ValueType::kDate, ValueType::kNumeric, 0, ComputeYear);
}
NodePtr BuildMonth(Call& call) {
  return OneArgument(call, ValueType::kDate, ValueType::kNumeric, 0, ComputeMonth);
}
NodePtr BuildDay(Call& call) {
  return OneArgument(call, ValueType::kDate, ValueType::kNumeric, 0, ComputeDay);
}
NodePtr BuildChr(Call& call) {
  return OneArgument(call, ValueType::kNumeric, ValueType::kCharacter, 1, ComputeChr);
}
NodePtr BuildAsc(Call& call) {
  return OneArgument(call, ValueType::kCharacter, ValueType::kNumeric, 0, ComputeAsc);
}
NodePtr BuildDtoc(Call& call) {
  // The 8 is the width of "DD.MM.YY", which DateText also keeps for the empty date.
  return OneArgument(call, ValueType::kDate, ValueType::kCharacter, 8, ComputeDtoc);
}
NodePtr BuildCtod(Call& call) {
  return OneArgument(call, ValueType::kCharacter, ValueType::kDate, 0, ComputeCtod);
}

NodePtr BuildIif(Call& call) {
  if (!call.Expect(0, ValueType::kLogical))
    return nullptr;
  // The second argument sets the type and the third must match it, since the node has a single
  // result type.
  const ValueType type = call.arguments[1].node->Type();
  if (!call.Expect(2, type))
    return nullptr;
  // The longer branch sets the static length so that either fits in the key. For IIF(l, "A",
  // "ABC") it is 3, and the key of "A" is filled up with two blanks.
  const int length = std::max(call.arguments[1].node->Length(), call.arguments[2].node->Length());
  NodePtr condition = call.Take(0);
  NodePtr yes = call.Take(1);
  NodePtr no = call.Take(2);
  return std::make_unique<IifNode>(type == ValueType::kCharacter ? length : 0, std::move(condition),
                                   std::move(yes), std::move(no));
}

// TRANSFORM(x, picture): the picture must be a constant that says how long
// the text is ("@!" keeps a text's length; 9s and a point give a number's).
NodePtr BuildTransform(Call& call) {
  if (!call.Expect(1, ValueType::kCharacter))
    return nullptr;
  const Argument& pictureArgument = call.arguments[1];
  // Must come before the evaluation below, which passes a null record.
  if (!pictureArgument.node->IsConstant())
    return call.Fail("TRANSFORM: the picture must be a constant", pictureArgument.position);
  const std::string picture = pictureArgument.node->Evaluate(nullptr).text;
  const ValueType type = call.arguments[0].node->Type();
  int length = 0;
  // Upper-casing goes to CaseNode, with padding on so that the text keeps the operand's full
  // static length.
  if (type == ValueType::kCharacter && picture == "@!") {
    return std::make_unique<CaseNode>(call.Take(0), CaseNode::Direction::kUpper, call.letters,
                                      true);
  } else if (type == ValueType::kNumeric && !picture.empty() &&
             picture.find_first_not_of("9.") == std::string::npos &&
             std::count(picture.begin(), picture.end(), '.') <= 1) {
    // A number's text is as long as its picture, point included: "999.99" gives 6 characters.
    length = static_cast<int>(picture.size());
  } else if (type == ValueType::kDate && (picture.empty() || picture == "@D")) {
    length = 8;
  } else {
    return call.Fail(
        "TRANSFORM: picture \"" + picture + "\" is not supported for " + ValueTypeName(type),
        pictureArgument.position);
  }
  // The picture was consumed here and is handed on as `extra`, so x is the node's single operand.
  std::vector<NodePtr> operands;
  operands.push_back(call.Take(0));
  return std::make_unique<FunctionNode>(ValueType::kCharacter, length, std::move(operands),
                                        ComputeTransform, picture);
}

struct FunctionEntry {
  // Written in capitals, because SameNameIgnoringCase converts the name from the expression and
  // not this one.
  const char* name;
  // Both limits are inclusive. Builders use arguments below the minimum without asking Has, so
  // lowering it for an entry means changing its builder too.
  size_t minArguments;
  size_t maxArguments;
  NodePtr (*build)(Call&);
};

// Searched from the top, with the first matching name taken. TRIM and RTRIM are two names for one
// builder.
constexpr FunctionEntry kFunctions[] = {
    {"UPPER", 1, 1, BuildUpper},     {"DTOS", 1, 1, BuildDtos},
    {"STR", 1, 3, BuildStr},         {"SUBSTR", 2, 3, BuildSubstr},
    {"LEFT", 2, 2, BuildLeft},       {"RIGHT", 2, 2, BuildRight},
    {"TRIM", 1, 1, BuildTrim},       {"RTRIM", 1, 1, BuildTrim},
    {"VAL", 1, 1, BuildVal},         {"DELETED", 0, 0, BuildDeleted},
    {"LOWER", 1, 1, BuildLower},     {"LTRIM", 1, 1, BuildLtrim},
    {"ALLTRIM", 1, 1, BuildAlltrim}, {"PADL", 2, 3, BuildPadl},
    {"PADR", 2, 3, BuildPadr},       {"SPACE", 1, 1, BuildSpace},
    {"STRZERO", 1, 3, BuildStrzero}, {"YEAR", 1, 1, BuildYear},
    {"MONTH", 1, 1, BuildMonth},     {"DAY", 1, 1, BuildDay},
    {"CHR", 1, 1, BuildChr},         {"ASC", 1, 1, BuildAsc},
    {"DTOC", 1, 1, BuildDtoc},       {"CTOD", 1, 1, BuildCtod},
    {"IIF", 3, 3, BuildIif},         {"TRANSFORM", 2, 2, BuildTransform},
};

// Covers a-z without consulting the locale; function names do not depend on the table's code page.
char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// `b` must already be in capitals, or a name containing its small letters would not match.
bool SameNameIgnoringCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b))
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != b[i])
      return false;
  }
  return true;
}

// Words the count for the message: "1 argument", "2 arguments" or, for a range, "2 to 3
// arguments".
std::string ArgumentCountText(const FunctionEntry& entry) {
  auto plural = [](size_t n) { return n == 1 ? " argument" : " arguments"; };
  if (entry.minArguments == entry.maxArguments) {
    return std::to_string(entry.minArguments) + plural(entry.minArguments);
  }
  return std::to_string(entry.minArguments) + " to " + std::to_string(entry.maxArguments) +
         " arguments";
}

}  // namespace

// Returns the node for a call, or null after filling `error` when it is given. It takes over the
// argument nodes, so they are gone after a failure too.
NodePtr MakeFunctionCall(const std::string& name, int position, std::vector<Argument> arguments,
                         ParseError* error, const LetterCase& letters) {
  for (const FunctionEntry& entry : kFunctions) {
    if (!SameNameIgnoringCase(name, entry.name))
      continue;
    // Moving the arguments inside the loop is sound because both paths from here return.
    Call call{entry.name, position, std::move(arguments), error, letters};
    // The count is checked before the builder runs, since builders index the arguments directly.
    if (call.arguments.size() < entry.minArguments || call.arguments.size() > entry.maxArguments) {
      return call.Fail(std::string(entry.name) + " takes " + ArgumentCountText(entry), position);
    }
    return entry.build(call);
  }
  if (error != nullptr) {
    error->message = "Unknown function " + name;
    error->position = position;
  }
  return nullptr;
}

}  // namespace xbase
