// Index key bytes of numeric and date values.
//
// A FoxPro compound index orders its keys byte by byte (unsigned). Numbers and
// dates are therefore stored as an 8-byte encoding of their double value that
// sorts in the same order as the values themselves: the IEEE 754 double in
// big-endian byte order, with the sign bit flipped for values >= 0 and every
// bit inverted for negative values. A date key is the encoding of its day
// number (Julian Day Number) as a double; the empty date (day number 0) is the
// key of 0.0 and so sorts before every real date.
#pragma once

#include <cstdint>

namespace xbase {

// Length in bytes of a numeric or date key.
inline constexpr int kDoubleKeyLength = 8;

// Writes the sortable 8-byte key of `value`. Negative zero is written as zero,
// so that the two compare equal as keys as they do as numbers.
void EncodeDoubleKey(double value, uint8_t out[kDoubleKeyLength]);

// The value whose key EncodeDoubleKey wrote into `in`.
double DecodeDoubleKey(const uint8_t in[kDoubleKeyLength]);

// Writes the key of a date with the given day number. A day number of 0 or
// less (empty or impossible date) gives the key of the empty date.
void EncodeDateKey(int32_t dayNumber, uint8_t out[kDoubleKeyLength]);

}  // namespace xbase
