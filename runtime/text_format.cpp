/*
 * Turns numbers and texts into fields of fixed width. The number functions print into a local
 * buffer and pass the result to FitText, which strips, cuts and aligns it. A number wider than its
 * field therefore keeps its leading digits: 12345 in width 3 gives 123. GroupThousands stands
 * apart and edits the caller's buffer in place.
 */
#include "runtime/text_format.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Longest intermediate text of RealToText.
constexpr size_t kMaxRealText = 137;

// Expects a core no longer than the field, or the offset would go negative. A core of 5 in width
// 10 starts at 5 when right-aligned and at 3 when centred, the odd space going to the left.
int LeftOffset(int align, int width, int coreLength) {
  switch (align) {
    case TA_RIGHT:
      return width - coreLength;
    case TA_CENTER:
      return (width - coreLength + 1) / 2;
    default:
      return 0;
  }
}

}  // namespace

std::string FitText(std::string_view text, int width, int align) {
  if (width <= 0) {
    return std::string();
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return std::string(static_cast<size_t>(width), ' ');
  }
  std::string_view core = text.substr(first, static_cast<size_t>(width));
  const size_t next = first + static_cast<size_t>(width);
  // For example, "AB CD" in width 3 returns "AB " whatever the alignment, because C follows the
  // cut.
  if (next < text.size() && text[next] != ' ') {
    // The text runs on past the field: it fills the field exactly as cut.
    return std::string(core);
  }
  // The core begins with a non-space, so the search for its last one cannot fail.
  core = core.substr(0, core.find_last_not_of(' ') + 1);
  std::string field(static_cast<size_t>(width), ' ');
  const int coreLength = static_cast<int>(core.size());
  field.replace(static_cast<size_t>(LeftOffset(align, width, coreLength)), core.size(), core);
  return field;
}

std::string FitText(const char* text, int width, int align) {
  // A string_view must not be built from a null pointer, so null becomes an empty view and yields
  // a blank field.
  return FitText(text ? std::string_view(text) : std::string_view(), width, align);
}

std::string IntToText(int16_t value, int width, int align) {
  return LongToText(value, width, align);
}

std::string LongToText(int32_t value, int width, int align) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(value));
  return FitText(digits, width, align);
}

std::string RealToText(long double value, int width, int decimals, int align) {
  char text[kMaxRealText + 1];
  std::snprintf(text, sizeof text, "%.*Lf", decimals, value);
  return FitText(text, width, align);
}

std::string AmountToText(long double value) {
  return RealToText(value, 18, 2, TA_RIGHT);
}

std::string TrimText(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    return std::string();
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string PadRight(const std::string& text, int width) {
  if (width <= 0) {
    return std::string();
  }
  std::string field = text.substr(0, static_cast<size_t>(width));
  field.resize(static_cast<size_t>(width), ' ');
  return field;
}

void GroupThousands(char* text, size_t size) {
  const size_t length = std::strlen(text);
  const char* point = std::strchr(text, '.');
  const size_t integerEnd = point ? static_cast<size_t>(point - text) : length;
  const size_t sign = text[0] == '-' ? 1 : 0;
  const size_t digits = integerEnd - sign;
  if (integerEnd < sign || digits < 4) {
    return;
  }
  // Taking one off first avoids a leading comma: 6 digits need 1 separator, 7 need 2.
  const size_t separators = (digits - 1) / 3;
  const size_t groupedLength = length + separators;

  // Build the grouped text in place when it fits, else in a separate buffer.
  const bool fits = groupedLength + 1 <= size;
  std::vector<char> scratch;
  char* out = text;
  if (!fits) {
    scratch.assign(text, text + length + 1);
    scratch.resize(groupedLength + 1);
    out = scratch.data();
  }
  // The fractional part (from the point on, with the terminator) moves right.
  std::memmove(out + integerEnd + separators, out + integerEnd, length - integerEnd + 1);
  // Then the integer digits, right to left, with a comma after every third.
  size_t from = integerEnd;
  // Reading and writing both run from the right, so no digit is overwritten before it has moved.
  // For 1234567.89, from starts at 7 and to at 9; after two commas both stand at 1, and the
  // leading digit is already in place.
  size_t to = integerEnd + separators;
  size_t placed = 0;
  size_t inGroup = 0;
  while (placed < separators) {
    out[--to] = out[--from];
    if (++inGroup == 3) {
      out[--to] = ',';
      ++placed;
      inGroup = 0;
    }
  }
  if (!fits) {
    // The scratch text with its terminator is longer than size here, so the copy stays within it.
    std::memcpy(text, out, size);
    text[size] = '\0';
  }
}
