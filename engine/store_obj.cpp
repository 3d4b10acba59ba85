// CStoreObj: attaching, re-validating the current record and every move.
#include "engine/store_obj.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/data_dictionary.h"
#include "engine/index.h"
#include "engine/key_obj.h"
#include "engine/record_checks.h"
#include "engine/table.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"
#include "xbase/expression.h"

namespace {

// How many entries ahead of a walk in index order its records are fetched.
constexpr int kReadAhead = 4;

}  // namespace

// The table is attached first because SetOrderIndex accepts an order only if it belongs to
// m_pTable. If attaching fails, m_pTable stays null, the order is dropped too, and m_nLastError
// still holds the reason, since SetOrderIndex does not touch it.
CStoreObj::CStoreObj(CTable* table, CIndex* order, CFreezer* freezer) : m_pFreezer(freezer) {
  SetSourceTable(table);
  SetOrderIndex(order);
}

CStoreObj::~CStoreObj() {
  // The lock goes before the detach, because ReleaseLock reaches the lock through the table's open
  // state.
  ReleaseLock();
  if (m_pTable != nullptr)
    m_pTable->DetachStoreObj(this);
}

// An object is attached to one table at most: a second call is refused, even for the same table.
// m_pTable is set only after AttachStoreObj succeeds, so the destructor detaches only what was
// attached.
bool CStoreObj::SetSourceTable(CTable* table) {
  m_nLastError = TE_OK;
  if (m_pTable != nullptr) {
    m_nLastError = TE_STORE_OBJS_ATTACHED;
    return false;
  }
  if (table == nullptr || table->GetObjType() != OT_TABLE) {
    m_nLastError = TE_INVALID_TABLE;
    return false;
  }
  if (!table->AttachStoreObj(this)) {
    m_nLastError = TE_CANNOT_ATTACH;
    return false;
  }
  m_pTable = table;
  return true;
}

// An order that is null, not an index or of another table is dropped without an error, and moves
// then go by record number.
void CStoreObj::SetOrderIndex(CIndex* order) {
  m_pOrder = nullptr;
  m_pOrderTag = nullptr;
  if (order == nullptr || order->GetObjType() != OT_INDEX || m_pTable == nullptr ||
      order->m_pTable != m_pTable) {
    return;
  }
  m_pOrder = order;
  m_pOrderTag = order->m_pTag;
}

void CStoreObj::UseCurrentFreezer() {
  m_pFreezer = m_pTable != nullptr ? m_pTable->GetFreezer() : nullptr;
}

// The base exchanges nothing. Direction 0 loads members from the exchange buffer, direction 1
// stores into it.
void CStoreObj::FieldExchange(int /*direction*/) {}

// ---- Helpers

CTableOpenState* CStoreObj::State() const {
  return m_pTable != nullptr ? m_pTable->m_pOpenState.get() : nullptr;
}

bool CStoreObj::TableOpen() const {
  return m_pTable != nullptr && m_pTable->IsDataOpen();
}

xbase::CdxTag* CStoreObj::OrderTag() const {
  // The order's tag as the table has it open now, so that a reopened table
  // never leaves the object with a tag of files already closed.
  return m_pOrder != nullptr ? m_pOrder->m_pTag : nullptr;
}

// The code is stored before the dictionary's handler is called. The result is false in every case,
// so that callers can return it directly.
bool CStoreObj::Fatal(int16_t code) {
  m_nLastError = code;
  if (m_pTable != nullptr && m_pTable->m_pDictionary != nullptr &&
      m_pTable->m_pDictionary->m_pfnErrorHandler != nullptr) {
    m_pTable->m_pDictionary->m_pfnErrorHandler(m_pTable, code);
  }
  return false;
}

bool CStoreObj::IndexLockRefused() {
  m_nLastError = m_pTable->m_nLastError;
  return false;
}

// The lock is known only by m_lRecNo, so this must run before m_lRecNo changes. Only shared use
// has a record lock to undo in the file; the flag is cleared in either case.
void CStoreObj::ReleaseLock() {
  if (m_bRecLocked == 0)
    return;
  if (TableOpen() && m_pTable->m_shareMode == SMC_SHARED) {
    State()->data->locks().UnlockRecord(static_cast<uint32_t>(m_lRecNo));
  }
  m_bRecLocked = 0;
}

// Loads the members from a record of spaces. It borrows the table's scratch buffer, not its record
// buffer, so the record read last stays intact, and then restores the exchange buffer that was set
// before.
void CStoreObj::LoadBlank() {
  CTableOpenState* state = State();
  if (state == nullptr || state->scratch.empty()) {
    FieldExchange(0);
    return;
  }
  std::fill(state->scratch.begin(), state->scratch.end(), ' ');
  char* saved = m_pExchangeBuffer;
  m_pExchangeBuffer = state->scratch.data();
  FieldExchange(0);
  m_pExchangeBuffer = saved;
}

void CStoreObj::Load() {
  m_pExchangeBuffer = nullptr;
  FieldExchange(0);
}

// The common exit of a failed move: no lock, no current record and, if an exchange was asked for,
// blank members. The code is stored last, so that nothing the exchange does to m_nLastError
// outlives it.
bool CStoreObj::LeaveRecord(int exchange, int16_t code) {
  ReleaseLock();
  m_lRecNo = 0;
  m_lUncheckedRecNo = 0;
  if (exchange != 0)
    LoadBlank();
  m_nLastError = code;
  return false;
}

// The object is already without a record when the error handler runs, so a handler that looks at
// it does not find the failed position.
bool CStoreObj::LeaveFatal(int exchange, int16_t code) {
  LeaveRecord(exchange, code);
  return Fatal(code);
}

uint32_t CStoreObj::RecordCount() {
  CTableOpenState* state = State();
  // While the index is held the known count is used as it is; otherwise it is read again, since
  // another program may have appended.
  if (!state->indexHeld)
    state->data->RefreshRecordCount();
  return state->data->record_count();
}

xbase::ReadStatus CStoreObj::ReadRecord(int32_t recNo) {
  CTableOpenState* state = State();
  // Cleared before the read, so that a failed read cannot leave the buffer labelled with a record
  // it no longer holds. CurRecSet relies on this number to skip reads in exclusive use.
  state->recordNo = 0;
  xbase::ReadStatus status = state->data->ReadRecord(static_cast<uint32_t>(recNo), state->record);
  // Another program may have appended since the record count was read.
  if (status == xbase::ReadStatus::kNoSuchRecord && !state->indexHeld && recNo > 0 &&
      static_cast<uint32_t>(recNo) > state->data->record_count() &&
      state->data->RefreshRecordCount()) {
    status = state->data->ReadRecord(static_cast<uint32_t>(recNo), state->record);
  }
  if (status == xbase::ReadStatus::kOk)
    state->recordNo = recNo;
  return status;
}

bool CStoreObj::BufferDeleted() const {
  return xbase::DbfFile::IsDeleted(State()->record);
}

// ---- CurRecSet

bool CStoreObj::CurRecSet(int exchange) {
  // Confirms that the current record still exists and is not deleted, and leaves it in the table's
  // buffer. Members are not loaded on success; on failure a non-zero exchange blanks them. With
  // the table closed the position is kept, unlike in the other failures.
  if (m_lRecNo == 0)
    return LeaveRecord(exchange, TE_NO_RECORD);
  if (!TableOpen())
    return Fatal(TE_TABLE_NOT_OPEN);
  const bool unchecked = m_lUncheckedRecNo == m_lRecNo;
  CTableOpenState* state = State();
  bool live = true;
  // Only in exclusive use can the buffer stand for the file. In shared use the record is read
  // again each time, because another program may have changed or deleted it.
  if (!(m_pTable->m_shareMode == SMC_EXCLUSIVE && state->recordNo == m_lRecNo)) {
    switch (ReadRecord(m_lRecNo)) {
      case xbase::ReadStatus::kOk:
        break;
      case xbase::ReadStatus::kNoSuchRecord:
        live = false;
        break;
      case xbase::ReadStatus::kError:
        return LeaveFatal(exchange, TE_LIBRARY);
    }
  }
  if (!live || BufferDeleted()) {
    // A record that a tag listed as live, unread until now, is the damage
    // that the move would have met had it read the record.
    if (unchecked && TagsTellLiveRecords())
      return TagEntryMismatch(m_lRecNo, exchange);
    return LeaveRecord(exchange, TE_NO_RECORD);
  }
  // The checks that FoundUnchecked put off are made here, at the first real read of the record.
  if (unchecked && !CheckReachedRecord(exchange))
    return false;
  m_nLastError = TE_OK;
  return true;
}

char* CStoreObj::BufferForFieldRead() {
  // A field read straight from the table's buffer (not from an exchange the
  // engine runs) of a record a move left unread or unchecked: the record is
  // read and checked first, and one that fails gives blanks.
  CTableOpenState* state = State();
  // Once the record has passed, m_lUncheckedRecNo is 0 and later field reads go straight to the
  // buffer. With no current record both numbers are 0, so CurRecSet fails and blanks are given.
  // The exchange is 0 because another value would run FieldExchange in the middle of this field
  // read.
  if (m_lUncheckedRecNo == m_lRecNo && !CurRecSet(0)) {
    std::fill(state->scratch.begin(), state->scratch.end(), ' ');
    return state->scratch.data();
  }
  return state->record.data();
}

bool CStoreObj::CheckReachedRecord(int exchange) {
  // Cleared first, so that the checks are made once for each move.
  m_lUncheckedRecNo = 0;
  const xbase::CdxTag* tag = m_pUncheckedIndex != nullptr ? m_pUncheckedIndex->m_pTag : nullptr;
  // A tag rebuilt since holds the keys the records make; one that another
  // program may change tells nothing (TagEntryFits).
  if (tag != nullptr && tag == m_pUncheckedTag && TagsTellLiveRecords()) {
    std::array<uint8_t, 256> key{};  // CDX keys are at most 240 bytes
    const size_t length = m_uncheckedKey.size();
    // The record's key is compared with the copy taken at the move, not with the tag's current
    // entry, as the tag may have moved since. The length is tested first to keep the comparison
    // within the local key buffer.
    const bool agrees =
        length <= key.size() &&
        tag->KeyOf(reinterpret_cast<const uint8_t*>(State()->record.data()), key.data()) &&
        std::memcmp(key.data(), m_uncheckedKey.data(), length) == 0;
    if (!agrees)
      return TagEntryMismatch(m_lRecNo, exchange);
  }
  return RecordValuesFit(exchange);
}

// ---- Checks of what is read (record_checks.h)

bool CStoreObj::RecordValuesFit(int exchange) {
  CTableDamage damage;
  if (!FindBadValue(*m_pTable, State()->record.data(), &damage))
    return true;
  damage.recNo = m_lRecNo;
  // The damage is noted before LeaveFatal, so that the error handler can already read which
  // record, column and text are wrong.
  m_pTable->m_damage = damage;
  ForgetDamagedRecord();
  return LeaveFatal(exchange, TE_BAD_VALUE);
}

void CStoreObj::ForgetDamagedRecord() {
  // Nothing reads a damaged record's values from the buffer afterwards.
  CTableOpenState* state = State();
  state->data->BlankRecord(state->record);
  // With no record number on the buffer, the next CurRecSet has to read the file again, even in
  // exclusive use.
  state->recordNo = 0;
}

// When this holds, a tag entry that leads to a missing or deleted record, or to one with another
// key, is damage. When it does not, the same finding may only mean that another program made a
// change between two reads.
bool CStoreObj::TagsTellLiveRecords() const {
  return State()->indexHeld && m_pTable->m_bIndexing != 0;
}

bool CStoreObj::TagEntryFits(const xbase::CdxTag* tag, bool live) const {
  // Only where the tag cannot change under us: in shared use another
  // program may change a record between our reads of the tag and of it.
  if (!TagsTellLiveRecords())
    return true;
  return live && KeyAgreesWithRecord(*tag, State()->record.data());
}

bool CStoreObj::TagEntryMismatch(int32_t recNo, int exchange) {
  // Starts from an empty description, so that the column and text of an earlier bad value do not
  // appear beside this record number.
  m_pTable->m_damage = CTableDamage{};
  m_pTable->m_damage.recNo = recNo;
  ForgetDamagedRecord();
  return LeaveFatal(exchange, TE_KEY_MISMATCH);
}

// ---- Goto by navigation

bool CStoreObj::Found(int32_t recNo, int exchange) {
  // Expects the record to be in the table's buffer already. Its values are checked before Load, so
  // that a bad value does not reach the members.
  m_lRecNo = recNo;
  m_lUncheckedRecNo = 0;
  if (!RecordValuesFit(exchange))
    return false;
  m_nLastError = TE_OK;
  if (exchange != 0)
    Load();
  return true;
}

bool CStoreObj::FoundUnchecked(CIndex* index, int32_t recNo) {
  const xbase::CdxTag* tag = index->m_pTag;
  m_lRecNo = recNo;
  m_lUncheckedRecNo = recNo;
  m_pUncheckedIndex = index;
  m_pUncheckedTag = tag;
  const uint8_t* key = tag->current_key();
  // The key is copied because current_key follows the tag. The tag must therefore still stand on
  // the entry of recNo when this is called.
  m_uncheckedKey.assign(key, key + tag->key_length());
  m_nLastError = TE_OK;
  return true;
}

bool CStoreObj::PlaceUnread(int32_t recNo) {
  // An entry naming no record of the file is damage the tag alone shows.
  if (recNo < 1 || static_cast<uint32_t>(recNo) > RecordCount())
    return TagEntryMismatch(recNo, 0);
  // The move ends without touching the data file: the tag vouches for the record until CurRecSet
  // or a field read needs it. Callers come here only with exchange 0 and while TagsTellLiveRecords
  // holds.
  return FoundUnchecked(m_pOrder, recNo);
}

bool CStoreObj::Goto(NavCtrl nav, int exchange) {
  if (!TableOpen())
    return Fatal(TE_TABLE_NOT_OPEN);
  // Every move gives up the lock of the record it leaves, while m_lRecNo still names it.
  ReleaseLock();
  switch (nav) {
    case NC_NONE:
      m_lRecNo = 0;
      m_lUncheckedRecNo = 0;
      m_nLastError = TE_OK;
      if (exchange != 0)
        LoadBlank();
      return true;
    case NC_FIRST:
    case NC_LAST:
      // The path is chosen by the tag that is open now, so an order whose index has no open tag is
      // walked by record number.
      return OrderTag() != nullptr ? EdgeInOrder(nav == NC_FIRST, exchange)
                                   : EdgeInRecords(nav == NC_FIRST, exchange);
    case NC_NEXT:
    case NC_PREV:
      return OrderTag() != nullptr ? StepInOrder(nav == NC_NEXT, exchange)
                                   : StepInRecords(nav == NC_NEXT, exchange);
  }
  return LeaveFatal(exchange, TE_LIBRARY);
}

// Reads `recNo`; `live` tells whether it is a record that is not deleted.
bool CStoreObj::ReadCandidate(int32_t recNo, bool* live) {
  *live = false;
  const xbase::ReadStatus status = ReadRecord(recNo);
  if (status == xbase::ReadStatus::kError)
    return false;
  *live = status == xbase::ReadStatus::kOk && !BufferDeleted();
  return true;
}

// Finds the first or last entry whose record is live. The index is locked only around each tag
// operation and not while records are read. A record number of 0 stands for the end of the tag and
// ends the loop with TE_NO_RECORD.
bool CStoreObj::EdgeInOrder(bool first, int exchange) {
  xbase::CdxTag* tag = OrderTag();
  if (!m_pTable->LockIndex(1))
    return LeaveRecord(exchange, m_pTable->m_nLastError);
  const bool placed = first ? tag->Top() : tag->Bottom();
  int32_t recNo = placed && !tag->eof() ? static_cast<int32_t>(tag->current_record()) : 0;
  m_pTable->UnlockIndex();
  if (!placed)
    return LeaveFatal(exchange, TE_LIBRARY);
  while (recNo > 0) {
    if (exchange == 0 && TagsTellLiveRecords())
      return PlaceUnread(recNo);
    bool live = false;
    if (!ReadCandidate(recNo, &live))
      return LeaveFatal(exchange, TE_LIBRARY);
    if (!TagEntryFits(tag, live))
      return TagEntryMismatch(recNo, exchange);
    // With exchange 0 the record has been read, but the check of its values is still left to the
    // first use.
    if (live)
      return exchange == 0 ? FoundUnchecked(m_pOrder, recNo) : Found(recNo, exchange);
    if (!m_pTable->LockIndex(1))
      return LeaveRecord(exchange, m_pTable->m_nLastError);
    int64_t moved = 0;
    const bool stepped = tag->Skip(first ? 1 : -1, &moved);
    recNo = stepped && moved != 0 && !tag->eof() ? static_cast<int32_t>(tag->current_record()) : 0;
    m_pTable->UnlockIndex();
    if (!stepped)
      return LeaveFatal(exchange, TE_LIBRARY);
  }
  return LeaveRecord(exchange, TE_NO_RECORD);
}

bool CStoreObj::EdgeInRecords(bool first, int exchange) {
  const int32_t count = static_cast<int32_t>(RecordCount());
  int32_t recNo = first ? 1 : count;
  // An empty table skips the loop in both directions: the first record would be 1, above the count
  // 0, and the last would be 0.
  while (recNo >= 1 && recNo <= count) {
    bool live = false;
    if (!ReadCandidate(recNo, &live))
      return LeaveFatal(exchange, TE_LIBRARY);
    if (live)
      return Found(recNo, exchange);
    recNo += first ? 1 : -1;
  }
  return LeaveRecord(exchange, TE_NO_RECORD);
}

bool CStoreObj::StepInRecords(bool forward, int exchange) {
  // The step starts from a live current record, so without one it fails instead of starting at an
  // end. With 7 records, 6 of them deleted, a step forward from 5 skips it and gives 7; the next
  // step gives TE_END_OF_TABLE and leaves no current record.
  if (!CurRecSet(exchange))
    return false;
  const int32_t count = static_cast<int32_t>(RecordCount());
  int32_t recNo = m_lRecNo;
  for (;;) {
    recNo += forward ? 1 : -1;
    if (recNo < 1)
      return LeaveRecord(exchange, TE_BEGIN_OF_TABLE);
    if (recNo > count)
      return LeaveRecord(exchange, TE_END_OF_TABLE);
    bool live = false;
    if (!ReadCandidate(recNo, &live))
      return LeaveFatal(exchange, TE_LIBRARY);
    if (live)
      return Found(recNo, exchange);
  }
}

bool CStoreObj::StepInOrder(bool forward, int exchange) {
  xbase::CdxTag* tag = OrderTag();
  // Unlike in EdgeInOrder, the index lock is held over the whole step, record reads included, so
  // each way out has to unlock it.
  if (!m_pTable->LockIndex(1))
    return LeaveRecord(exchange, m_pTable->m_nLastError);
  // The tag belongs to the index and not to this object, so a search or another store object may
  // have moved it. It is then placed again by the current record's key together with its record
  // number, which tells apart entries with equal keys. If it still stands on the record, the
  // record is not read again.
  if (tag->eof() || tag->current_record() != m_lRecNo) {
    if (!CurRecSet(exchange)) {
      m_pTable->UnlockIndex();
      return false;
    }
    uint8_t* key = State()->keyA.data();
    tag->key_expression()->EvaluateKey(reinterpret_cast<const uint8_t*>(State()->record.data()),
                                       key);
    const xbase::CdxSeekResult placed = tag->Go(key, static_cast<uint32_t>(m_lRecNo));
    if (placed == xbase::CdxSeekResult::kError) {
      m_pTable->UnlockIndex();
      return LeaveFatal(exchange, TE_LIBRARY);
    }
    // The record is live but the tag has no entry for it under its present key, so there is no
    // place to step from.
    if (placed != xbase::CdxSeekResult::kFound || tag->current_record() != m_lRecNo) {
      m_pTable->UnlockIndex();
      return LeaveRecord(exchange, TE_NO_RECORD);
    }
  }
  for (;;) {
    int64_t moved = 0;
    if (!tag->Skip(forward ? 1 : -1, &moved)) {
      m_pTable->UnlockIndex();
      return LeaveFatal(exchange, TE_LIBRARY);
    }
    if (moved == 0 || tag->eof()) {
      m_pTable->UnlockIndex();
      return LeaveRecord(exchange, forward ? TE_END_OF_TABLE : TE_BEGIN_OF_TABLE);
    }
    const int32_t recNo = static_cast<int32_t>(tag->current_record());
    if (exchange == 0 && TagsTellLiveRecords()) {
      m_pTable->UnlockIndex();
      return PlaceUnread(recNo);
    }
    // Records in an index order lie anywhere in the file: fetch the one a
    // few steps on now, so that its read then does not wait on memory.
    State()->data->PrefetchRecord(tag->RecordAhead(forward ? kReadAhead : -kReadAhead));
    bool live = false;
    if (!ReadCandidate(recNo, &live)) {
      m_pTable->UnlockIndex();
      return LeaveFatal(exchange, TE_LIBRARY);
    }
    if (!TagEntryFits(tag, live)) {
      m_pTable->UnlockIndex();
      return TagEntryMismatch(recNo, exchange);
    }
    if (live) {
      m_pTable->UnlockIndex();
      return exchange == 0 ? FoundUnchecked(m_pOrder, recNo) : Found(recNo, exchange);
    }
  }
}

// ---- Reading ahead in record order

void CRecordRun::Clear(size_t recordLength) {
  // Forgets the run but keeps m_bytes, so that the next run can use the memory again.
  m_data = nullptr;
  m_first = 0;
  m_count = 0;
  m_recordLength = recordLength;
}

// A non-null data leaves the records to be read later by ReadPart. A null one means that the
// caller fills the bytes, and ReadPart then reports success without reading.
void CRecordRun::Place(const xbase::DbfFile* data, int32_t first, size_t count) {
  m_data = data;
  m_first = first;
  m_count = count;
  MakeRoom(count);
}

char* CRecordRun::MakeRoom(size_t records) {
  // The bytes are never given back between runs, so that a pass does not
  // clear them again for every run.
  if (m_bytes.size() < records * m_recordLength)
    m_bytes.resize(records * m_recordLength);
  return m_bytes.data();
}

bool CRecordRun::deleted(size_t i) const {
  return xbase::DbfFile::IsDeleted({record(i), m_recordLength});
}

bool CRecordRun::ReadPart(size_t from, size_t to) {
  // The range excludes `to` and is cut at the end of the run: in a run of 100 records, the part
  // from 64 to 128 reads 36. A part that begins past the end counts as read.
  to = std::min(to, m_count);
  if (m_data == nullptr || from >= to)
    return true;
  char* bytes = m_bytes.data() + from * m_recordLength;
  return m_data->ReadRecords(static_cast<uint32_t>(number(from)), static_cast<uint32_t>(to - from),
                             {bytes, (to - from) * m_recordLength}) == xbase::ReadStatus::kOk;
}

bool CStoreObj::ReadAheadInRecords(int most, CRecordRun& run, int exchange) {
  if (!TableOpen())
    return Fatal(TE_TABLE_NOT_OPEN);
  CTableOpenState* state = State();
  run.Clear(state->record.size());
  // Records in index order do not follow one another in the file, so the run stays empty and the
  // call still succeeds.
  if (OrderTag() != nullptr)
    return true;
  ReleaseLock();
  // What StepInRecords does first, and then reads the records after.
  if (!CurRecSet(exchange))
    return false;
  const int32_t count = static_cast<int32_t>(RecordCount());
  const int32_t first = m_lRecNo + 1;
  // With 100 records, record 97 current and most 64, the span is 3: records 98 to 100. A negative
  // most, or a current record at or past the count, gives 0.
  const size_t span = static_cast<size_t>(std::clamp(count - m_lRecNo, 0, std::max(most, 0)));
  xbase::DbfFile& data = *state->data;
  if (!data.holds_unwritten_records()) {
    run.Place(&data, first, span);
    return true;
  }
  // Some records are only in this program's buffers: read one by one now,
  // through them.
  run.Place(nullptr, first, span);
  for (size_t i = 0; i < span; ++i) {
    // Each read replaces the table's buffer and its recordNo, while m_lRecNo stays. CurRecSet then
    // sees that the current record is no longer the one in the buffer and reads it again.
    if (ReadRecord(first + static_cast<int32_t>(i)) != xbase::ReadStatus::kOk) {
      run.m_count = i;  // the next move reads it again and reports the failure
      break;
    }
    std::memcpy(run.MakeRoom(span) + i * run.m_recordLength, state->record.data(),
                run.m_recordLength);
  }
  return true;
}

bool CStoreObj::GotoReadAhead(const CRecordRun& run, size_t n, int exchange) {
  if (!TableOpen())
    return Fatal(TE_TABLE_NOT_OPEN);
  ReleaseLock();
  CTableOpenState* state = State();
  // The run must have been made with the record length that the table has now, as the copy below
  // takes a whole record.
  if (n >= run.size() || run.m_recordLength != state->record.size())
    return LeaveFatal(exchange, TE_LIBRARY);
  // A deleted record ends the move and loses the position, so a caller going through a run passes
  // over the deleted ones itself.
  if (run.deleted(n))
    return LeaveRecord(exchange, TE_NO_RECORD);
  std::memcpy(state->record.data(), run.record(n), state->record.size());
  // The buffer is labelled as if the record had been read from the file, so that CurRecSet in
  // exclusive use accepts it.
  state->recordNo = run.number(n);
  return Found(run.number(n), exchange);
}

// Fills only the members: the position, the table's buffer, m_nLastError and m_damage stay as they
// are, even when a bad value is found. `record` must hold a whole record of this table.
bool CStoreObj::LoadFromRecord(const char* record) {
  if (!TableOpen() || record == nullptr)
    return false;
  CTableDamage damage;
  if (FindBadValue(*m_pTable, record, &damage))
    return false;
  LoadFromCheckedRecord(record);
  return true;
}

void CStoreObj::LoadFromCheckedRecord(const char* record) {
  char* saved = m_pExchangeBuffer;
  // A load only reads the buffer it exchanges with.
  m_pExchangeBuffer = const_cast<char*>(record);
  FieldExchange(0);
  m_pExchangeBuffer = saved;
}

// ---- Goto by record address

bool CStoreObj::Goto(CRecAddr& addr, int exchange) {
  // Released before the new number is taken over, as the lock is that of the old record.
  ReleaseLock();
  m_lRecNo = addr.m_lRecNo;
  if (!CurRecSet(exchange))
    return false;
  return Found(m_lRecNo, exchange);
}

// ---- Keys

bool CStoreObj::ValidKey(const CKeyObj* key) const {
  // The later key code uses the index's tag without testing it again, so a key whose index has no
  // open tag is refused here.
  return key != nullptr && key->GetObjType() == OT_KEYOBJ && key->m_pIndex != nullptr &&
         key->m_pIndex->m_pTable == m_pTable && key->m_pIndex->m_pTag != nullptr;
}

int CStoreObj::PartialLength(const CKeyObj* key) const {
  const CIndex* index = key->m_pIndex;
  const int full = index->m_nKeyLength;
  const int f = key->m_nComponents;
  const int h = key->m_nExtraChars;
  if (f <= 0 && h <= 0)
    return full;
  const auto through = [index, full](int n) {
    if (n <= 0)
      return 0;
    if (n > static_cast<int>(index->m_keyLengths.size()))
      return full;
    return static_cast<int>(index->m_keyLengths[static_cast<size_t>(n - 1)]);
  };
  // With components of 8 and 15 key bytes, m_keyLengths is {8, 23}. One whole component and 4
  // characters give 12. No whole component and 10 characters give 8, as the characters cannot run
  // into the component after the one they belong to.
  return std::min({through(f) + h, through(f + 1), full});
}

int CStoreObj::FillSearchKey(CKeyObj* key, uint8_t* out) {
  CTableOpenState* state = State();
  // Fields that FillKey does not write count as blank. The key is built in the scratch buffer, so
  // the current record in the table's buffer is not overwritten.
  std::fill(state->scratch.begin(), state->scratch.end(), ' ');
  char* saved = m_pExchangeBuffer;
  m_pExchangeBuffer = state->scratch.data();
  key->m_pStoreObj = this;
  key->FillKey();
  m_pExchangeBuffer = saved;
  const xbase::Expression* expression = key->m_pIndex->m_pTag->key_expression();
  if (expression == nullptr || expression->KeyLength() <= 0)
    return 0;
  // The whole key is written to `out`, even for a partial key; only the returned length tells how
  // much of it counts. 0 means that there is nothing to search with.
  expression->EvaluateKey(reinterpret_cast<const uint8_t*>(state->scratch.data()), out);
  return PartialLength(key);
}

namespace {

// The smallest key above every key that starts with the first `length`
// bytes of `key`: its last byte raised by one, carrying into the bytes
// before it. False when no such key exists (all bytes 0xFF).
bool RaiseKey(uint8_t* key, int length) {
  // The two bytes 0x41 0xFF become 0x42 0x00. When all bytes are 0xFF they end up as 0, so the key
  // must not be used after a false result.
  for (int i = length - 1; i >= 0; --i) {
    if (key[i] != 0xFF) {
      ++key[i];
      return true;
    }
    key[i] = 0;
  }
  return false;
}

}  // namespace

bool CStoreObj::Goto(CKeyObj* key, CompCtl cc, int exchange) {
  if (!TableOpen())
    return Fatal(TE_TABLE_NOT_OPEN);
  if (m_pTable->m_nIndexes == 0)
    return LeaveRecord(exchange, TE_NO_INDEX);
  m_nLastError = TE_OK;
  ReleaseLock();
  if (!ValidKey(key))
    return LeaveFatal(exchange, TE_LIBRARY);
  uint8_t* search = State()->keyA.data();
  const int length = FillSearchKey(key, search);
  if (length <= 0)
    return LeaveRecord(exchange, TE_EMPTY_KEY);
  bool beyondAll = false;
  // Raising the key turns "greater than" into "at or after": every key with the old prefix lies
  // below the raised one. That is why an equal hit counts for CC_GREATER further down.
  if (cc == CC_GREATER)
    beyondAll = !RaiseKey(search, length);
  if (cc < CC_EQUAL || cc > CC_GREATER)
    return LeaveFatal(exchange, TE_LIBRARY);

  xbase::CdxTag* tag = key->m_pIndex->m_pTag;
  if (!m_pTable->LockIndex(1))
    return LeaveRecord(exchange, m_pTable->m_nLastError);
  bool equal = false;
  bool after = false;  // on a greater key
  bool ok = true;
  if (!beyondAll) {  // else no key stands at or after the search key
    const xbase::CdxSeekResult result = tag->Seek(search, length);
    ok = result != xbase::CdxSeekResult::kError;
    equal = result == xbase::CdxSeekResult::kFound;
    after = ok && !equal && !tag->eof();
  }
  int32_t recNo = 0;
  if (ok) {
    switch (cc) {
      case CC_EQUAL:
        recNo = equal ? static_cast<int32_t>(tag->current_record()) : 0;
        break;
      case CC_LESS_EQUAL:
        if (equal) {
          recNo = static_cast<int32_t>(tag->current_record());
          break;
        }
        [[fallthrough]];
      case CC_LESS:
        // With keys 10, 20 and 30, a search for 25 stands on 30 and steps back to 20. A search for
        // 35 finds nothing at or after it, so the last key, 30, is the answer.
        ok = KeyBefore(tag, equal || after, &recNo);
        break;
      case CC_GREATER_EQUAL:
      case CC_GREATER:
        recNo = equal || after ? static_cast<int32_t>(tag->current_record()) : 0;
        break;
    }
  }
  m_pTable->UnlockIndex();
  if (!ok)
    return LeaveFatal(exchange, TE_LIBRARY);
  if (recNo <= 0)
    return LeaveRecord(exchange, TE_NO_RECORD);
  m_lRecNo = recNo;
  if (!CurRecSet(exchange)) {
    // CurRecSet has already cleared m_lRecNo, so the local number names the record. Where the tag
    // could not have changed meanwhile, an entry that leads to no live record is reported as
    // damage; otherwise the plain TE_NO_RECORD stands.
    if (m_nLastError == TE_NO_RECORD && !TagEntryFits(tag, false))
      return TagEntryMismatch(recNo, exchange);
    return false;
  }
  if (!TagEntryFits(tag, true))
    return TagEntryMismatch(recNo, exchange);
  return Found(recNo, exchange);
}

// The caller holds the index lock. False means that the tag failed; true with a record number of 0
// means that no key lies before the search key.
bool CStoreObj::KeyBefore(xbase::CdxTag* tag, bool onKey, int32_t* recNo) {
  *recNo = 0;
  if (onKey) {
    int64_t moved = 0;
    if (!tag->Skip(-1, &moved))
      return false;
    if (moved != 0 && !tag->eof())
      *recNo = static_cast<int32_t>(tag->current_record());
    return true;
  }
  // No key at or after the search key: the last key.
  if (!tag->Bottom())
    return false;
  if (!tag->eof())
    *recNo = static_cast<int32_t>(tag->current_record());
  return true;
}

bool CStoreObj::Compare(CKeyObj* key, CompCtl cc) {
  if (m_lRecNo == 0) {
    m_nLastError = TE_NO_RECORD;
    return false;
  }
  if (!TableOpen())
    return Fatal(TE_TABLE_NOT_OPEN);
  m_nLastError = TE_OK;
  if (!ValidKey(key))
    return Fatal(TE_LIBRARY);
  CTableOpenState* state = State();
  xbase::CdxTag* tag = key->m_pIndex->m_pTag;
  uint8_t* recordKey = state->keyB.data();
  const int keyLength = key->m_pIndex->m_nKeyLength;
  // If the tag stands on the current record, its key is taken from there and the record need not
  // be read. The copy in keyB leaves keyA free for the search key.
  if (!tag->eof() && tag->current_record() == m_lRecNo) {
    std::memcpy(recordKey, tag->current_key(), static_cast<size_t>(keyLength));
  } else {
    if (!CurRecSet(1))
      return false;
    tag->key_expression()->EvaluateKey(reinterpret_cast<const uint8_t*>(state->record.data()),
                                       recordKey);
  }
  uint8_t* given = state->keyA.data();
  const int length = FillSearchKey(key, given);
  if (length <= 0) {
    m_nLastError = TE_EMPTY_KEY;
    return false;
  }
  // Byte order is the tag's order (numeric and date keys are stored so that
  // it is also the order of their values).
  const int order = std::memcmp(recordKey, given, static_cast<size_t>(length));
  // The record stands on the left: CC_LESS asks whether its key is below the given one. Only
  // `length` bytes count, so a partial key equals every record key that starts with it.
  switch (cc) {
    case CC_EQUAL:
      return order == 0;
    case CC_LESS:
      return order < 0;
    case CC_LESS_EQUAL:
      return order <= 0;
    case CC_GREATER_EQUAL:
      return order >= 0;
    case CC_GREATER:
      return order > 0;
  }
  return Fatal(TE_LIBRARY);
}

// ---- Relative position

double CStoreObj::GetRelPosition() {
  if (!CurRecSet(0))
    return -1.0;
  xbase::CdxTag* tag = OrderTag();
  if (tag == nullptr) {
    const uint32_t count = RecordCount();
    if (count <= 1)
      return 0.0;
    // Record 3 of 5 gives 2 / 4 = 0.5, the first record 0.0 and the last 1.0. Deleted records
    // count as places too.
    return static_cast<double>(m_lRecNo - 1) / static_cast<double>(count - 1);
  }
  uint8_t* key = State()->keyA.data();
  tag->key_expression()->EvaluateKey(reinterpret_cast<const uint8_t*>(State()->record.data()), key);
  if (!m_pTable->LockIndex(1))
    return -1.0;
  double fraction = -1.0;
  // The record number picks the right entry among equal keys. -1.0 tells the caller that the
  // record has no position in the order.
  if (tag->Go(key, static_cast<uint32_t>(m_lRecNo)) != xbase::CdxSeekResult::kFound ||
      !tag->Position(&fraction)) {
    fraction = -1.0;
  }
  m_pTable->UnlockIndex();
  return fraction;
}

bool CStoreObj::SetRelPosition(double pos, int exchange) {
  if (!TableOpen())
    return Fatal(TE_TABLE_NOT_OPEN);
  // Written as a negated range so that NaN, for which both comparisons are false, is refused as
  // well.
  if (!(pos >= 0.0 && pos <= 1.0))
    return LeaveRecord(exchange, TE_NO_RECORD);
  ReleaseLock();
  xbase::CdxTag* tag = OrderTag();
  if (tag != nullptr) {
    if (!m_pTable->LockIndex(1))
      return LeaveRecord(exchange, m_pTable->m_nLastError);
    const bool placed = tag->SetPosition(pos);
    const int32_t recNo = placed && !tag->eof() ? static_cast<int32_t>(tag->current_record()) : 0;
    m_pTable->UnlockIndex();
    if (recNo <= 0)
      return LeaveRecord(exchange, TE_NO_RECORD);
    // Marked as unchecked even when an exchange follows: CurRecSet then reads the record and makes
    // the checks before Load fills the members.
    FoundUnchecked(m_pOrder, recNo);
    if (exchange != 0) {
      if (!CurRecSet(exchange))
        return false;
      Load();
    }
    m_nLastError = TE_OK;
    return true;
  }
  const int32_t count = static_cast<int32_t>(RecordCount());
  if (count < 1)
    return LeaveRecord(exchange, TE_NO_RECORD);
  // Undoes the formula of GetRelPosition and rounds to the nearest record: with 5 records, 0.5
  // gives 4 * 0.5 + 1.5 = 3.5, cut to 3, and 1.0 gives 5.
  int32_t recNo = static_cast<int32_t>((count - 1) * pos + 1.5);
  recNo = std::min(recNo, count);
  for (; recNo >= 1; --recNo) {
    bool live = false;
    if (!ReadCandidate(recNo, &live))
      return LeaveFatal(exchange, TE_LIBRARY);
    if (live)
      return Found(recNo, exchange);
  }
  // All records from the chosen place back to 1 are deleted, so the nearest live one, if there is
  // one, lies after it and is the first of the table.
  return Goto(NC_FIRST, exchange);
}
