// CTable: the store-object list, record locks, the index lock and freezing.
#include <chrono>
#include <cstdint>
#include <new>
#include <optional>

#include "engine/data_dictionary.h"
#include "engine/freezer.h"
#include "engine/index.h"
#include "engine/store_obj.h"
#include "engine/table.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"
#include "xbase/lock_retry.h"

// Decides who may work on a table, inside this program and between programs. Store objects enter
// and leave through a list that also answers which records are locked. The index lock goes around
// tag reads and changes, and its mode, kept in the open state, tells the release whether to write
// blocks back. A freeze waits first for holders in this program and then, in shared use, for a
// lock byte in the data file; while it lasts, the index counts as held and index reads take no
// lock. Ending it writes what was buffered before the byte is let go.
CFreezer* TemporaryFreeze() {
  return reinterpret_cast<CFreezer*>(~uintptr_t{0});
}

CTable::~CTable() {
  // Store objects outliving their dictionary must not reach a freed table.
  for (CStoreObj* obj : m_storeObjs)
    obj->m_pTable = nullptr;
  for (CStoreObj* obj : m_forgottenObjs)
    obj->m_pTable = nullptr;
}

// ---- Store objects

bool CTable::AttachStoreObj(CStoreObj* obj) {
  if (obj == nullptr || obj->GetObjType() != OT_STOREOBJ)
    return false;
  try {
    // A full list asks for room for ten more entries at a time, instead of leaving the growth to
    // the vector.
    if (m_storeObjs.size() == m_storeObjs.capacity())
      m_storeObjs.reserve(m_storeObjs.size() + 10);
    m_storeObjs.push_back(obj);
  } catch (const std::bad_alloc&) {
    return Fatal(TE_NO_MEMORY);
  }
  return true;
}

// Both lists are searched, because CloseAccess may have moved the object to the forgotten ones. An
// object in neither list is ignored.
void CTable::DetachStoreObj(CStoreObj* obj) {
  for (std::vector<CStoreObj*>* list : {&m_storeObjs, &m_forgottenObjs}) {
    for (auto it = list->begin(); it != list->end(); ++it) {
      if (*it == obj) {
        list->erase(it);
        // The erase makes the iterator invalid, so the loop must end here.
        break;
      }
    }
  }
}

// Sees only locks held by store objects attached to this table object; a lock held by another
// program does not show.
bool CTable::IsRecLocked(CRecAddr& addr) {
  for (const CStoreObj* obj : m_storeObjs) {
    if (obj->m_bRecLocked != 0 && obj->m_lRecNo == addr.m_lRecNo)
      return true;
  }
  return false;
}

// The marker is not the address of an object, so it must not reach a caller who would follow it.
CFreezer* CTable::GetFreezer() {
  return m_pFreezer == TemporaryFreeze() ? nullptr : m_pFreezer;
}

// ---- The index lock

namespace {

// How long a refused index lock is retried.
constexpr auto kIndexLockRetry = std::chrono::seconds(120);

}  // namespace

bool CTable::LockIndex(int mode) {
  m_nLastError = TE_OK;
  if (!m_pOpenState || !m_pOpenState->index || !m_pOpenState->index->is_open())
    return true;
  CTableOpenState& state = *m_pOpenState;
  if (mode == 1 && state.indexHeld)
    return true;
  const xbase::CdxLockKind kind =
      state.indexHeld ? xbase::CdxLockKind::kHeld : xbase::CdxLockKind::kChecked;
  std::optional<xbase::LockRetry> retry;  // from the first refusal on
  for (;;) {
    const xbase::LockStatus status = state.index->Lock(kind);
    if (status == xbase::LockStatus::kGranted)
      break;
    if (status == xbase::LockStatus::kFailed) {
      state.index->CancelLock();
      return Fatal(TE_LIBRARY);
    }
    if (!retry)
      retry.emplace(kIndexLockRetry);
    if (!retry->PauseBeforeNextTry()) {
      state.index->CancelLock();
      m_nLastError = TE_LOCKED;
      return false;
    }
  }
  state.indexLockMode = mode;
  return true;
}

bool CTable::UnlockIndex() {
  m_nLastError = TE_OK;
  if (!m_pOpenState || !m_pOpenState->index || !m_pOpenState->index->is_open())
    return true;
  CTableOpenState& state = *m_pOpenState;
  // Blocks go out only after a write lock (mode 0), and only when they are not being held back by
  // exclusive use or a freezer.
  const bool writeBack = state.indexLockMode == 0 && !state.bufferIndexWrites;
  if (state.index->Unlock(writeBack))
    return true;
  return Fatal(TE_WRITE_FAILED);
}

// ---- Freezing

namespace {

// Calls the dictionary's wait notifier, when set.
void Notify(CTable* table, int16_t event) {
  CDataDictionary* dictionary = table->m_pDictionary;
  if (dictionary != nullptr && dictionary->m_pfnWaitNotify != nullptr)
    dictionary->m_pfnWaitNotify(table, event);
}

// Freeze sends these in pairs: one begin when it first has to wait, and one end before it returns,
// whether it succeeded or not.
constexpr int16_t kWaitBegins = 1;
constexpr int16_t kWaitEnds = 101;

// The notifier's calls around one freeze's wait: the first refusal begins
// it; End, called whatever way the freeze ends, ends a wait that began.
class FreezeWait {
 public:
  explicit FreezeWait(CTable* table) : table_(table) {}

  void Refused() {
    if (!begun_) {
      begun_ = true;
      Notify(table_, kWaitBegins);
    }
  }
  void End() {
    if (begun_)
      Notify(table_, kWaitEnds);
    begun_ = false;
  }

 private:
  CTable* table_;
  bool begun_ = false;
};

}  // namespace

bool CTable::Freeze(CFreezer* f) {
  if (f == nullptr)
    return false;
  if (m_pFreezer == f)
    return true;
  if (!m_pOpenState)
    return Fatal(TE_INVALID_TABLE);
  if (!IsDataOpen())
    return Fatal(TE_TABLE_NOT_OPEN);
  const int timeout = m_pDictionary != nullptr ? m_pDictionary->m_nFreezeTimeout : 5;
  // One deadline for both waits, on the steady clock.
  xbase::LockRetry retry{std::chrono::seconds(timeout)};
  FreezeWait wait(this);
  // Another holder of this program can let go only from the wait notifier.
  while (m_pFreezer != nullptr) {
    wait.Refused();
    if (m_pFreezer != nullptr && !retry.PauseBeforeNextTry()) {
      wait.End();
      m_nLastError = TE_FROZEN;
      return false;
    }
  }
  CTableOpenState& state = *m_pOpenState;
  if (m_shareMode == SMC_SHARED) {
    xbase::DbfLocks& locks = state.data->locks();
    for (;;) {
      const xbase::LockStatus status = locks.TryLockTable();
      if (status == xbase::LockStatus::kGranted)
        break;
      if (status == xbase::LockStatus::kFailed) {
        locks.AbandonTableLock();
        wait.End();
        return Fatal(TE_LIBRARY);
      }
      wait.Refused();
      if (!retry.PauseBeforeNextTry()) {
        locks.AbandonTableLock();
        wait.End();
        m_nLastError = TE_FROZEN;
        return false;
      }
    }
    // Others may have appended and changed the index while we waited; the
    // records an append in progress has written are counted, so that ours
    // go after them.
    bool ok = state.data->RefreshRecordCount() && state.data->TakeUncountedRecords();
    if (f != TemporaryFreeze()) {
      ok = state.data->SetWriteBuffering(true) && ok;
      state.bufferIndexWrites = true;
    }
    if (state.index && state.index->is_open())
      ok = state.index->Refresh() && ok;
    state.indexHeld = true;
    if (!ok) {
      UndoSharedFreeze();
      wait.End();
      return Fatal(TE_LIBRARY);
    }
  }
  wait.End();
  m_pFreezer = f;
  m_nLastError = TE_OK;
  return true;
}

void CTable::UndoSharedFreeze() {
  CTableOpenState& state = *m_pOpenState;
  state.indexHeld = false;
  state.bufferIndexWrites = false;
  state.data->SetWriteBuffering(false);
  state.data->locks().UnlockTable();
}

bool CTable::Unfreeze(CFreezer* f) {
  if (m_pFreezer == nullptr)
    return true;
  if (m_pFreezer != f) {
    m_nLastError = TE_FROZEN;
    return false;
  }
  bool ok = true;
  // A table closed while frozen keeps its freezer recorded; its files are
  // gone and nothing is left to write.
  if (IsDataOpen()) {
    CTableOpenState& state = *m_pOpenState;
    const bool hasIndex = state.index && state.index->is_open();
    if (m_shareMode == SMC_SHARED) {
      // The buffered index blocks go out under the index lock, so that no
      // other program reads the file half written.
      state.bufferIndexWrites = false;
      if (hasIndex) {
        ok = LockIndex(0) && UnlockIndex() && ok;
      }
      state.indexHeld = false;
      ok = state.data->SetWriteBuffering(false) && ok;
      ok = state.data->locks().UnlockTable() && ok;
    } else {
      ok = (!hasIndex || state.index->Flush()) && ok;
      ok = state.data->Flush() && ok;
    }
  }
  m_pFreezer = nullptr;
  if (!ok)
    return Fatal(TE_WRITE_FAILED);
  m_nLastError = TE_OK;
  return true;
}
