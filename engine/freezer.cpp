#include "engine/freezer.h"

#include <new>

#include "engine/data_dictionary.h"
#include "engine/store_obj.h"
#include "engine/table.h"

CFreezer::CFreezer(CDataDictionary* dictionary) {
  if (dictionary == nullptr || dictionary->GetObjType() != OT_DATADICTIONARY)
    return;
  m_pDictionary = dictionary;
  try {
    m_members.assign(static_cast<size_t>(dictionary->GetTableCount()), 0);
    m_nTables = static_cast<int16_t>(dictionary->GetTableCount());
  } catch (const std::bad_alloc&) {
    m_nTables = 0;
  }
}

CFreezer::~CFreezer() {
  // A freezer still active here is being left on the way out of an error:
  // the error handler may throw from Unfreeze (a write that fails on a full
  // disk), and a destructor must not throw, so that error is dropped and the
  // first one goes on. Holders that end normally call Unfreeze themselves.
  try {
    Unfreeze();
  } catch (...) {
    m_bActive = 0;
  }
  if (m_pDictionary == nullptr)
    return;
  for (int n = 0; n < m_nTables; ++n) {
    CTable* table = IsMember(n) ? m_pDictionary->GetTable(n) : nullptr;
    if (table == nullptr)
      continue;
    for (CStoreObj* obj : table->m_storeObjs) {
      if (obj->m_pFreezer == this)
        obj->m_pFreezer = nullptr;
    }
  }
}

int CFreezer::TableNumber(const CTable* table) const {
  if (m_pDictionary == nullptr || table == nullptr)
    return -1;
  for (int n = 0; n < m_nTables; ++n) {
    if (m_pDictionary->GetTable(n) == table)
      return n;
  }
  return -1;
}

bool CFreezer::IsMember(int n) const {
  return n >= 0 && n < m_nTables && m_members[static_cast<size_t>(n)] != 0;
}

bool CFreezer::AddTable(CTable* table) {
  return AddTable(TableNumber(table));
}

bool CFreezer::AddTable(int n) {
  if (m_bActive != 0 || n < 0 || n >= m_nTables)
    return false;
  m_members[static_cast<size_t>(n)] = 1;
  return true;
}

bool CFreezer::RemoveTable(CTable* table) {
  return RemoveTable(TableNumber(table));
}

bool CFreezer::RemoveTable(int n) {
  if (m_bActive != 0 || n < 0 || n >= m_nTables)
    return false;
  m_members[static_cast<size_t>(n)] = 0;
  return true;
}

bool CFreezer::Freeze() {
  if (m_pDictionary == nullptr)
    return false;
  if (m_bActive != 0)
    return true;
  for (int n = 0; n < m_nTables; ++n) {
    if (!IsMember(n))
      continue;
    if (!m_pDictionary->GetTable(n)->Freeze(this)) {
      for (int back = n - 1; back >= 0; --back) {
        if (IsMember(back))
          m_pDictionary->GetTable(back)->Unfreeze(this);
      }
      return false;
    }
  }
  m_bActive = 1;
  return true;
}

void CFreezer::Unfreeze() {
  if (m_bActive == 0 || m_pDictionary == nullptr)
    return;
  for (int n = m_nTables - 1; n >= 0; --n) {
    if (IsMember(n))
      m_pDictionary->GetTable(n)->Unfreeze(this);
  }
  m_bActive = 0;
}
