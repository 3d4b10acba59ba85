/*
 * Builds values by setting the type tag together with the one member that belongs to it, leaving
 * the others at their defaults, and names the types for messages.
 */
#include "xbase/expression_value.h"

#include <utility>

namespace xbase {

Value Value::Character(std::string text) {
  Value value;
  value.type = ValueType::kCharacter;
  value.text = std::move(text);
  return value;
}

Value Value::Numeric(double number) {
  Value value;
  value.type = ValueType::kNumeric;
  value.number = number;
  return value;
}

Value Value::Date(int32_t dayNumber) {
  Value value;
  value.type = ValueType::kDate;
  value.dayNumber = dayNumber;
  return value;
}

Value Value::Logical(bool logical) {
  Value value;
  value.type = ValueType::kLogical;
  value.logical = logical;
  return value;
}

const char* ValueTypeName(ValueType type) {
  switch (type) {
    case ValueType::kCharacter:
      return "Character";
    case ValueType::kNumeric:
      return "Numeric";
    case ValueType::kDate:
      return "Date";
    case ValueType::kLogical:
      return "Logical";
  }
  // Reached only by a value outside the enumeration, so a message still gets a printable string.
  return "?";
}

}  // namespace xbase
