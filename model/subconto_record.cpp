#include "model/subconto_record.h"

#include <cstring>

namespace {

// The parts of the identifier: field, first character, width.
struct IdentifierPart {
  int field;
  int offset;
  int width;
};
constexpr IdentifierPart kParts[] = {{1, 0, 5}, {2, 5, 10}, {0, 15, 5}};

}  // namespace

void SubcontoRecord::FieldExchange(int direction) {
  for (const IdentifierPart& part : kParts) {
    char text[11];
    if (direction == kStore) {
      std::memcpy(text, m_identifier + part.offset, part.width);
      text[part.width] = '\0';
      FX_String(part.field, text, part.width, direction);
    } else {
      // The parts fill the identifier in the order kind, ancestors, own code,
      // each at its place and padded with blanks.
      std::memset(text, ' ', sizeof text);
      FX_String(part.field, text, part.width + 1, direction);
      SetFixedText(m_identifier + part.offset, part.width, text);
      if (part.offset + part.width < kSubcontoWidth) {
        m_identifier[part.offset + part.width] = ' ';
      }
    }
  }
  m_identifier[kSubcontoWidth] = '\0';
  ExchangeText(3, m_text, direction);
  FX_LongDouble(4, m_price, direction);
}
