/*
 * Takes a dictionary line apart: the first character gives the kind, the text from the third on is
 * split into fields, and a field can then be read as a number. The fields are views into the
 * caller's text, which must outlive them unchanged.
 */
#include "engine/dictionary_line.h"

RecordLineKind KindOfLine(std::string_view line) {
  if (line.empty())
    return RecordLineKind::kOther;
  switch (line[0]) {
    case 'T':
    case 't':
      return RecordLineKind::kTable;
    case 'F':
    case 'f':
      return RecordLineKind::kField;
    case 'I':
    case 'i':
      return RecordLineKind::kIndex;
    default:
      return RecordLineKind::kOther;
  }
}

std::vector<std::string_view> RecordLineFields(std::string_view line) {
  // The size test keeps substr from throwing on an empty or one-character line; such lines give no
  // fields.
  return SplitLineFields(line.size() > 2 ? line.substr(2) : std::string_view());
}

std::vector<std::string_view> SplitLineFields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t position = 0;
  while (position < text.size()) {
    if (text[position] == '|') {
      ++position;
      continue;
    }
    size_t end = text.find('|', position);
    if (end == std::string_view::npos)
      end = text.size();
    fields.push_back(text.substr(position, end - position));
    // This stays on the separator, which the next round skips: "A||B|" gives A and B.
    position = end;
  }
  return fields;
}

namespace {

bool IsLeadingBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int32_t ReadLineInteger(std::string_view token) {
  size_t position = 0;
  while (position < token.size() && IsLeadingBlank(token[position]))
    ++position;
  bool negative = false;
  if (position < token.size() && (token[position] == '+' || token[position] == '-')) {
    negative = token[position] == '-';
    ++position;
  }
  uint32_t value = 0;
  while (position < token.size() && token[position] >= '0' && token[position] <= '9') {
    // Unsigned arithmetic makes the wrap well defined, where signed overflow would not be:
    // 4294967297 gives 1.
    value = value * 10u + static_cast<uint32_t>(token[position] - '0');
    ++position;
  }
  if (negative)
    value = 0u - value;
  return static_cast<int32_t>(value);
}
