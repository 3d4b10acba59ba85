/*
 * Holds the conversions that the record classes share between their members and table fields.
 * Storing passes FX_String a count of characters, while loading passes a buffer size with one
 * place more for the terminator. Account codes also go through AccountCodeOf and SetFixedText,
 * which bring them to a blank-padded fixed width.
 */
#include "model/info_base_record.h"

#include <algorithm>
#include <cstring>

#include "engine/data_dictionary.h"
#include "engine/field.h"
#include "engine/table.h"

CTable* InfoBaseRecord::TableIn(CDataDictionary* dictionary, int tableNumber) {
  return dictionary != nullptr ? dictionary->GetTable(tableNumber) : nullptr;
}

CIndex* InfoBaseRecord::OrderIn(CDataDictionary* dictionary, int tableNumber, int orderIndex) {
  CTable* table = TableIn(dictionary, tableNumber);
  return table != nullptr ? table->GetIndex(orderIndex) : nullptr;
}

long InfoBaseRecord::ProgramLength(int field) const {
  // Read from the field list, not through GetField, which resets the
  // table's error code: records of one table may load on several threads.
  const CTable* table = GetTable();
  // The number must pass both the table's own count and the vector's size before it indexes the
  // vector. A field that fails gives 0, and ExchangeText then reserves a single character.
  if (table == nullptr || field < 0 || field >= table->m_nFields ||
      static_cast<size_t>(field) >= table->m_fields.size()) {
    return 0;
  }
  const CField* description = table->m_fields[static_cast<size_t>(field)];
  return description != nullptr ? description->m_lLength : 0;
}

void InfoBaseRecord::ExchangeText(int field, std::string& text, int direction) {
  if (direction == kStore) {
    FX_String(field, text.data(), static_cast<long>(text.size()), direction);
    return;
  }
  const long size = ProgramLength(field) + 1;
  text.assign(static_cast<size_t>(size), '\0');
  FX_String(field, text.data(), size, direction);
  // A field of length 10 is read into 11 zeroed characters; cutting at the first null makes size()
  // the true text length, which the next store passes on.
  text.resize(std::strlen(text.c_str()));
}

void InfoBaseRecord::ExchangeFixed(int field, char* text, size_t width, int direction) {
  if (direction == kStore) {
    // The length is measured, not taken from width, so the text must be terminated and a shorter
    // one is passed as it is.
    FX_String(field, text, static_cast<long>(std::strlen(text)), direction);
    return;
  }
  FX_String(field, text, static_cast<long>(width + 1), direction);
}

void InfoBaseRecord::ExchangeAccountCode(int field, char (&code)[kAccountCodeWidth + 1],
                                         int direction) {
  if (direction == kStore) {
    FX_String(field, code, kAccountCodeWidth, direction);
    return;
  }
  // The column may be wider than a code: read it (up to a sensible length)
  // and keep what precedes the first ".".
  char column[64];
  // A program length of 7 gives a size of 8, an unknown length of 0 gives 4, and a length of 100
  // is held to the 64 characters of the buffer.
  const long size =
      std::min<long>(std::max<long>(ProgramLength(field), kAccountCodeWidth) + 1, sizeof column);
  FX_String(field, column, size, direction);
  AccountCodeOf(column, code);
}

void InfoBaseRecord::ExchangePlusFlag(int field, bool& flag, int direction) {
  char mark = flag ? '+' : ' ';
  FX_Char(field, mark, direction);
  if (direction == kLoad) {
    flag = mark == '+';
  }
}

void SetFixedText(char* out, size_t width, std::string_view text) {
  const size_t used = std::min(width, text.size());
  if (used > 0) {  // an empty view may have no data at all
    if (used > 0) {
      // The source may overlap the target: OperationRecord::ExchangeSides pads a buffer from its
      // own text.
      std::memmove(out, text.data(), used);
    }
  }
  // For "51" at width 3, two characters are copied, one blank follows and the terminator lands at
  // index 3.
  std::memset(out + used, ' ', width - used);
  out[width] = '\0';
}

void AccountCodeOf(std::string_view text, char (&code)[kAccountCodeWidth + 1]) {
  const size_t dot = text.find('.');
  // "51.1" gives "51 ", and "5112", having no ".", is cut to "511".
  const std::string_view before = text.substr(0, dot == std::string_view::npos ? text.size() : dot);
  SetFixedText(code, before.substr(0, kAccountCodeWidth));
}
