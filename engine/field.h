// CField: one field of a table, as its field line in the dictionary file
// describes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database_static_obj.h"

class CDataDictionary;
class CTable;

// Attribute bit of a text field whose key component may be matched by a
// prefix (partial keys of CKeyObj).
inline constexpr int32_t FA_PREFIX_MATCH = 1;

// The column of the data file that holds a field: the description with which
// the data file is checked and, when needed, created.
struct CColumnDescription {
  std::string name;      // column name in the data file
  char type = 'C';       // first character of the type: C, N, F, D or L
  int16_t length = 0;    // column length
  int16_t decimals = 0;  // column decimals
};

// A field: name and description (GetField by name uses the name), attribute
// bits, the length and decimals as the program sees them, and the column.
// Built by the dictionary when it reads the file and only read afterwards.
class CField : public CDatabaseStaticObj {
 public:
  ObjectType GetObjType() const override { return OT_FIELD; }

  CTable* m_pTable = nullptr;  // the table whose field line list holds it
  int32_t m_lAttributes = 0;   // attribute bits (FA_PREFIX_MATCH)
  int32_t m_lLength = 0;       // field length as the program sees it
  int16_t m_nDecimals = 0;     // decimals as the program sees it; used in number exchange
  CColumnDescription m_column;

 private:
  friend class CDataDictionary;
  CField() = default;
  // Fills the field from the fields of its field line (the kind left out);
  // false when the line is wrong.
  bool ReadFieldLine(CTable* owner, const std::vector<std::string_view>& fields);
};
