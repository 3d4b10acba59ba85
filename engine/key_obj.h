// CKeyObj: a search key for CStoreObj::Goto and CStoreObj::Compare.
//
// The program derives one key class per index: it holds the key values as
// members and, in FillKey, writes them into the record buffer of the store
// object the engine hands it (m_pStoreObj), through that store object's
// FX_ functions in the store direction (1), using the field numbers of the
// index's components. The engine then evaluates the index's key expression
// on that buffer.
//
// Partial keys: with component count f and extra characters h the key used
// is the first f components whole followed by the first h characters of
// component f + 1 (a component whose field allows prefix matching,
// FA_PREFIX_MATCH). Both 0 means the whole key.
#pragma once

#include <cstdint>

#include "engine/database_static_obj.h"

class CIndex;
class CStoreObj;

class CKeyObj {
 public:
  // SetIndex(index), then SetKeyLength(components, characters).
  explicit CKeyObj(CIndex* index, int components = 0, int characters = 0);
  CKeyObj(const CKeyObj&) = delete;
  CKeyObj& operator=(const CKeyObj&) = delete;
  virtual ~CKeyObj() = default;

  virtual ObjectType GetObjType() const { return OT_KEYOBJ; }

  // Writes the key values into m_pStoreObj's record buffer (see above).
  virtual void FillKey() = 0;

  // Sets the partial key:
  //   - no index: whole key (0, 0);
  //   - a component count below 0 counts as 0; one not below the index's
  //     component count means the whole key;
  //   - characters 0: the first `components` components whole;
  //   - otherwise the characters are kept when component number
  //     `components` (from 0) allows prefix matching and `characters` is
  //     below its field's program length; else that component is taken
  //     whole, which for the last component is the whole key.
  void SetKeyLength(int components, int characters);

  CIndex* GetIndex() const { return m_pIndex; }
  CStoreObj* GetStoreObj() const { return m_pStoreObj; }

  CIndex* m_pIndex = nullptr;
  // Set by the engine just before it calls FillKey.
  CStoreObj* m_pStoreObj = nullptr;
  int16_t m_nComponents = 0;  // whole components of a partial key
  int16_t m_nExtraChars = 0;  // characters of the next component

 private:
  // Accepts only an index (null otherwise).
  bool SetIndex(CIndex* index);
};
