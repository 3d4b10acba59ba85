// Fuzz target: parses any text as an expression over a fixed record layout
// and, when it parses, evaluates it, its key and its filter on a few records.
// Nothing may crash, read outside the record or the key, or overflow.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/column.h"
#include "xbase/expression.h"

namespace {

const xbase::ColumnList& Columns() {
  static const xbase::ColumnList columns = {
      {"NAME", 'C', 20, 0, 1},  {"CODE", 'C', 5, 0, 21},  {"AMOUNT", 'N', 15, 2, 26},
      {"QTY", 'N', 12, 3, 41},  {"DT", 'D', 8, 0, 53},    {"FLAG", 'L', 1, 0, 61},
      {"RATE", 'F', 10, 4, 62}, {"MEMO", 'M', 10, 0, 72},
  };
  return columns;
}

constexpr size_t kRecordLength = 82;

std::vector<std::string> Records() {
  return {
      std::string(" Alpha 12            00012") + "       -9965.02" + "      16.927" + "20001111" +
          "T" + "    0.5000" + "          ",
      std::string("*\xEF\xA1\xAB\xAE\xAA\xAE 988          ") + "     " + "***************" +
          "            " + "        " + "?" + "1.0e+05   " + "0000000001",
      std::string(kRecordLength, ' '),
      std::string(kRecordLength, '9'),
  };
}

void Exercise(const xbase::Expression& expression, const std::string& record) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
  const xbase::Value value = expression.Evaluate(bytes);
  if (value.type != expression.ResultType())
    __builtin_trap();
  if (value.type == xbase::ValueType::kCharacter &&
      value.text.size() > static_cast<size_t>(expression.ResultLength())) {
    __builtin_trap();
  }
  // The key goes into a buffer of exactly KeyLength bytes, so that writing
  // past it shows under AddressSanitizer.
  std::vector<uint8_t> key(static_cast<size_t>(expression.KeyLength()));
  expression.EvaluateKey(bytes, key.data());
  expression.EvaluateFilter(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  xbase::ParseError error;
  const auto expression = xbase::Expression::Parse(text, Columns(), &error);
  if (!expression) {
    if (error.position < 0 || static_cast<size_t>(error.position) > size)
      __builtin_trap();
    return 0;
  }
  static const std::vector<std::string> records = Records();
  for (const std::string& record : records) {
    if (record.size() != kRecordLength)
      __builtin_trap();
    Exercise(*expression, record);
  }
  return 0;
}
