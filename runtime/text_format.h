// Fixed-width texts: fitting codes, counters and amounts into fields.
//
// Every other layer puts numbers and codes into fixed-width fields through
// these operations: progress counters, the currency code in 3 characters,
// subconto codes in 5 characters, money amounts in 18 characters. Widths
// count bytes (texts are code page 1251, one byte per character). Only the
// space character counts as a blank.
#ifndef ZEB_RUNTIME_TEXT_FORMAT_H_
#define ZEB_RUNTIME_TEXT_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Alignment codes of a fitted field; any other value behaves as TA_LEFT.
enum TextAlign : int {
  TA_LEFT = 0,
  TA_RIGHT = 2,
  TA_CENTER = 6,
};

// The text fitted into exactly `width` characters (none when width <= 0):
// the first `width` characters after the leading spaces, without trailing
// spaces, aligned in a field of spaces. Centring puts (width - L + 1) / 2
// spaces before a core of L characters. When the text runs on past the field
// (a non-space right after the cut), the field is the cut itself, even when
// its last character is a space. A null, empty or all-space text gives
// `width` spaces.
std::string FitText(const char* text, int width, int align);
std::string FitText(std::string_view text, int width, int align);

// FitText of the decimal text of the value ("-" for negatives, no grouping).
std::string IntToText(int16_t value, int width, int align);
std::string LongToText(int32_t value, int width, int align);

// FitText of the fixed-point text of the value ("%.*Lf": the C library's own
// rounding of the 80-bit value). The intermediate text is cut to 137
// characters, which matters only for fields wider than that.
std::string RealToText(long double value, int width, int decimals, int align);

// The money-amount form of a value: RealToText(value, 18, 2, TA_RIGHT).
std::string AmountToText(long double value);

// The text without leading and trailing spaces.
std::string TrimText(const std::string& text);

// The text cut or padded with spaces on the right to exactly `width`
// characters (none when width <= 0).
std::string PadRight(const std::string& text, int width);

// Inserts a comma between groups of three integer digits of the
// zero-terminated `text`, in place: 1234567.89 becomes 1,234,567.89. The
// integer part is everything before the first point, less a leading minus
// sign; texts with fewer than 4 integer characters stay unchanged. When the
// result needs more than `size` bytes with its terminator, it is cut to
// `size` characters and a zero is written at text[size]: the buffer must hold
// size + 1 bytes.
void GroupThousands(char* text, size_t size);

#endif  // ZEB_RUNTIME_TEXT_FORMAT_H_
