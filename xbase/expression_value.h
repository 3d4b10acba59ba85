// The typed result of an xBase expression.
#pragma once

#include <cstdint>
#include <string>

namespace xbase {

// The four types an expression can yield. Every expression has one type,
// known when it is parsed.
enum class ValueType { kCharacter, kNumeric, kDate, kLogical };

// A value of one of the four types; only the member of its type is meaningful.
struct Value {
  ValueType type = ValueType::kCharacter;
  std::string text;       // kCharacter: the characters (bytes, no code page)
  double number = 0.0;    // kNumeric
  int32_t dayNumber = 0;  // kDate: Julian Day Number; 0 empty, -1 impossible
  bool logical = false;   // kLogical

  static Value Character(std::string text);
  static Value Numeric(double number);
  static Value Date(int32_t dayNumber);
  static Value Logical(bool logical);
};

// "Character", "Numeric", "Date" or "Logical", for messages.
const char* ValueTypeName(ValueType type);

}  // namespace xbase
