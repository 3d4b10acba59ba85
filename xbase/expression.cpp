/*
 * Turns the text of a key or filter expression into an evaluable object and produces values, key
 * bytes and filter results from records. Parse builds the node tree, and the constructor derives
 * an optional key plan from it. EvaluateKey takes the plan when there is one, and otherwise
 * evaluates the tree and encodes the value by its type. Nothing changes after construction, so
 * evaluation needs no order of calls.
 */
#include "xbase/expression.h"

#include <cstring>
#include <utility>

#include "xbase/expression_key_plan.h"
#include "xbase/expression_node.h"
#include "xbase/expression_parser.h"
#include "xbase/key_encoding.h"

namespace xbase {

std::unique_ptr<Expression> Expression::Parse(std::string_view text, const ColumnList& columns,
                                              ParseError* error, CodePage page) {
  NodePtr root = ParseExpressionTree(text, columns, error, LetterCase::Of(page));
  if (!root)
    return nullptr;
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<Expression>(new Expression(std::string(text), std::move(root)));
}

// Members are initialised in the order they are declared, so root_ is set before the plan is made
// from it, and plan_ is destroyed before the tree.
Expression::Expression(std::string text, std::unique_ptr<ExpressionNode> root)
    : text_(std::move(text)), root_(std::move(root)), plan_(KeyPlan::Make(*root_)) {}

// Defined here because the header only forward-declares the node and plan types, and unique_ptr
// needs them complete to delete them.
Expression::~Expression() = default;

ValueType Expression::ResultType() const {
  return root_->Type();
}

int Expression::ResultLength() const {
  return ResultType() == ValueType::kCharacter ? root_->Length() : KeyLength();
}

Value Expression::Evaluate(const uint8_t* record) const {
  return root_->Evaluate(record);
}

int Expression::KeyLength() const {
  switch (ResultType()) {
    case ValueType::kCharacter:
      return root_->Length();
    case ValueType::kNumeric:
    case ValueType::kDate:
      return kDoubleKeyLength;
    case ValueType::kLogical:
      return 1;
  }
  return 0;
}

void Expression::EvaluateKey(const uint8_t* record, uint8_t* key) const {
  if (plan_ != nullptr) {
    plan_->Write(record, key);
    return;
  }
  const Value value = Evaluate(record);
  switch (value.type) {
    case ValueType::kCharacter: {
      const size_t length = static_cast<size_t>(root_->Length());
      const size_t used = std::min(length, value.text.size());
      if (length == 0)
        return;  // e.g. '' or SUBSTR past the end: no key bytes
      std::memcpy(key, value.text.data(), used);
      // A value shorter than the static length is filled up: "AB" from a TRIM of static length 5
      // gives "AB" and three blanks.
      std::memset(key + used, ' ', length - used);
      return;
    }
    case ValueType::kNumeric:
      EncodeDoubleKey(value.number, key);
      return;
    case ValueType::kDate:
      EncodeDateKey(value.dayNumber, key);
      return;
    case ValueType::kLogical:
      key[0] = value.logical ? 'T' : 'F';
      return;
  }
}

bool Expression::EvaluateFilter(const uint8_t* record) const {
  // The type is tested first, so Holds is asked of logical roots alone.
  return ResultType() == ValueType::kLogical && root_->Holds(record);
}

}  // namespace xbase
