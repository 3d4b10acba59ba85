// CStoreObj: record locks, New, Update, Delete and ReRead, with their key
// maintenance and the temporary freeze.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/data_dictionary.h"
#include "engine/freezer.h"
#include "engine/index.h"
#include "engine/store_obj.h"
#include "engine/table.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"

// ---- Record locks

bool CStoreObj::Locking(LockCtrl ctl) {
  m_nLastError = TE_OK;
  if (ctl == LC_UNLOCK) {
    ReleaseLock();
    return true;
  }
  if (ctl != LC_LOCK) {
    m_nLastError = TE_LIBRARY;
    return false;
  }
  if (m_bRecLocked != 0)
    return true;
  if (!CurRecSet(1))
    return false;
  if (m_pTable->IsRecLocked(*this)) {
    m_nLastError = TE_LOCKED;
    return false;
  }
  if (m_pTable->m_shareMode == SMC_SHARED) {
    // This engine's record byte and the FoxPro family's (dbf_locks.h).
    const xbase::LockStatus status =
        State()->data->locks().LockRecord(static_cast<uint32_t>(m_lRecNo));
    if (status == xbase::LockStatus::kFailed)
      return Fatal(TE_LIBRARY);
    if (status != xbase::LockStatus::kGranted) {
      m_nLastError = TE_LOCKED;
      return false;
    }
  }
  m_bRecLocked = 1;
  return true;
}

// ---- The temporary freeze

bool CStoreObj::BeginChange(bool* temporary) {
  *temporary = false;
  if (m_pFreezer != nullptr && m_pTable->m_pFreezer == m_pFreezer)
    return true;
  const bool heldBefore = m_pTable->m_pFreezer != nullptr;
  if (!m_pTable->Freeze(TemporaryFreeze())) {
    m_nLastError = TE_FROZEN;
    return false;
  }
  *temporary = !heldBefore;
  return true;
}

void CStoreObj::EndChange(bool temporary) {
  if (temporary)
    m_pTable->Unfreeze(TemporaryFreeze());
}

// ---- Keys of one record in every tag

namespace {

// Where a tag's key of a record buffer goes: `key` receives key_length()
// bytes; false when the tag's filter leaves the record out.
bool KeyOf(xbase::CdxTag* tag, const std::vector<char>& record, uint8_t* key) {
  return tag->KeyOf(reinterpret_cast<const uint8_t*>(record.data()), key);
}

}  // namespace

bool CStoreObj::ListsFirstOnly(size_t n) const {
  return n >= static_cast<size_t>(m_pTable->m_nIndexes) && State()->keptTags[n]->unique();
}

CStoreObj::KeyChange CStoreObj::AddKeys(int32_t recNo, int* added) {
  CTableOpenState* state = State();
  *added = 0;
  for (size_t n = 0; n < state->keptTags.size(); ++n) {
    xbase::CdxTag* tag = state->keptTags[n];
    uint8_t* key = state->keyA.data();
    if (KeyOf(tag, state->record, key)) {
      switch (tag->Add(key, static_cast<uint32_t>(recNo))) {
        case xbase::CdxChangeResult::kDone:
          break;
        case xbase::CdxChangeResult::kDuplicate:
          // Another program's unique tag lists the first record of a value.
          if (ListsFirstOnly(n))
            break;
          return KeyChange::kDuplicate;
        default:
          return KeyChange::kFailed;
      }
    }
    ++*added;
  }
  return KeyChange::kDone;
}

void CStoreObj::RemoveKeys(int32_t recNo, int count) {
  CTableOpenState* state = State();
  for (int n = count - 1; n >= 0; --n) {
    xbase::CdxTag* tag = state->keptTags[static_cast<size_t>(n)];
    uint8_t* key = state->keyA.data();
    if (KeyOf(tag, state->record, key))
      tag->Remove(key, static_cast<uint32_t>(recNo));
  }
}

bool CStoreObj::PutIntoDeletedTag(int32_t recNo) {
  CTableOpenState* state = State();
  if (state->deletedTag == nullptr)
    return true;
  uint8_t* key = state->keyA.data();
  if (!KeyOf(state->deletedTag, state->record, key))
    return true;
  return state->deletedTag->Add(key, static_cast<uint32_t>(recNo)) == xbase::CdxChangeResult::kDone;
}

// ---- Tags left as they are

namespace {

// Caption of the message that names a tag no change may touch.
constexpr const char* kIndexErrorCaption = "Index Error";

}  // namespace

const xbase::CdxTag* CStoreObj::FixedTagInTheWay(bool everyChange) const {
  const CTableOpenState* state = State();
  if (m_pTable->m_bIndexing == 0)
    return nullptr;
  for (size_t n = 0; n < state->fixedTags.size(); ++n) {
    if (everyChange || n >= state->fixedTagReads.size() ||
        !SameInSpans(state->fixedTagReads[n], state->oldRecord.data(), state->record.data())) {
      return state->fixedTags[n];
    }
  }
  return nullptr;
}

// Shows which tag stops the change; the change then fails as a write would.
void CStoreObj::ReportFixedTag(const xbase::CdxTag* tag) {
  CDataDictionary* dictionary = m_pTable->m_pDictionary;
  if (dictionary != nullptr && dictionary->m_pfnMessageBox != nullptr) {
    std::string expression = tag->key_text();
    if (!tag->filter_text().empty())
      expression += " FOR " + tag->filter_text();
    const std::string text = "Тег " + tag->name() + " (" + expression + ") таблицы " +
                             m_pTable->GetName() +
                             " не поддерживается, изменение таблицы невозможно!";
    dictionary->m_pfnMessageBox(kIndexErrorCaption, text.c_str());
  }
  m_nLastError = TE_WRITE_FAILED;
}

// ---- New

int32_t CStoreObj::TakeDeletedRecord() {
  CTableOpenState* state = State();
  xbase::CdxTag* tag = state->deletedTag;
  if (tag == nullptr || !tag->Top() || tag->eof())
    return 0;
  const int32_t recNo = static_cast<int32_t>(tag->current_record());
  if (ReadRecord(recNo) != xbase::ReadStatus::kOk || !BufferDeleted())
    return 0;
  std::vector<uint8_t>& key = state->keyB;
  std::memcpy(key.data(), tag->current_key(), static_cast<size_t>(tag->key_length()));
  if (tag->Remove(key.data(), static_cast<uint32_t>(recNo)) != xbase::CdxChangeResult::kDone)
    return 0;
  return recNo;
}

bool CStoreObj::New() {
  if (!TableOpen())
    return Fatal(TE_TABLE_NOT_OPEN);
  m_nLastError = TE_OK;
  if (const xbase::CdxTag* fixed = FixedTagInTheWay(true)) {
    ReportFixedTag(fixed);
    return Fatal(TE_WRITE_FAILED);
  }
  bool temporary = false;
  if (!BeginChange(&temporary))
    return false;
  if (!m_pTable->LockIndex(0)) {
    EndChange(temporary);
    m_nLastError = m_pTable->m_nLastError;
    return false;
  }
  CTableOpenState* state = State();
  const int32_t reused = TakeDeletedRecord();
  // The re-used record's deleted content, whose keys other tags may hold.
  if (reused != 0)
    state->oldRecord = state->record;
  state->data->BlankRecord(state->record);
  state->recordNo = 0;
  m_bStoreOverflow = false;
  m_pExchangeBuffer = nullptr;
  FieldExchange(1);
  const int32_t recNo =
      reused != 0 ? reused : static_cast<int32_t>(state->data->record_count()) + 1;

  KeyChange keys = m_bStoreOverflow ? KeyChange::kFailed : KeyChange::kDone;
  if (keys == KeyChange::kDone && m_pTable->m_bIndexing != 0) {
    if (reused != 0) {
      keys = ChangeKeys(recNo);
    } else {
      int added = 0;
      keys = AddKeys(recNo, &added);
      if (keys != KeyChange::kDone)
        RemoveKeys(recNo, added);
    }
  }
  if (keys != KeyChange::kDone && reused != 0) {
    // The re-used record stays deleted and listed as such.
    xbase::DbfFile::SetDeleted(state->record, true);
    PutIntoDeletedTag(reused);
  }
  const bool unlocked = m_pTable->UnlockIndex();
  bool written = false;
  if (keys == KeyChange::kDone && unlocked) {
    uint32_t appended = 0;
    written = reused != 0 ? state->data->WriteRecord(static_cast<uint32_t>(reused), state->record)
                          : state->data->AppendRecord(state->record, &appended);
    if (written) {
      m_lRecNo = recNo;
      m_lUncheckedRecNo = 0;
      state->recordNo = recNo;
    }
  }
  if (!written)
    state->recordNo = 0;
  EndChange(temporary);
  if (keys == KeyChange::kDuplicate) {
    m_nLastError = TE_DUPLICATE_KEY;
    return false;
  }
  if (!written)
    return Fatal(TE_WRITE_FAILED);
  m_nLastError = TE_OK;
  return true;
}

// ---- Update

CStoreObj::KeyChange CStoreObj::ChangeKeys(int32_t recNo) {
  CTableOpenState* state = State();
  const size_t keyRoom = xbase::kCdxMaxKeyLength + 1;
  const size_t count = state->keptTags.size();
  // Per tag: old key, new key, and which of them the tag holds.
  state->undoKeys.resize(count * 2 * keyRoom);
  state->undoFlags.assign(count, 0);
  KeyChange result = KeyChange::kDone;
  size_t n = 0;
  const bool spansKnown = state->tagReads.size() == count;
  for (; n < count; ++n) {
    // A tag none of whose bytes changed keeps its key: nothing to compute.
    if (spansKnown &&
        SameInSpans(state->tagReads[n], state->oldRecord.data(), state->record.data()))
      continue;
    xbase::CdxTag* tag = state->keptTags[n];
    uint8_t* oldKey = state->undoKeys.data() + n * 2 * keyRoom;
    uint8_t* newKey = oldKey + keyRoom;
    bool hasOld = KeyOf(tag, state->oldRecord, oldKey);
    const bool hasNew = KeyOf(tag, state->record, newKey);
    const size_t length = static_cast<size_t>(tag->key_length());
    if (hasOld == hasNew && (!hasOld || std::memcmp(oldKey, newKey, length) == 0))
      continue;
    if (hasOld) {
      const xbase::CdxChangeResult removed = tag->Remove(oldKey, static_cast<uint32_t>(recNo));
      // A unique tag another engine wrote lists only the first record of
      // each value: a record it does not list has nothing to remove.
      if (removed == xbase::CdxChangeResult::kNotFound && tag->unique()) {
        hasOld = false;
      } else if (removed != xbase::CdxChangeResult::kDone) {
        result = KeyChange::kFailed;
        break;
      }
    }
    // When the record another program's unique tag listed for a value loses
    // it, the value goes from the tag, as in that program, even if other
    // records still hold it: no other record is looked for.
    state->undoFlags[n] = static_cast<uint8_t>((hasOld ? 1 : 0) | 2);
    if (hasNew) {
      const xbase::CdxChangeResult added = tag->Add(newKey, static_cast<uint32_t>(recNo));
      if (added == xbase::CdxChangeResult::kDuplicate && ListsFirstOnly(n))
        continue;  // the value stays listed under its first record
      if (added != xbase::CdxChangeResult::kDone) {
        result = added == xbase::CdxChangeResult::kDuplicate ? KeyChange::kDuplicate
                                                             : KeyChange::kFailed;
        // This tag gets its old key back.
        if (hasOld)
          tag->Add(oldKey, static_cast<uint32_t>(recNo));
        state->undoFlags[n] = 0;
        break;
      }
      state->undoFlags[n] |= 4;
    }
  }
  if (result == KeyChange::kDone)
    return result;
  UndoKeyChanges(recNo, n);
  return result;
}

// Every changed tag among the first `count` loses its new key and gets its
// old key back.
void CStoreObj::UndoKeyChanges(int32_t recNo, size_t count) {
  CTableOpenState* state = State();
  const size_t keyRoom = xbase::kCdxMaxKeyLength + 1;
  for (size_t back = count; back-- > 0;) {
    const uint8_t flags = state->undoFlags[back];
    if (flags == 0)
      continue;
    xbase::CdxTag* tag = state->keptTags[back];
    uint8_t* oldKey = state->undoKeys.data() + back * 2 * keyRoom;
    uint8_t* newKey = oldKey + keyRoom;
    if ((flags & 4) != 0)
      tag->Remove(newKey, static_cast<uint32_t>(recNo));
    if ((flags & 1) != 0)
      tag->Add(oldKey, static_cast<uint32_t>(recNo));
  }
}

bool CStoreObj::AnyTagBytesChanged() const {
  const CTableOpenState* state = State();
  if (state->tagReads.size() != state->keptTags.size())
    return true;  // not known: every tag is looked at
  for (const std::vector<RecordSpan>& spans : state->tagReads) {
    if (!SameInSpans(spans, state->oldRecord.data(), state->record.data()))
      return true;
  }
  return false;
}

void CStoreObj::RestoreOldRecord() {
  CTableOpenState* state = State();
  state->record = state->oldRecord;
  state->recordNo = state->oldRecordNo;
}

bool CStoreObj::Update() {
  if (!TableOpen()) {
    m_nLastError = TE_TABLE_NOT_OPEN;
    return false;
  }
  if (m_lRecNo == 0) {
    m_nLastError = TE_NO_RECORD;
    return false;
  }
  bool tookLock = false;
  if (m_bRecLocked == 0) {
    if (!Locking(LC_LOCK))
      return false;
    tookLock = true;
  }
  bool temporary = false;
  if (!BeginChange(&temporary)) {
    if (tookLock)
      ReleaseLock();
    return false;
  }
  const bool done = WriteChanges();
  const int16_t code = m_nLastError;
  EndChange(temporary);
  if (tookLock)
    ReleaseLock();
  m_nLastError = code;
  if (!done && code == TE_WRITE_FAILED)
    return Fatal(code);
  return done;
}

bool CStoreObj::WriteChanges() {
  if (!CurRecSet(0))
    return false;
  CTableOpenState* state = State();
  std::copy(state->record.begin(), state->record.end(), state->oldRecord.begin());
  state->oldRecordNo = state->recordNo;
  m_bStoreOverflow = false;
  m_pExchangeBuffer = nullptr;
  FieldExchange(1);
  if (m_bStoreOverflow) {
    RestoreOldRecord();
    m_nLastError = TE_WRITE_FAILED;
    return false;
  }
  if (state->record == state->oldRecord) {
    m_nLastError = TE_OK;
    return true;
  }
  if (const xbase::CdxTag* fixed = FixedTagInTheWay(false)) {
    RestoreOldRecord();
    ReportFixedTag(fixed);
    return false;
  }
  KeyChange keys = KeyChange::kDone;
  if (m_pTable->m_bIndexing != 0 && AnyTagBytesChanged()) {
    if (!m_pTable->LockIndex(0)) {
      RestoreOldRecord();
      m_nLastError = m_pTable->m_nLastError;
      return false;
    }
    keys = ChangeKeys(m_lRecNo);
    if (!m_pTable->UnlockIndex() && keys == KeyChange::kDone)
      keys = KeyChange::kFailed;
  }
  if (keys == KeyChange::kDone &&
      state->data->WriteRecord(static_cast<uint32_t>(m_lRecNo), state->record)) {
    m_nLastError = TE_OK;
    return true;
  }
  RestoreOldRecord();
  m_nLastError = keys == KeyChange::kDuplicate ? TE_DUPLICATE_KEY : TE_WRITE_FAILED;
  return false;
}

// ---- Delete

bool CStoreObj::Delete() {
  if (m_bRecLocked == 0 && !Locking(LC_LOCK))
    return false;
  if (!CurRecSet(1))
    return false;
  if (const xbase::CdxTag* fixed = FixedTagInTheWay(true)) {
    ReportFixedTag(fixed);
    return Fatal(TE_WRITE_FAILED);
  }
  bool temporary = false;
  if (!BeginChange(&temporary)) {
    ReleaseLock();
    return false;
  }
  CTableOpenState* state = State();
  const int32_t recNo = m_lRecNo;
  bool failed = false;
  if (m_pTable->m_bIndexing != 0) {
    if (!m_pTable->LockIndex(0)) {
      const int16_t code = m_pTable->m_nLastError;
      EndChange(temporary);
      ReleaseLock();
      m_nLastError = code;
      return false;
    }
    // Every tag goes from the keys of the live record to those of the
    // deleted one: the dictionary's tags lose it, a tag without a filter
    // keeps it.
    state->oldRecord = state->record;
    state->oldRecordNo = state->recordNo;
    xbase::DbfFile::SetDeleted(state->record, true);
    failed = ChangeKeys(recNo) != KeyChange::kDone;
    if (!failed && !PutIntoDeletedTag(recNo)) {
      UndoKeyChanges(recNo, state->keptTags.size());
      failed = true;
    }
    if (failed)
      RestoreOldRecord();
  } else {
    xbase::DbfFile::SetDeleted(state->record, true);
  }
  if (m_pTable->m_bIndexing != 0 && !m_pTable->UnlockIndex())
    failed = true;
  if (!failed)
    failed = !state->data->WriteRecord(static_cast<uint32_t>(recNo), state->record);
  EndChange(temporary);
  ReleaseLock();
  if (failed) {
    state->recordNo = 0;
    return Fatal(TE_WRITE_FAILED);
  }
  m_lRecNo = 0;
  m_lUncheckedRecNo = 0;
  m_nLastError = TE_OK;
  state->data->BlankRecord(state->record);
  state->recordNo = 0;
  m_pExchangeBuffer = nullptr;
  FieldExchange(0);
  return true;
}

// ---- ReRead

bool CStoreObj::ReRead() {
  if (!CurRecSet(1))
    return false;
  m_nLastError = TE_OK;
  Load();
  return true;
}
