#include "xbase/field_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "runtime/date.h"

namespace xbase {

namespace {

// Room for the sign, point, rounding carry and 15 decimals beyond the digits
// that fit into the column.
constexpr int kFormatSlack = 40;
constexpr int kSmallBuffer = 512;

void FillOverflow(int length, char* out) {
  std::memset(out, '*', static_cast<size_t>(length));
}

// True when the magnitude of `value` needs more than `length` integer digits
// (tested before formatting so that huge values are never written out).
bool TooLargeForLength(long double value, int length) {
  if (length >= 4000)
    return false;  // beyond the range of long double anyway
  return std::fabs(value) >= std::pow(10.0L, static_cast<long double>(length));
}

// A text such as "-0.00": a minus sign before nothing but zeros.
bool IsNegativeZeroText(const char* text, size_t size) {
  if (size == 0 || text[0] != '-')
    return false;
  return std::all_of(text + 1, text + size, [](char c) { return c == '0' || c == '.'; });
}

}  // namespace

bool NumberToFieldText(long double value, int length, int decimals, char* out) {
  if (length < 1)
    return false;
  decimals = std::clamp(decimals, 0, kMaxFieldDecimals);
  if (!std::isfinite(value) || TooLargeForLength(value, length)) {
    FillOverflow(length, out);
    return false;
  }
  std::array<char, kSmallBuffer> small;
  std::unique_ptr<char[]> large;
  const int capacity = length + kFormatSlack;
  char* buffer = small.data();
  if (capacity > kSmallBuffer) {
    large = std::make_unique<char[]>(static_cast<size_t>(capacity));
    buffer = large.get();
  }
  const auto result =
      std::to_chars(buffer, buffer + capacity, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) {
    FillOverflow(length, out);
    return false;
  }
  const char* text = buffer;
  size_t size = static_cast<size_t>(result.ptr - buffer);
  if (IsNegativeZeroText(text, size)) {
    ++text;
    --size;
  }
  if (size > static_cast<size_t>(length)) {
    FillOverflow(length, out);
    return false;
  }
  const size_t padding = static_cast<size_t>(length) - size;
  std::memset(out, ' ', padding);
  std::memcpy(out + padding, text, size);
  return true;
}

namespace {

// The number at the start of a column's text, taken apart for from_chars,
// which wants at least one digit before an optional point and no "+".
struct NumberText {
  std::string digits = "0";
  bool negative = false;
  bool any = false;           // a digit was seen
  bool wholeNonZero = false;  // a digit other than 0 before the point
};

NumberText ScanNumberText(const char* text, int length) {
  NumberText number;
  int i = 0;
  while (i < length && text[i] == ' ')
    ++i;
  if (i < length && (text[i] == '-' || text[i] == '+')) {
    number.negative = text[i] == '-';
    ++i;
  }
  while (i < length && text[i] >= '0' && text[i] <= '9') {
    number.wholeNonZero = number.wholeNonZero || text[i] != '0';
    number.digits += text[i++];
    number.any = true;
  }
  if (i < length && text[i] == '.') {
    number.digits += '.';
    ++i;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
      number.digits += text[i++];
      number.any = true;
    }
  }
  return number;
}

// Converts straight to the wanted type: a double read through long double
// could round twice and miss the key another engine computed for the text.
template <typename Number>
Number ReadNumberText(const char* text, int length) {
  const NumberText number = ScanNumberText(text, length);
  if (!number.any)
    return 0;
  Number value = 0;
  const char* first = number.digits.data();
  const auto result =
      std::from_chars(first, first + number.digits.size(), value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range)
    value = number.wholeNonZero ? std::numeric_limits<Number>::infinity() : 0;
  return number.negative ? -value : value;
}

}  // namespace

long double FieldTextToNumber(const char* text, int length) {
  return ReadNumberText<long double>(text, length);
}

double FieldTextToDouble(const char* text, int length) {
  return ReadNumberText<double>(text, length);
}

void DayNumberToFieldText(int32_t dayNumber, char out[kDateTextLength]) {
  char text[kDateTextLength + 1];
  CDate::ToText8(text, dayNumber);
  std::memcpy(out, text, kDateTextLength);
}

int32_t FieldTextToDayNumber(const char text[kDateTextLength]) {
  char copy[kDateTextLength + 1];
  std::memcpy(copy, text, kDateTextLength);
  copy[kDateTextLength] = '\0';
  return CDate::FromText8(copy);
}

}  // namespace xbase
