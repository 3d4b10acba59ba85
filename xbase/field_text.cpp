#include "xbase/field_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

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

// Puts a number's text into a field of `length` characters, right-justified
// with blanks; a text that does not fit fills the field with "*" and gives
// false.
bool RightJustify(const char* text, size_t size, int length, char* out) {
  if (size > static_cast<size_t>(length)) {
    FillOverflow(length, out);
    return false;
  }
  const size_t padding = static_cast<size_t>(length) - size;
  std::memset(out, ' ', padding);
  std::memcpy(out + padding, text, size);
  return true;
}

// How many powers of ten, from 10^0, `Number` holds exactly: those whose
// odd factor 5^k fits into its significand.
template <typename Number>
constexpr int ExactPowersOfTen() {
  constexpr int digits = std::numeric_limits<Number>::digits;
  const uint64_t limit = digits >= 64 ? UINT64_MAX : (uint64_t{1} << digits);
  uint64_t five = 1;
  int count = 1;
  while (five <= limit / 5 && five * 5 < limit) {
    five *= 5;
    ++count;
  }
  return count;
}

template <typename Number>
struct PowersOfTen {
  static constexpr int kCount = ExactPowersOfTen<Number>();
  std::array<Number, kCount> exact{};
  constexpr PowersOfTen() {
    Number p = 1;
    for (int k = 0; k < kCount; ++k, p *= 10)
      exact[static_cast<size_t>(k)] = p;
  }
};
constexpr PowersOfTen<long double> kLongPowers;
constexpr PowersOfTen<double> kDoublePowers;
constexpr uint64_t kIntegerPowers[] = {1,
                                       10,
                                       100,
                                       1000,
                                       10000,
                                       100000,
                                       1000000,
                                       10000000,
                                       100000000,
                                       1000000000,
                                       10000000000,
                                       100000000000,
                                       1000000000000,
                                       10000000000000,
                                       100000000000000,
                                       1000000000000000};
static_assert(std::size(kIntegerPowers) == kMaxFieldDecimals + 1);
// True when the magnitude of `value` needs more than `length` integer digits
// (tested before formatting so that huge values are never written out).
bool TooLargeForLength(long double value, int length) {
  if (length >= 4000)
    return false;  // beyond the range of long double anyway
  if (length < kLongPowers.kCount)
    return std::fabs(value) >= kLongPowers.exact[static_cast<size_t>(length)];
  return std::fabs(value) >= std::pow(10.0L, static_cast<long double>(length));
}

using field_text_detail::ScaleAndRound;

// The text of sign * scaled / 10^decimals with `decimals` digits after the
// point, as "%.*Lf" writes it (no sign for zero), into `text`; its size.
size_t WriteScaled(bool negative, uint64_t scaled, int decimals, char* text) {
  const uint64_t unit = kIntegerPowers[decimals];
  uint64_t whole = scaled / unit;
  uint64_t part = scaled % unit;
  char reversed[48];
  size_t size = 0;
  for (int i = 0; i < decimals; ++i) {
    reversed[size++] = static_cast<char>('0' + part % 10);
    part /= 10;
  }
  if (decimals > 0)
    reversed[size++] = '.';
  do {
    reversed[size++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (negative && scaled != 0)
    reversed[size++] = '-';
  for (size_t i = 0; i < size; ++i)
    text[i] = reversed[size - 1 - i];
  return size;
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
  uint64_t scaled = 0;
  if (ScaleAndRound(std::fabs(value), decimals, &scaled)) {
    char text[48];
    const size_t size = WriteScaled(std::signbit(value), scaled, decimals, text);
    return RightJustify(text, size, length, out);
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
  return RightJustify(text, size, length, out);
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

template <typename Number>
constexpr const PowersOfTen<Number>& Powers() {
  if constexpr (std::is_same_v<Number, double>)
    return kDoublePowers;
  else
    return kLongPowers;
}

// The common text, at most 19 digits with few enough decimals, read without
// from_chars: digits and power of ten are both exact in `Number`, so their
// quotient is the correctly rounded value, as from_chars gives it. False
// when the text needs the general reading.
// The blanks a right-justified number's text starts with, eight at a time.
int LeadingBlanks(const char* text, int length) {
  constexpr uint64_t kEightBlanks = 0x2020202020202020ull;
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, sizeof word);
    if (word != kEightBlanks)
      break;
  }
  while (i < length && text[i] == ' ')
    ++i;
  return i;
}

bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

template <typename Number>
bool ReadShortNumberText(const char* text, int length, Number* value) {
  int i = LeadingBlanks(text, length);
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  // The digits before the point and after it, in two runs; more than 19
  // digits may not fit 64 bits, and those texts take the general reading.
  uint64_t digits = 0;
  int count = 0;
  for (; i < length && IsDecimalDigit(text[i]); ++i, ++count)
    digits = digits * 10 + static_cast<unsigned>(text[i] - '0');
  int decimals = 0;
  if (i < length && text[i] == '.') {
    for (++i; i < length && IsDecimalDigit(text[i]); ++i, ++decimals)
      digits = digits * 10 + static_cast<unsigned>(text[i] - '0');
    count += decimals;
  }
  if (count > std::numeric_limits<uint64_t>::digits10)
    return false;
  const bool any = count > 0;
  constexpr int kSignificand = std::numeric_limits<Number>::digits;
  if (decimals >= Powers<Number>().kCount)
    return false;
  if constexpr (kSignificand < 64) {
    if (digits >> kSignificand != 0)
      return false;  // not exact in Number
  }
  if (!any) {
    *value = 0;
    return true;
  }
  const Number magnitude =
      static_cast<Number>(digits) / Powers<Number>().exact[static_cast<size_t>(decimals)];
  *value = negative ? -magnitude : magnitude;
  return true;
}

// Converts straight to the wanted type: a double read through long double
// could round twice and miss the key another engine computed for the text.
template <typename Number>
Number ReadNumberText(const char* text, int length) {
  Number quick = 0;
  if (ReadShortNumberText(text, length, &quick))
    return quick;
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

bool StoredFieldNumberOutOfLine(long double value, int length, int decimals, long double* stored) {
  if (length < 1)
    return false;
  decimals = std::clamp(decimals, 0, kMaxFieldDecimals);
  if (!std::isfinite(value) || TooLargeForLength(value, length))
    return false;
  uint64_t scaled = 0;
  if (ScaleAndRound(std::fabs(value), decimals, &scaled))
    return field_text_detail::StoredScaled(std::signbit(value), scaled, length, decimals, stored);
  std::string text(static_cast<size_t>(length), ' ');
  if (!NumberToFieldText(value, length, decimals, text.data()))
    return false;
  *stored = FieldTextToNumber(text.data(), length);
  return true;
}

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

namespace {

// The last date text this thread read, with its day number: the records of
// a table mostly repeat the dates of the records before them.
struct LastDateText {
  uint64_t text = 0;
  int32_t dayNumber = 0;
  bool known = false;
};
[[gnu::tls_model("initial-exec")]] thread_local LastDateText lastDateText;

}  // namespace

int32_t FieldTextToDayNumber(const char text[kDateTextLength]) {
  static_assert(kDateTextLength == sizeof(uint64_t));
  uint64_t word = 0;
  std::memcpy(&word, text, sizeof word);
  LastDateText& last = lastDateText;
  if (last.known && last.text == word)
    return last.dayNumber;
  // FromText8 reads the 8 characters and no more (a NUL among them is no
  // digit), so the column's text needs no terminated copy.
  const int32_t dayNumber = CDate::FromText8(text);
  last = {word, dayNumber, true};
  return dayNumber;
}

}  // namespace xbase
