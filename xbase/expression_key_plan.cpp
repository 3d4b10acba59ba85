#include "xbase/expression_key_plan.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "xbase/expression_node.h"

namespace xbase {

namespace {

// Most digits of an integer that a double holds exactly, and so that STR
// writes as the column holds them.
constexpr int kExactDigits = 15;

uint8_t Upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// Eight bytes with a-z made A-Z and every other byte kept: each byte below
// 0x80 is compared with 'a' and 'z' by adding to it, which can never carry
// into the next byte.
uint64_t UpperEight(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t low = word & ~kHigh;
  const uint64_t from_a = low + kOnes * (0x80 - 'a');
  const uint64_t past_z = low + kOnes * (0x80 - 'z' - 1);
  const uint64_t letters = from_a & ~past_z & ~word & kHigh;
  return word ^ (letters >> 2);  // 0x80 >> 2 is the case bit 0x20
}

// Upper case of Latin letters only, eight bytes at a time.
void CopyUpperLatin(uint8_t* key, const uint8_t* from, size_t length) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, from + i, 8);
    word = UpperEight(word);
    std::memcpy(key + i, &word, 8);
  }
  for (; i < length; ++i)
    key[i] = Upper(from[i]);
}

void CopyUpper(const LetterCase& letters, uint8_t* key, const uint8_t* from, size_t length) {
  if (letters.latin_only()) {
    CopyUpperLatin(key, from, length);
    return;
  }
  for (size_t i = 0; i < length; ++i)
    key[i] = letters.Upper(from[i]);
}

// The integer that a number column's text holds, when it is written the
// way STR writes it: right-justified, blanks before an optional "-", then
// 1 to 15 digits without a leading zero ("0" alone; no "-0"). A blank text
// is 0. Sets [first, first + size) to the sign and digits.
bool PlainInteger(const char* text, int length, int* first, int* size) {
  int i = 0;
  while (i < length && text[i] == ' ')
    ++i;
  if (i == length)
    return false;  // blank: the STR node writes "0"
  const int start = i;
  const bool negative = text[i] == '-';
  if (negative)
    ++i;
  const int digits = length - i;
  if (digits < 1 || digits > kExactDigits)
    return false;
  for (int d = i; d < length; ++d) {
    if (text[d] < '0' || text[d] > '9')
      return false;
  }
  if (text[i] == '0' && (digits > 1 || negative))
    return false;
  *first = start;
  *size = length - start;
  return true;
}

}  // namespace

std::unique_ptr<KeyPlan> KeyPlan::Make(const ExpressionNode& root) {
  if (root.Type() != ValueType::kCharacter)
    return nullptr;
  auto plan = std::make_unique<KeyPlan>();
  if (!root.AddKeySteps(plan.get()))
    return nullptr;
  int length = 0;
  for (const Step& step : plan->steps_)
    length += step.length;
  if (length != root.Length())
    return nullptr;
  plan->Join();
  return plan;
}

void KeyPlan::AddCopy(const Column& column) {
  AddCopy(column.offset, column.length);
}

void KeyPlan::AddCopy(uint32_t offset, int length) {
  Step step;
  step.kind = Kind::kCopy;
  step.offset = offset;
  step.length = length;
  steps_.push_back(std::move(step));
}

void KeyPlan::AddConstant(const std::string& text) {
  Step step;
  step.kind = Kind::kConstant;
  step.length = static_cast<int>(text.size());
  step.text = text;
  steps_.push_back(std::move(step));
}

void KeyPlan::AddStr(const Column* column, int length, const ExpressionNode& node) {
  Step step;
  step.kind = column != nullptr ? Kind::kStr : Kind::kNode;
  step.offset = column != nullptr ? column->offset : 0;
  step.columnLength = column != nullptr ? column->length : 0;
  step.length = length;
  step.node = &node;
  steps_.push_back(std::move(step));
}

void KeyPlan::UpperFrom(size_t first, const LetterCase& letters) {
  for (size_t n = first; n < steps_.size(); ++n) {
    Step& step = steps_[n];
    if (step.kind == Kind::kCopy || step.kind == Kind::kUpper) {
      // UPPER of UPPER: the outer one, of the same code page, changes nothing more.
      step.kind = Kind::kUpper;
      step.letters = &letters;
    } else if (step.kind == Kind::kConstant) {
      std::transform(step.text.begin(), step.text.end(), step.text.begin(), [&](char c) {
        return static_cast<char>(letters.Upper(static_cast<uint8_t>(c)));
      });
    }
  }
}

void KeyPlan::Join() {
  std::vector<Step> joined;
  for (Step& step : steps_) {
    if (step.length == 0)
      continue;
    if (!joined.empty()) {
      Step& last = joined.back();
      const bool copies = step.kind == last.kind &&
                          (step.kind == Kind::kCopy || step.kind == Kind::kUpper) &&
                          step.letters == last.letters &&
                          last.offset + static_cast<uint32_t>(last.length) == step.offset;
      if (copies) {
        last.length += step.length;
        continue;
      }
      if (step.kind == Kind::kConstant && last.kind == Kind::kConstant) {
        last.text += step.text;
        last.length += step.length;
        continue;
      }
    }
    joined.push_back(std::move(step));
  }
  steps_ = std::move(joined);
}

void KeyPlan::Write(const uint8_t* record, uint8_t* key) const {
  for (const Step& step : steps_) {
    const auto length = static_cast<size_t>(step.length);
    switch (step.kind) {
      case Kind::kCopy:
        std::memcpy(key, record + step.offset, length);
        break;
      case Kind::kUpper:
        CopyUpper(*step.letters, key, record + step.offset, length);
        break;
      case Kind::kConstant:
        std::memcpy(key, step.text.data(), length);
        break;
      case Kind::kStr:
        WriteStr(step, record, key);
        break;
      case Kind::kNode:
        WriteNode(*step.node, step.length, record, key);
        break;
    }
    key += length;
  }
}

void KeyPlan::WriteStr(const Step& step, const uint8_t* record, uint8_t* key) {
  const char* text = reinterpret_cast<const char*>(record + step.offset);
  int first = 0;
  int size = 0;
  if (!PlainInteger(text, step.columnLength, &first, &size)) {
    WriteNode(*step.node, step.length, record, key);
    return;
  }
  const auto length = static_cast<size_t>(step.length);
  if (size > step.length) {
    std::memset(key, '*', length);
    return;
  }
  const auto padding = length - static_cast<size_t>(size);
  std::memset(key, ' ', padding);
  std::memcpy(key + padding, text + first, static_cast<size_t>(size));
}

void KeyPlan::WriteNode(const ExpressionNode& node, int length, const uint8_t* record,
                        uint8_t* key) {
  const Value value = node.Evaluate(record);
  const size_t used = std::min(static_cast<size_t>(length), value.text.size());
  std::memcpy(key, value.text.data(), used);
  std::memset(key + used, ' ', static_cast<size_t>(length) - used);
}

}  // namespace xbase
