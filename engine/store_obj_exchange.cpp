// CStoreObj: the typed field exchange between the record buffer and the
// members of a record class.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/field.h"
#include "engine/store_obj.h"
#include "engine/table.h"
#include "runtime/code_page.h"
#include "xbase/column.h"
#include "xbase/field_text.h"

namespace {

// Reads a decimal integer as a numeric column holds it: leading blanks, an
// optional sign, digits; reading stops at the first other character.
long long ReadInteger(const char* text, int length) {
  int i = 0;
  while (i < length && text[i] == ' ')
    ++i;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned long long value = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  return negative ? -static_cast<long long>(value) : static_cast<long long>(value);
}

// Whether `table` leaves the bytes below 0x80 as they are (both code pages
// of the base share ASCII), so that runs of such bytes need no lookup.
bool KeepsAscii(const unsigned char* table) {
  for (int c = 0; c < 0x80; ++c) {
    if (table[c] != c)
      return false;
  }
  return true;
}

// Copies `count` bytes translated through `table`; eight ASCII bytes at a
// time when the table keeps them.
void TranslateInto(char* out, const char* in, int count, const unsigned char* table,
                   bool keepsAscii) {
  int i = 0;
  if (keepsAscii) {
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    bool ascii = true;
    for (; i + 8 <= count; i += 8) {
      uint64_t word = 0;
      std::memcpy(&word, in + i, sizeof word);
      if ((word & kHighBits) != 0) {
        ascii = false;
        break;
      }
      std::memcpy(out + i, &word, sizeof word);
    }
    // The last bytes of a text of eight or more as one more word, which
    // overlaps the bytes already copied with the same values.
    if (ascii && i < count && count >= 8) {
      uint64_t word = 0;
      std::memcpy(&word, in + count - 8, sizeof word);
      if ((word & kHighBits) == 0) {
        std::memcpy(out + count - 8, &word, sizeof word);
        i = count;
      }
    }
  }
  for (; i < count; ++i)
    out[i] = static_cast<char>(table[static_cast<unsigned char>(in[i])]);
}

}  // namespace

// Inlined into every FX_ function: it runs once per field of every exchange.
[[gnu::always_inline]] inline CStoreObj::Column CStoreObj::ColumnOf(int field) {
  Column column;
  CTableOpenState* state = State();
  if (state == nullptr || field < 0 || static_cast<size_t>(field) >= state->fieldPlaces.size())
    return column;
  const CFieldPlace& place = state->fieldPlaces[static_cast<size_t>(field)];
  if (place.offset < 0 || state->record.empty())
    return column;
  char* buffer = m_pExchangeBuffer;
  if (buffer == nullptr)
    buffer = m_lUncheckedRecNo == 0 ? state->record.data() : BufferForFieldRead();
  column.text = buffer + place.offset;
  column.length = place.length;
  column.decimals = place.decimals;
  column.fieldDecimals = place.fieldDecimals;
  return column;
}

int CStoreObj::FieldNumber(const CField* field) const {
  if (m_pTable == nullptr || field == nullptr)
    return -1;
  for (size_t n = 0; n < m_pTable->m_fields.size(); ++n) {
    if (m_pTable->m_fields[n] == field)
      return static_cast<int>(n);
  }
  return -1;
}

int CStoreObj::FieldNumber(const char* name) const {
  return m_pTable != nullptr ? FieldNumber(m_pTable->GetField(name)) : -1;
}

// ---- Text

void CStoreObj::FX_String(int field, char* text, long size, int direction) {
  const Column column = ColumnOf(field);
  if (column.text == nullptr || text == nullptr)
    return;
  const int limit = static_cast<int16_t>(size);
  if (direction == 0) {
    const int count = limit < 1 ? column.length : std::min(column.length, limit - 1);
    static const bool keepsAscii = KeepsAscii(OemToAnsiTable());
    TranslateInto(text, column.text, count, OemToAnsiTable(), keepsAscii);
    text[count] = '\0';
    return;
  }
  const int most = limit < 1 ? column.length : std::min(column.length, limit);
  const unsigned char* table = AnsiToOemTable();
  std::memset(column.text, ' ', static_cast<size_t>(column.length));
  for (int i = 0; i < most && text[i] != '\0'; ++i)
    column.text[i] = static_cast<char>(table[static_cast<unsigned char>(text[i])]);
}

void CStoreObj::FX_Char(int field, char& c, int direction) {
  const Column column = ColumnOf(field);
  if (column.text == nullptr || column.length < 1)
    return;
  if (direction == 0)
    c = static_cast<char>(OemToAnsiTable()[static_cast<unsigned char>(column.text[0])]);
  else
    column.text[0] = static_cast<char>(AnsiToOemTable()[static_cast<unsigned char>(c)]);
}

// ---- Numbers

void CStoreObj::StoreNumber(const Column& column, long double value, int decimals) {
  // A value that does not fit is written as a column of "*".
  xbase::NumberToFieldText(value, column.length, std::min(decimals, xbase::kMaxFieldDecimals),
                           column.text);
}

void CStoreObj::FX_Int(int field, int16_t& value, int direction) {
  const Column column = ColumnOf(field);
  if (column.text == nullptr)
    return;
  if (direction == 0)
    value = static_cast<int16_t>(ReadInteger(column.text, column.length));
  else
    StoreNumber(column, value, column.decimals);
}

void CStoreObj::FX_Long(int field, int32_t& value, int direction) {
  const Column column = ColumnOf(field);
  if (column.text == nullptr)
    return;
  if (direction == 0)
    value = static_cast<int32_t>(ReadInteger(column.text, column.length));
  else
    StoreNumber(column, value, column.decimals);
}

void CStoreObj::FX_Double(int field, double& value, int direction) {
  const Column column = ColumnOf(field);
  if (column.text == nullptr)
    return;
  if (direction == 0)
    value = xbase::FieldTextToDouble(column.text, column.length);
  else
    StoreNumber(column, value, std::max(column.decimals, column.fieldDecimals));
}

void CStoreObj::FX_LongDouble(int field, long double& value, int direction) {
  const Column column = ColumnOf(field);
  if (column.text == nullptr)
    return;
  if (direction == 0) {
    value = xbase::FieldTextToNumber(column.text, column.length);
    return;
  }
  // An amount that does not fit its column must never reach the file in
  // another form: the column is left as it was and the store that asked for
  // it fails.
  char text[256];
  const int decimals = std::min(std::max(column.decimals, column.fieldDecimals),
                                static_cast<int>(xbase::kMaxFieldDecimals));
  const int length = std::min(column.length, static_cast<int>(sizeof text));
  if (length != column.length || !xbase::NumberToFieldText(value, length, decimals, text)) {
    m_bStoreOverflow = true;
    return;
  }
  std::memcpy(column.text, text, static_cast<size_t>(length));
}

// ---- Dates

void CStoreObj::FX_Date(int field, CDate& date, int direction) {
  const Column column = ColumnOf(field);
  if (column.text == nullptr || column.length < xbase::kDateTextLength)
    return;
  if (direction == 0)
    date.SetDayNumber(xbase::FieldTextToDayNumber(column.text));
  else
    xbase::DayNumberToFieldText(date.DayNumber(), column.text);
}

// ---- The forms by field and by name

#define ZEB_FX_FORMS(Name, Type)                                       \
  void CStoreObj::Name(CField* field, Type value, int direction) {     \
    const int n = FieldNumber(field);                                  \
    if (n >= 0)                                                        \
      Name(n, value, direction);                                       \
  }                                                                    \
  void CStoreObj::Name(const char* field, Type value, int direction) { \
    const int n = FieldNumber(field);                                  \
    if (n >= 0)                                                        \
      Name(n, value, direction);                                       \
  }

ZEB_FX_FORMS(FX_Char, char&)
ZEB_FX_FORMS(FX_Int, int16_t&)
ZEB_FX_FORMS(FX_Long, int32_t&)
ZEB_FX_FORMS(FX_Double, double&)
ZEB_FX_FORMS(FX_LongDouble, long double&)
ZEB_FX_FORMS(FX_Date, CDate&)
#undef ZEB_FX_FORMS

void CStoreObj::FX_String(CField* field, char* text, long size, int direction) {
  const int n = FieldNumber(field);
  if (n >= 0)
    FX_String(n, text, size, direction);
}

void CStoreObj::FX_String(const char* field, char* text, long size, int direction) {
  const int n = FieldNumber(field);
  if (n >= 0)
    FX_String(n, text, size, direction);
}
