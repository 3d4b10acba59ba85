// The parsed form of an xBase expression: a tree of typed nodes, each of which
// evaluates itself on a record buffer. Leaves are constants and column
// references; inner nodes are operators here and function calls in
// expression_functions.h. Operand types are checked by the parser before a
// node is made, so evaluation never meets a type it does not expect.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "xbase/column.h"
#include "xbase/expression_value.h"

namespace xbase {

class KeyPlan;

class ExpressionNode {
 public:
  virtual ~ExpressionNode() = default;

  ValueType Type() const { return type_; }
  // Largest length of a character result (its key length); 0 otherwise.
  int Length() const { return length_; }
  // Levels of nodes from this one down to its deepest leaf (a leaf is 1).
  int Height() const { return height_; }

  // True when the value does not depend on the record; such a node may be
  // evaluated with a null record.
  virtual bool IsConstant() const = 0;
  virtual Value Evaluate(const uint8_t* record) const = 0;
  // The truth of a logical node for a record: Evaluate(record).logical,
  // without making a value where the node can tell it directly (a filter
  // is asked for every record of a table).
  virtual bool Holds(const uint8_t* record) const { return Evaluate(record).logical; }

  // The date column this node reads, when it is nothing but a reference to
  // one (DTOS of a date column gives the column's stored characters).
  virtual const Column* DateColumn() const { return nullptr; }
  // The same for a number column that holds text (N, F).
  virtual const Column* TextNumberColumn() const { return nullptr; }

  // Adds the steps that write this node's value straight from the record
  // (expression_key_plan.h); false when the node has no such form.
  virtual bool AddKeySteps(KeyPlan*) const { return false; }

 protected:
  ExpressionNode(ValueType type, int length, int height)
      : type_(type), length_(length), height_(height) {}

 private:
  ValueType type_;
  int length_;
  int height_;
};

using NodePtr = std::unique_ptr<ExpressionNode>;

// Height of a node over the given children.
int HeightOver(const ExpressionNode& child);
int HeightOver(const ExpressionNode& left, const ExpressionNode& right);

// A constant; a character constant's length is its text's length.
NodePtr MakeConstant(Value value);

// Whether a column of this type can be read by an expression (C, N, F, D,
// L, and the binary numbers I, B and Y).
bool IsColumnTypeSupported(char type);
// A reference to a column of a supported type.
NodePtr MakeColumnReference(const Column& column);

enum class BinaryOperator {
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kModulo,
  kEqual,
  kExactEqual,
  kNotEqual,
  kLess,
  kLessEqual,
  kGreater,
  kGreaterEqual,
  kAnd,
  kOr,
};

// The type of `left op right`, or nothing when the operator does not apply
// to these operand types.
std::optional<ValueType> BinaryResultType(BinaryOperator op, ValueType left, ValueType right);
// `left op right`; the operand types must fit (BinaryResultType).
NodePtr MakeBinary(BinaryOperator op, NodePtr left, NodePtr right);

// -operand of a numeric operand.
NodePtr MakeNegate(NodePtr operand);
// .NOT. operand of a logical operand.
NodePtr MakeNot(NodePtr operand);

// Three-way comparison of two strings as xBase does with SET EXACT OFF: the
// left string is cut to the right one's length, the shorter counts as padded
// with blanks, bytes compare unsigned. Negative, 0 or positive.
int CompareTextInexact(const std::string& left, const std::string& right);

}  // namespace xbase
