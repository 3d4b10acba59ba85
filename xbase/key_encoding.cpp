/*
 * Turns doubles into 8-byte keys whose unsigned byte order is numeric order, and back; dates go
 * through EncodeDoubleKey as well.
 */
#include "xbase/key_encoding.h"

#include <bit>
#include <cstring>

#include "xbase/byte_order.h"

namespace xbase {

namespace {

constexpr uint64_t kSignBit = uint64_t{1} << 63;

}  // namespace

void EncodeDoubleKey(double value, uint8_t out[kDoubleKeyLength]) {
  if (value == 0.0)
    value = 0.0;  // -0.0 becomes +0.0
  uint64_t bits = std::bit_cast<uint64_t>(value);
  // 1.0 is 3FF0000000000000 and becomes BFF0000000000000; -1.0 is BFF0000000000000 and becomes
  // 400FFFFFFFFFFFFF, so it sorts lower.
  bits = (bits & kSignBit) ? ~bits : (bits ^ kSignBit);
  WriteBe64(out, bits);
}

double DecodeDoubleKey(const uint8_t in[kDoubleKeyLength]) {
  uint64_t bits = ReadBe64(in);
  bits = (bits & kSignBit) ? (bits ^ kSignBit) : ~bits;
  return std::bit_cast<double>(bits);
}

void EncodeDateKey(int32_t dayNumber, uint8_t out[kDoubleKeyLength]) {
  EncodeDoubleKey(dayNumber > 0 ? static_cast<double>(dayNumber) : 0.0, out);
}

}  // namespace xbase
