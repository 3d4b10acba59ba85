/*
 * Builds the nodes of a parsed expression tree and computes their values from a record's bytes.
 * The node classes stay private here, and callers get them through the Make functions as NodePtr.
 * A node's result type, static length and height are fixed when it is built, so evaluation trusts
 * its operands' types and reports no errors. Evaluate yields a Value, Holds gives a condition's
 * truth directly, and AddKeySteps lets a node describe its text as steps of a KeyPlan.
 * BinaryResultType decides which operand types an operator accepts, and must be asked before
 * MakeBinary.
 */
#include "xbase/expression_node.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "xbase/expression_key_plan.h"
#include "xbase/field_text.h"

namespace xbase {

namespace {

class ConstantNode : public ExpressionNode {
 public:
  // The base class is initialized before value_, so the type and length are read before the value
  // is moved away.
  explicit ConstantNode(Value value)
      : ExpressionNode(value.type, LengthOf(value), 1), value_(std::move(value)) {}

  bool IsConstant() const override { return true; }
  Value Evaluate(const uint8_t*) const override { return value_; }
  bool Holds(const uint8_t*) const override { return value_.logical; }
  bool AddKeySteps(KeyPlan* plan) const override {
    if (Type() != ValueType::kCharacter)
      return false;
    plan->AddConstant(value_.text);
    return true;
  }

 private:
  // Only texts have a static length; the other types report 0, as in the other nodes.
  static int LengthOf(const Value& value) {
    return value.type == ValueType::kCharacter ? static_cast<int>(value.text.size()) : 0;
  }

  Value value_;
};

// Any letter not listed becomes character, so unsupported types must be turned away beforehand
// with IsColumnTypeSupported.
ValueType TypeOfColumn(char type) {
  switch (type) {
    case 'N':
    case 'F':
    case 'I':
    case 'B':
    case 'Y':
      return ValueType::kNumeric;
    case 'D':
      return ValueType::kDate;
    case 'L':
      return ValueType::kLogical;
    default:
      return ValueType::kCharacter;
  }
}

// Keeps its own copy of the column, so the pointers that DateColumn and TextNumberColumn return
// live as long as the node.
class ColumnNode : public ExpressionNode {
 public:
  explicit ColumnNode(const Column& column)
      : ExpressionNode(TypeOfColumn(column.type),
                       TypeOfColumn(column.type) == ValueType::kCharacter ? column.length : 0, 1),
        column_(column) {}

  bool IsConstant() const override { return false; }

  Value Evaluate(const uint8_t* record) const override {
    const char* text = reinterpret_cast<const char*>(record + column_.offset);
    switch (Type()) {
      case ValueType::kCharacter:
        // Trailing blanks are kept, so the text always has the column's full length. AddKeySteps
        // relies on this when it plans a plain copy of the bytes.
        return Value::Character(std::string(text, column_.length));
      case ValueType::kNumeric:
        return Value::Numeric(NumberOf(text));
      case ValueType::kDate:
        // A column too short for a date's text is not read, since that would run into the bytes
        // after it; it gives the impossible date -1.
        return Value::Date(column_.length >= kDateTextLength ? FieldTextToDayNumber(text) : -1);
      case ValueType::kLogical:
        return Value::Logical(column_.length > 0 && IsTrueMark(text[0]));
    }
    return Value();
  }

  const Column* DateColumn() const override {
    return Type() == ValueType::kDate ? &column_ : nullptr;
  }
  // The binary types I, B and Y are numeric too but give null here, because their bytes are no
  // digits that could be copied as text.
  const Column* TextNumberColumn() const override {
    return column_.type == 'N' || column_.type == 'F' ? &column_ : nullptr;
  }
  bool AddKeySteps(KeyPlan* plan) const override {
    if (Type() != ValueType::kCharacter)
      return false;
    plan->AddCopy(column_);
    return true;
  }

 private:
  static bool IsTrueMark(char c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y'; }

  // Numbers of N and F columns are text; I (32-bit integer), B (double) and
  // Y (currency: 64-bit integer of ten-thousandths) are little-endian binary.
  double NumberOf(const char* text) const {
    uint8_t bytes[8] = {};
    // A column longer than 8 bytes is cut, and a shorter one leaves the remaining bytes zero.
    std::memcpy(bytes, text, std::min<size_t>(column_.length, sizeof bytes));
    uint64_t bits = 0;
    // Starts at the last byte so that the first ends up lowest, whatever the machine's byte order:
    // 2C 01 00 00 gives 0x12C, 300.
    for (int b = 7; b >= 0; --b)
      bits = (bits << 8) | bytes[b];
    switch (column_.type) {
      case 'I':
        // The cast through int32_t restores the sign: FF FF FF FF becomes -1, not 4294967295. A
        // column of another width counts as 0.
        return column_.length == 4 ? static_cast<double>(static_cast<int32_t>(bits & 0xFFFFFFFFu))
                                   : 0.0;
      case 'B':
        return column_.length == 8 ? std::bit_cast<double>(bits) : 0.0;
      case 'Y':
        // A stored 12345 is 1.2345.
        return column_.length == 8 ? static_cast<double>(static_cast<int64_t>(bits)) / 10000.0
                                   : 0.0;
      default:
        return FieldTextToDouble(text, column_.length);
    }
  }

  Column column_;
};

std::string TrimTrailingBlanks(const std::string& text) {
  // A text of blanks only has no such position and becomes empty.
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Three-way comparison of two values of one type, strings as with SET EXACT OFF.
int CompareValues(const Value& left, const Value& right) {
  // Only the left type is looked at; BinaryResultType lets a comparison through only when both
  // sides have the same type.
  switch (left.type) {
    case ValueType::kCharacter:
      return CompareTextInexact(left.text, right.text);
    case ValueType::kNumeric:
      // A NaN is neither less nor greater, so it compares equal to every number.
      return left.number < right.number ? -1 : (left.number > right.number ? 1 : 0);
    case ValueType::kDate:
      return left.dayNumber < right.dayNumber ? -1 : (left.dayNumber > right.dayNumber ? 1 : 0);
    case ValueType::kLogical:
      return static_cast<int>(left.logical) - static_cast<int>(right.logical);
  }
  return 0;
}

bool IsExactlyEqual(const Value& left, const Value& right) {
  // Texts must match in length as well: "AB" = "A" holds, but "AB" == "A" does not. For other
  // types the two operators agree.
  if (left.type == ValueType::kCharacter)
    return left.text == right.text;
  return CompareValues(left, right) == 0;
}

class BinaryNode : public ExpressionNode {
 public:
  // The operands' lengths and heights are read for the base class before the pointers are moved.
  // The sum of lengths serves both + and -, as a - b moves blanks without dropping them.
  BinaryNode(BinaryOperator op, ValueType type, NodePtr left, NodePtr right)
      : ExpressionNode(type, type == ValueType::kCharacter ? left->Length() + right->Length() : 0,
                       HeightOver(*left, *right)),
        op_(op),
        left_(std::move(left)),
        right_(std::move(right)) {}

  bool IsConstant() const override { return left_->IsConstant() && right_->IsConstant(); }

  // Texts joined with +; a - b moves blanks and has no plan.
  bool AddKeySteps(KeyPlan* plan) const override {
    // The left operand goes first because steps are in key order. If the right one then fails, the
    // left's steps are already in the plan, so a plan is usable only after true; KeyPlan::Make
    // drops it otherwise.
    return op_ == BinaryOperator::kAdd && Type() == ValueType::kCharacter &&
           left_->AddKeySteps(plan) && right_->AddKeySteps(plan);
  }

  Value Evaluate(const uint8_t* record) const override {
    // Must come before both operands are evaluated, or the right one would no longer be skipped.
    if (op_ == BinaryOperator::kAnd || op_ == BinaryOperator::kOr)
      return EvaluateLogical(record);
    Value left = left_->Evaluate(record);
    Value right = right_->Evaluate(record);
    switch (op_) {
      case BinaryOperator::kAdd:
        // Dates are tested before numbers: in 5 + date the left side is numeric, and would
        // otherwise be added as a plain number.
        if (left.type == ValueType::kDate || right.type == ValueType::kDate)
          return ShiftDate(left.type == ValueType::kDate ? left : right,
                           left.type == ValueType::kDate ? right.number : left.number);
        if (left.type == ValueType::kNumeric)
          return Value::Numeric(left.number + right.number);
        left.text += right.text;
        return left;
      case BinaryOperator::kSubtract:
        // Two dates are tested first, since the next test looks at the left side only.
        if (left.type == ValueType::kDate && right.type == ValueType::kDate)
          return Value::Numeric(DaysBetween(left, right));
        if (left.type == ValueType::kDate)
          return ShiftDate(left, -right.number);
        if (left.type == ValueType::kNumeric)
          return Value::Numeric(left.number - right.number);
        return JoinMovingBlanks(left.text, right.text);
      case BinaryOperator::kMultiply:
        return Value::Numeric(left.number * right.number);
      case BinaryOperator::kDivide:
        // No error can stop a key's evaluation: x / 0 is 0.
        return Value::Numeric(right.number == 0 ? 0.0 : left.number / right.number);
      case BinaryOperator::kModulo:
        if (right.number == 0)
          return Value::Numeric(0.0);
        // The floor gives the result the sign of the divisor: -7 % 3 is -7 - 3 * -3 = 2, and 7 %
        // -3 is -2.
        return Value::Numeric(left.number - right.number * std::floor(left.number / right.number));
      case BinaryOperator::kEqual:
        return Value::Logical(CompareValues(left, right) == 0);
      case BinaryOperator::kExactEqual:
        return Value::Logical(IsExactlyEqual(left, right));
      case BinaryOperator::kNotEqual:
        return Value::Logical(CompareValues(left, right) != 0);
      case BinaryOperator::kLess:
        return Value::Logical(CompareValues(left, right) < 0);
      case BinaryOperator::kLessEqual:
        return Value::Logical(CompareValues(left, right) <= 0);
      case BinaryOperator::kGreater:
        return Value::Logical(CompareValues(left, right) > 0);
      case BinaryOperator::kGreaterEqual:
        return Value::Logical(CompareValues(left, right) >= 0);
      case BinaryOperator::kAnd:
      case BinaryOperator::kOr:
        break;
    }
    return Value();
  }

  bool Holds(const uint8_t* record) const override {
    if (op_ == BinaryOperator::kAnd || op_ == BinaryOperator::kOr)
      return HoldsLogical(record);
    return Evaluate(record).logical;
  }

 private:
  // .AND. and .OR. look at their right operand only when it decides.
  bool HoldsLogical(const uint8_t* record) const {
    // Asks the operands through Holds, so a chain of conditions passes plain bools down the tree
    // without building a Value at each level.
    const bool left = left_->Holds(record);
    if (op_ == BinaryOperator::kAnd && !left)
      return false;
    if (op_ == BinaryOperator::kOr && left)
      return true;
    return right_->Holds(record);
  }
  Value EvaluateLogical(const uint8_t* record) const {
    return Value::Logical(HoldsLogical(record));
  }

  // Date arithmetic counts in day numbers, a blank date being day 0, as the
  // FoxPro family computes it: a blank date plus n is day n, and a date minus
  // a blank date is its day number. An impossible date (-1) stays as it is;
  // a result before day 1 or past the days a date can hold is no date.
  static Value ShiftDate(const Value& date, double days) {
    // NaN has to be caught here: it would pass both range tests below and reach the integer cast,
    // which is undefined for it.
    if (date.dayNumber < 0 || std::isnan(days))
      return date;
    // Fractions of a day are dropped toward zero: 1.9 moves by 1 and -1.9 by -1.
    const double moved = static_cast<double>(date.dayNumber) + std::trunc(days);
    // Landing exactly on day 0 gives the blank date, not an impossible one: day 5 minus 5 is
    // blank.
    if (moved == 0)
      return Value::Date(0);
    // The range is checked on the double, before the cast, so huge or infinite shifts become -1
    // instead of overflowing.
    return Value::Date(moved < 1 || moved > 9999999 ? -1 : static_cast<int32_t>(moved));
  }
  static double DaysBetween(const Value& a, const Value& b) {
    // An impossible date has no distance to anything, so the difference is 0.
    if (a.dayNumber < 0 || b.dayNumber < 0)
      return 0.0;
    return static_cast<double>(a.dayNumber) - static_cast<double>(b.dayNumber);
  }

  // a - b: a without its trailing blanks, then b, then those blanks.
  static Value JoinMovingBlanks(const std::string& left, const std::string& right) {
    // "AB  " - "CD" gives "ABCD  ". Where b starts depends on the record's content, which fixed
    // key steps cannot express.
    std::string text = TrimTrailingBlanks(left);
    const size_t blanks = left.size() - text.size();
    text += right;
    text.append(blanks, ' ');
    return Value::Character(std::move(text));
  }

  BinaryOperator op_;
  NodePtr left_;
  NodePtr right_;
};

class NegateNode : public ExpressionNode {
 public:
  explicit NegateNode(NodePtr operand)
      : ExpressionNode(ValueType::kNumeric, 0, HeightOver(*operand)),
        operand_(std::move(operand)) {}

  bool IsConstant() const override { return operand_->IsConstant(); }
  Value Evaluate(const uint8_t* record) const override {
    return Value::Numeric(-operand_->Evaluate(record).number);
  }

 private:
  NodePtr operand_;
};

class NotNode : public ExpressionNode {
 public:
  explicit NotNode(NodePtr operand)
      : ExpressionNode(ValueType::kLogical, 0, HeightOver(*operand)),
        operand_(std::move(operand)) {}

  bool IsConstant() const override { return operand_->IsConstant(); }
  Value Evaluate(const uint8_t* record) const override { return Value::Logical(Holds(record)); }
  // Evaluate wraps this result, so both ways of asking agree.
  bool Holds(const uint8_t* record) const override { return !operand_->Holds(record); }

 private:
  NodePtr operand_;
};

// Defined by exclusion: a new operator that is not a comparison must be added here, or
// BinaryResultType would make it logical.
bool IsComparison(BinaryOperator op) {
  return op != BinaryOperator::kAdd && op != BinaryOperator::kSubtract &&
         op != BinaryOperator::kMultiply && op != BinaryOperator::kDivide &&
         op != BinaryOperator::kModulo && op != BinaryOperator::kAnd && op != BinaryOperator::kOr;
}

}  // namespace

// Leaves have height 1, so the negation of a column has height 2.
int HeightOver(const ExpressionNode& child) {
  return child.Height() + 1;
}

int HeightOver(const ExpressionNode& left, const ExpressionNode& right) {
  return std::max(left.Height(), right.Height()) + 1;
}

NodePtr MakeConstant(Value value) {
  return std::make_unique<ConstantNode>(std::move(value));
}

// Must accept no letter that TypeOfColumn does not know, except C, which it handles by its
// default.
bool IsColumnTypeSupported(char type) {
  return type == 'C' || type == 'N' || type == 'F' || type == 'D' || type == 'L' || type == 'I' ||
         type == 'B' || type == 'Y';
}

NodePtr MakeColumnReference(const Column& column) {
  return std::make_unique<ColumnNode>(column);
}

std::optional<ValueType> BinaryResultType(BinaryOperator op, ValueType left, ValueType right) {
  // Dates move by a number of days; two dates differ by one.
  const bool dateAndNumber =
      (left == ValueType::kDate && right == ValueType::kNumeric) ||
      (op == BinaryOperator::kAdd && left == ValueType::kNumeric && right == ValueType::kDate);
  // A number minus a date is not covered, and fails the test for equal types below.
  if ((op == BinaryOperator::kAdd || op == BinaryOperator::kSubtract) && dateAndNumber)
    return ValueType::kDate;
  if (op == BinaryOperator::kSubtract && left == ValueType::kDate && right == ValueType::kDate)
    return ValueType::kNumeric;
  // Only the date rules above mix types; from here on both operands have the same one.
  if (left != right)
    return std::nullopt;
  if (op == BinaryOperator::kMultiply || op == BinaryOperator::kDivide ||
      op == BinaryOperator::kModulo) {
    if (left == ValueType::kNumeric)
      return left;
    return std::nullopt;
  }
  if (op == BinaryOperator::kAnd || op == BinaryOperator::kOr) {
    if (left == ValueType::kLogical)
      return ValueType::kLogical;
    return std::nullopt;
  }
  // Any type can be compared with itself, logical values included, where .F. is below .T.
  if (IsComparison(op))
    return ValueType::kLogical;
  // Only + and - are left here. Two logical values, or the sum of two dates, have no result.
  if (left == ValueType::kNumeric || left == ValueType::kCharacter)
    return left;
  return std::nullopt;
}

NodePtr MakeBinary(BinaryOperator op, NodePtr left, NodePtr right) {
  // The types must already have been accepted by BinaryResultType; value() throws on an empty
  // result. The type is taken before the operands are moved.
  const ValueType type = BinaryResultType(op, left->Type(), right->Type()).value();
  return std::make_unique<BinaryNode>(op, type, std::move(left), std::move(right));
}

NodePtr MakeNegate(NodePtr operand) {
  return std::make_unique<NegateNode>(std::move(operand));
}

NodePtr MakeNot(NodePtr operand) {
  return std::make_unique<NotNode>(std::move(operand));
}

int CompareTextInexact(const std::string& left, const std::string& right) {
  // Only the right text's length counts, so the order of operands matters: "ABC" against "AB" is
  // 0, while "AB" against "ABC" compares a blank with "C" and gives -1. An empty right text equals
  // everything.
  const size_t leftUsed = std::min(left.size(), right.size());
  for (size_t i = 0; i < right.size(); ++i) {
    // Bytes are compared unsigned, so those from 0x80 up sort after ASCII even where char is
    // signed.
    const auto a = static_cast<unsigned char>(i < leftUsed ? left[i] : ' ');
    const auto b = static_cast<unsigned char>(right[i]);
    if (a != b)
      return a < b ? -1 : 1;
  }
  return 0;
}

}  // namespace xbase
