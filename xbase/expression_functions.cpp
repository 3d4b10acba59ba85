#include "xbase/expression_functions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "xbase/field_text.h"

namespace xbase {

namespace {

// Longest STR result; the key of a FoxPro index holds at most 240 bytes.
constexpr int kMaxStrLength = 255;
constexpr int kDefaultStrLength = 10;

// A numeric argument as a count or position: its integer part, kept in a
// range where arithmetic on it cannot overflow.
long long ToCount(double value) {
  if (std::isnan(value))
    return 0;
  constexpr double kLimit = 1e9;
  return static_cast<long long>(std::clamp(value, -kLimit, kLimit));
}

std::optional<long long> ConstantCount(const ExpressionNode& node) {
  if (!node.IsConstant())
    return std::nullopt;
  return ToCount(node.Evaluate(nullptr).number);
}

int ClampLength(long long length, int maximum) {
  return static_cast<int>(std::clamp<long long>(length, 0, maximum));
}

// The first `count` characters of `text`, at most all of them.
std::string Prefix(std::string text, long long count) {
  if (count < 0)
    count = 0;
  if (static_cast<size_t>(count) < text.size())
    text.resize(static_cast<size_t>(count));
  return text;
}

class UpperNode : public ExpressionNode {
 public:
  explicit UpperNode(NodePtr operand)
      : ExpressionNode(ValueType::kCharacter, operand->Length(), HeightOver(*operand)),
        operand_(std::move(operand)) {}

  bool IsConstant() const override { return operand_->IsConstant(); }
  Value Evaluate(const uint8_t* record) const override {
    Value value = operand_->Evaluate(record);
    for (char& c : value.text) {
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    }
    return value;
  }

 private:
  NodePtr operand_;
};

class DtosNode : public ExpressionNode {
 public:
  explicit DtosNode(NodePtr operand)
      : ExpressionNode(ValueType::kCharacter, kDateTextLength, HeightOver(*operand)),
        operand_(std::move(operand)) {}

  bool IsConstant() const override { return operand_->IsConstant(); }
  Value Evaluate(const uint8_t* record) const override {
    const Column* column = operand_->DateColumn();
    if (column != nullptr && column->length == kDateTextLength) {
      return Value::Character(
          std::string(reinterpret_cast<const char*>(record + column->offset), kDateTextLength));
    }
    char text[kDateTextLength];
    DayNumberToFieldText(operand_->Evaluate(record).dayNumber, text);
    return Value::Character(std::string(text, kDateTextLength));
  }

 private:
  NodePtr operand_;
};

class StrNode : public ExpressionNode {
 public:
  StrNode(NodePtr operand, int length, int decimals)
      : ExpressionNode(ValueType::kCharacter, length, HeightOver(*operand)),
        operand_(std::move(operand)),
        decimals_(decimals) {}

  bool IsConstant() const override { return operand_->IsConstant(); }
  Value Evaluate(const uint8_t* record) const override {
    std::string text(static_cast<size_t>(Length()), ' ');
    NumberToFieldText(operand_->Evaluate(record).number, Length(), decimals_, text.data());
    return Value::Character(std::move(text));
  }

 private:
  NodePtr operand_;
  int decimals_;
};

// SUBSTR(c, start[, count]); LEFT and RIGHT are built on their own nodes.
class SubstrNode : public ExpressionNode {
 public:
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
    const long long start = std::max<long long>(1, ToCount(start_->Evaluate(record).number));
    if (static_cast<size_t>(start) > text.size())
      return Value::Character(std::string());
    text.erase(0, static_cast<size_t>(start - 1));
    if (count_)
      text = Prefix(std::move(text), ToCount(count_->Evaluate(record).number));
    return Value::Character(Prefix(std::move(text), Length()));
  }

 private:
  NodePtr operand_;
  NodePtr start_;
  NodePtr count_;
};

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

class TrimNode : public ExpressionNode {
 public:
  explicit TrimNode(NodePtr operand)
      : ExpressionNode(ValueType::kCharacter, operand->Length(), HeightOver(*operand)),
        operand_(std::move(operand)) {}

  bool IsConstant() const override { return operand_->IsConstant(); }
  Value Evaluate(const uint8_t* record) const override {
    Value value = operand_->Evaluate(record);
    const size_t end = value.text.find_last_not_of(' ');
    value.text.resize(end == std::string::npos ? 0 : end + 1);
    return value;
  }

 private:
  NodePtr operand_;
};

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

  bool IsConstant() const override { return false; }
  Value Evaluate(const uint8_t* record) const override { return Value::Logical(record[0] == '*'); }
};

// What a builder gets: the checked arguments and where to report.
struct Call {
  const char* name;
  int position;
  std::vector<Argument> arguments;
  ParseError* error;

  NodePtr Fail(const std::string& message, int at) const {
    if (error != nullptr) {
      error->message = message;
      error->position = at;
    }
    return nullptr;
  }

  bool Expect(size_t index, ValueType type) const {
    const Argument& argument = arguments[index];
    if (argument.node->Type() == type)
      return true;
    Fail(std::string(name) + ": argument " + std::to_string(index + 1) + " must be " +
             ValueTypeName(type) + ", not " + ValueTypeName(argument.node->Type()),
         argument.position);
    return false;
  }

  NodePtr Take(size_t index) { return std::move(arguments[index].node); }
  bool Has(size_t index) const { return index < arguments.size(); }
};

NodePtr BuildUpper(Call& call) {
  if (!call.Expect(0, ValueType::kCharacter))
    return nullptr;
  return std::make_unique<UpperNode>(call.Take(0));
}

NodePtr BuildDtos(Call& call) {
  if (!call.Expect(0, ValueType::kDate))
    return nullptr;
  return std::make_unique<DtosNode>(call.Take(0));
}

// STR's length and decimals: constant, so that the key length is known.
std::optional<int> ConstantStrArgument(Call& call, size_t index, int fallback, int minimum,
                                       int maximum) {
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
  const int operandLength = call.arguments[0].node->Length();
  long long length = operandLength;
  if (const auto start = ConstantCount(*call.arguments[1].node)) {
    length = operandLength - std::max<long long>(1, *start) + 1;
  }
  if (call.Has(2)) {
    if (const auto count = ConstantCount(*call.arguments[2].node)) {
      length = std::min(length, *count);
    }
  }
  NodePtr count = call.Has(2) ? call.Take(2) : nullptr;
  return std::make_unique<SubstrNode>(ClampLength(length, operandLength), call.Take(0),
                                      call.Take(1), std::move(count));
}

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

struct FunctionEntry {
  const char* name;
  size_t minArguments;
  size_t maxArguments;
  NodePtr (*build)(Call&);
};

constexpr FunctionEntry kFunctions[] = {
    {"UPPER", 1, 1, BuildUpper},     {"DTOS", 1, 1, BuildDtos},  {"STR", 1, 3, BuildStr},
    {"SUBSTR", 2, 3, BuildSubstr},   {"LEFT", 2, 2, BuildLeft},  {"RIGHT", 2, 2, BuildRight},
    {"TRIM", 1, 1, BuildTrim},       {"RTRIM", 1, 1, BuildTrim}, {"VAL", 1, 1, BuildVal},
    {"DELETED", 0, 0, BuildDeleted},
};

char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameNameIgnoringCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b))
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != b[i])
      return false;
  }
  return true;
}

std::string ArgumentCountText(const FunctionEntry& entry) {
  auto plural = [](size_t n) { return n == 1 ? " argument" : " arguments"; };
  if (entry.minArguments == entry.maxArguments) {
    return std::to_string(entry.minArguments) + plural(entry.minArguments);
  }
  return std::to_string(entry.minArguments) + " to " + std::to_string(entry.maxArguments) +
         " arguments";
}

}  // namespace

NodePtr MakeFunctionCall(const std::string& name, int position, std::vector<Argument> arguments,
                         ParseError* error) {
  for (const FunctionEntry& entry : kFunctions) {
    if (!SameNameIgnoringCase(name, entry.name))
      continue;
    Call call{entry.name, position, std::move(arguments), error};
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
