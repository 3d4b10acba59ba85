#include "xbase/column_text_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "runtime/date.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xbase {
namespace {

constexpr uint64_t kEightBlanks = 0x2020202020202020ull;

bool IsBlank(const char* text, size_t length) {
  if (length < 8) {
    for (size_t i = 0; i < length; ++i) {
      if (text[i] != ' ')
        return false;
    }
    return true;
  }
  // Words of eight, the last one overlapping the one before it.
  uint64_t word;
  for (size_t i = 0; i + 8 < length; i += 8) {
    std::memcpy(&word, text + i, sizeof word);
    if (word != kEightBlanks)
      return false;
  }
  std::memcpy(&word, text + length - 8, sizeof word);
  return word == kEightBlanks;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Which bytes of a column are blanks, digits, points and signs: bit i
// stands for the column's byte i.
struct ByteClasses {
  uint64_t blank = 0;
  uint64_t digit = 0;
  uint64_t point = 0;
  uint64_t sign = 0;

  ByteClasses ShiftedDown(size_t by) const {
    return {blank >> by, digit >> by, point >> by, sign >> by};
  }
};

// The number's form on the classes of its `length` (at most 64) bytes:
// nothing but those four classes; the bytes that are not blanks stand
// together, a sign only first among them, at most one point, one digit at
// least.
inline bool NumberFormHolds(const ByteClasses& classes, size_t length) {
  const uint64_t all = length >= 64 ? ~0ull : (1ull << length) - 1;
  const uint64_t blank = classes.blank & all;
  const uint64_t digit = classes.digit & all;
  const uint64_t point = classes.point & all;
  const uint64_t sign = classes.sign & all;
  if ((blank | digit | point | sign) != all)
    return false;
  const uint64_t text = all & ~blank;
  if (text == 0)
    return true;
  const int first = __builtin_ctzll(text);
  const int last = 63 - __builtin_clzll(text);
  const uint64_t between = (~0ull >> (63 - last)) & (~0ull << first);
  return (blank & between) == 0 && (sign & ~(1ull << first)) == 0 && (point & (point - 1)) == 0 &&
         digit != 0;
}

ByteClasses ClassesByByte(const char* text, size_t length) {
  ByteClasses classes;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    const uint64_t bit = 1ull << i;
    if (c == ' ')
      classes.blank |= bit;
    else if (IsDigit(c))
      classes.digit |= bit;
    else if (c == '.')
      classes.point |= bit;
    else if (c == '-' || c == '+')
      classes.sign |= bit;
  }
  return classes;
}

#if defined(__SSE2__)
// The classes of 16 bytes at `p`, all read at once.
inline ByteClasses ClassesOf16(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i fromZero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero);
  const __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')),
                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')));
  const auto mask = [](__m128i m) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m)));
  };
  return {mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))), mask(digit),
          mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))), mask(sign)};
}

// The classes of a column read as one window of 16 or 32 bytes of the
// record that holds it; false when the record is too short for the window.
inline bool ClassesByWindow(std::span<const char> record, size_t offset, size_t length,
                            ByteClasses* classes) {
  const size_t window = length <= 16 ? 16 : 32;
  if (length > 32 || record.size() < window)
    return false;
  const size_t start = std::min(offset, record.size() - window);
  const char* p = record.data() + start;
  ByteClasses found = ClassesOf16(p);
  if (window == 32) {
    const ByteClasses high = ClassesOf16(p + 16);
    found.blank |= high.blank << 16;
    found.digit |= high.digit << 16;
    found.point |= high.point << 16;
    found.sign |= high.sign << 16;
  }
  *classes = found.ShiftedDown(offset - start);
  return true;
}
#else
bool ClassesByWindow(std::span<const char>, size_t, size_t, ByteClasses*) {
  return false;
}
#endif

// The same form for columns longer than the masks: blank, or blanks, an
// optional sign, digits with at most one point, blanks.
bool IsLongNumberOrBlank(const char* text, size_t length) {
  size_t i = 0;
  while (i < length && text[i] == ' ')
    ++i;
  if (i == length)
    return true;
  if (text[i] == '-' || text[i] == '+')
    ++i;
  size_t digits = 0;
  bool point = false;
  for (; i < length && (IsDigit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      if (point)
        return false;
      point = true;
    } else {
      ++digits;
    }
  }
  while (i < length && text[i] == ' ')
    ++i;
  return i == length && digits > 0;
}

// Eight digits YYYYMMDD of a real day of the years 1 to 9999.
inline bool IsDayText(const char* text) {
  uint64_t word;
  std::memcpy(&word, text, sizeof word);
  // Every byte 30..39 hex: its high half 3, and its low half not above 9
  // (adding 6 keeps the high half 3; no byte carries into the next).
  constexpr uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0ull;
  constexpr uint64_t kThrees = 0x3030303030303030ull;
  if ((word & kHighHalves) != kThrees || ((word + 0x0606060606060606ull) & kHighHalves) != kThrees)
    return false;
  const auto digit = [text](int i) { return text[i] - '0'; };
  const int year = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
  const int month = digit(4) * 10 + digit(5);
  const int day = digit(6) * 10 + digit(7);
  static constexpr int kMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1)
    return false;
  if (day <= kMonthDays[month])
    return true;
  return month == 2 && day == 29 && CDate::IsLeapYear(year);
}

inline bool NumberOrBlank(std::span<const char> record, size_t offset, size_t length) {
  ByteClasses classes;
  if (ClassesByWindow(record, offset, length, &classes))
    return NumberFormHolds(classes, length);
  const char* text = record.data() + offset;
  if (length <= 64)
    return NumberFormHolds(ClassesByByte(text, length), length);
  return IsLongNumberOrBlank(text, length);
}

inline bool DateOrBlank(const char* text, size_t length) {
  if (length < 8)
    return IsBlank(text, length);
  uint64_t word;
  std::memcpy(&word, text, sizeof word);
  if (word == kEightBlanks)
    return IsBlank(text + 8, length - 8);
  return IsDayText(text);
}

}  // namespace

bool IsNumberOrBlankText(std::span<const char> record, size_t offset, size_t length) {
  return NumberOrBlank(record, offset, length);
}

bool IsDateOrBlankText(const char* text, size_t length) {
  return DateOrBlank(text, length);
}

bool AreNumbersOrBlank(std::span<const char> record, std::span<const ColumnBytes> columns) {
  // Every column is looked at, without a branch on the ones before: records
  // that hold good values are by far the most.
  bool all = true;
  for (const ColumnBytes& column : columns)
    all &= NumberOrBlank(record, column.offset, column.length);
  return all;
}

bool AreDatesOrBlank(std::span<const char> record, std::span<const ColumnBytes> columns) {
  bool all = true;
  for (const ColumnBytes& column : columns)
    all &= DateOrBlank(record.data() + column.offset, column.length);
  return all;
}

bool IsCharacterText(const char* text, size_t length) {
  const char* end = text + length;
  const char* nul = static_cast<const char*>(std::memchr(text, 0, length));
  for (const char* p = nul; p != nullptr && p < end; ++p) {
    if (*p != 0)
      return false;
  }
  return true;
}

}  // namespace xbase
