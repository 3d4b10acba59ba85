/*
 * Checks the parts of a field line before it sets any member, so a refused line leaves the field
 * unchanged.
 */
#include "engine/field.h"

#include "engine/dictionary_line.h"

bool CField::ReadFieldLine(CTable* owner, const std::vector<std::string_view>& fields) {
  // Splitting drops empty fields, so a nine-field line with an empty description arrives with
  // eight and is refused.
  if (fields.size() < 9)
    return false;
  if (fields[0].size() > kMaxNameToken || fields[5].size() > kMaxNameToken)
    return false;
  for (size_t number : {2, 3, 4, 7, 8}) {
    if (fields[number].size() > kMaxNumberToken)
      return false;
  }
  m_pTable = owner;
  SetNameAndDescription(fields[0], fields[1]);
  m_lAttributes = ReadLineInteger(fields[2]);
  m_lLength = ReadLineInteger(fields[3]);
  m_nDecimals = static_cast<int16_t>(ReadLineInteger(fields[4]));
  m_column.name = std::string(TrimTrailingBlanks(fields[5]));
  // Split fields are never empty, so a first character exists.
  m_column.type = fields[6][0];
  m_column.length = static_cast<int16_t>(ReadLineInteger(fields[7]));
  m_column.decimals = static_cast<int16_t>(ReadLineInteger(fields[8]));
  return true;
}
