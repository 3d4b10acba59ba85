/*
 * Ties a search key to its index and turns a requested partial length into whole components plus
 * extra characters, with (0, 0) standing for the whole key.
 */
#include "engine/key_obj.h"

#include "engine/field.h"
#include "engine/index.h"

CKeyObj::CKeyObj(CIndex* index, int components, int characters) {
  SetIndex(index);
  SetKeyLength(components, characters);
}

bool CKeyObj::SetIndex(CIndex* index) {
  if (index == nullptr || index->GetObjType() != OT_INDEX) {
    m_pIndex = nullptr;
    return false;
  }
  m_pIndex = index;
  return true;
}

void CKeyObj::SetKeyLength(int components, int characters) {
  m_nComponents = 0;
  m_nExtraChars = 0;
  if (m_pIndex == nullptr)
    return;
  const int count = m_pIndex->m_nComponents;
  if (components < 0)
    components = 0;
  if (components >= count)
    return;  // the whole key
  if (characters <= 0) {
    m_nComponents = static_cast<int16_t>(components);
    return;
  }
  const CField* field = m_pIndex->GetField(components);
  // With 3 components, (1, 4) stays (1, 4) if component 1 allows prefixes and is longer than 4,
  // else becomes (2, 0); a refused (2, 4) stays (0, 0).
  if (field != nullptr && (field->m_lAttributes & FA_PREFIX_MATCH) != 0 &&
      characters < field->m_lLength) {
    m_nComponents = static_cast<int16_t>(components);
    m_nExtraChars = static_cast<int16_t>(characters);
    return;
  }
  if (components + 1 < count)
    m_nComponents = static_cast<int16_t>(components + 1);
}
