// CIndex: one index of a table, as its index line in the dictionary file
// describes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database_static_obj.h"

class CDataDictionary;
class CField;
class CTable;

namespace xbase {
class CdxTag;
}

// The filter of every dictionary tag: deleted records appear in no tag.
inline constexpr const char* kDictionaryTagFilter = ".NOT.DELETED()";

// What a tag of the production index is created with. Every dictionary tag
// is ascending and filtered with kDictionaryTagFilter.
struct CTagDescription {
  std::string name;        // tag name in the production index
  std::string expression;  // the key expression
  std::string filter = kDictionaryTagFilter;
  bool unique = false;  // duplicate keys are refused
  bool descending = false;
};

// An index: name and description (GetIndex by name uses the name), the
// unique flag, its components and the tag it is kept in.
//
// The key definition of the index line, e.g. DATE{DTOS(DATE)},SUM{STR(SUM,15,2)},
// gives the components: each names a field of the same table and the
// component's key expression in braces. The index's key expression is the
// components' expressions joined with "+".
class CIndex : public CDatabaseStaticObj {
 public:
  ObjectType GetObjType() const override { return OT_INDEX; }

  // The field of component n (from 0); null when n is out of range.
  CField* GetField(int n) const;

  CTable* m_pTable = nullptr;  // the table whose index line list holds it
  int16_t m_nComponents = 0;
  int16_t m_bUnique = 0;              // non-zero: a unique index
  std::vector<CField*> m_components;  // the field of each component
  CTagDescription m_tag;
  // Per component, where it ends in m_tag.expression: the position of the
  // "+" after it, the expression's length for the last one.
  std::vector<int16_t> m_componentEnds;

  // Set when the table is open: the index's tag in the production index and
  // the length of its keys.
  xbase::CdxTag* m_pTag = nullptr;
  int16_t m_nKeyLength = 0;
  // Per component, the key length of the components up to and including
  // it (partial keys); computed the first time the table is opened.
  std::vector<int16_t> m_keyLengths;

 private:
  friend class CDataDictionary;
  CIndex() = default;
  // Fills the index from the fields of its index line (the kind left out),
  // looking its components up among the fields owner has so far; false when
  // the line is wrong.
  bool ReadIndexLine(CTable* owner, const std::vector<std::string_view>& fields);
};
