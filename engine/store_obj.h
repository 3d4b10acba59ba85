// CStoreObj: a cursor over one open table, and the record classes of the
// program derived from it.
//
// A store object has a current record (its record number, the CRecAddr it
// derives from; 0 = none), an optional order (one of the table's indexes;
// null = record-number order) and the record buffer of its table, through
// which the derived class exchanges its members with the record.
//
// All store objects of a table share the table's one record buffer, so every
// operation first makes the buffer hold its own record again (CurRecSet). In
// shared use the record is read afresh from the file before every operation,
// so changes by other programs are seen; in exclusive use a record the
// buffer already holds is not read again.
//
// Deleted records are never a current record: record-number order steps over
// them and index order never sees them.
//
// Records on demand. Goto(NavCtrl) and SetRelPosition in index order that
// load no members (exchange 0) only place the object: the record is read
// and checked (its values fit their columns, its key is the tag's entry)
// when something first needs it, through CurRecSet: an FX_ function on the
// table's buffer, ReRead, Locking, Update, Delete, a step that must find
// its place from the record. Where the tag alone tells that a record
// is live (the tags are kept and nobody else can change them: exclusive
// use, or a frozen table) the move does not read the record at all;
// elsewhere it reads it to step over deleted ones, and leaves only the
// checks for later. A damaged record so reached fails the first operation
// that needs it, with the code and handler call the move would have had.
//
// Field exchange. The derived class overrides FieldExchange(direction) and
// calls one FX_ function per field with the field's number, its member and
// the direction: 0 loads (record buffer -> member), 1 stores (member ->
// record buffer). Text is code page 866 in the file and 1251 in the members;
// every character is translated both ways (0 stays 0). On this 64-bit
// platform FX_Int exchanges a 16-bit int16_t and FX_Long a 32-bit int32_t,
// the widths of the original's int and long.
//
// Each FX_ function comes in three forms: by field number (not checked:
// 0 <= number < the table's field count is the caller's duty), by CField*
// and by field name (both do nothing when the field is not the table's).
//
// Every operation answers success as a bool and leaves its code in
// m_nLastError (engine_codes.h). Not-found outcomes (-50, -53, -54, -91,
// -93), refused locks (-51), duplicates (-52) and frozen tables (-55) only
// set the code; a closed table (-34), write failures (-4) and table-library
// failures (-10000) also call the dictionary's error handler with the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/database_static_obj.h"
#include "engine/engine_codes.h"
#include "engine/rec_addr.h"
#include "runtime/date.h"

class CField;
class CFreezer;
class CIndex;
class CKeyObj;
class CTable;
struct CTableOpenState;

namespace xbase {
class CdxTag;
class DbfFile;
enum class ReadStatus;
}  // namespace xbase

// Moves of Goto(NavCtrl).
enum NavCtrl {
  NC_FIRST = 1,
  NC_LAST = 2,
  NC_NEXT = 3,
  NC_PREV = 4,
  NC_NONE = 5,  // leave the record: no current record
};

// The relation sought by Goto(CKeyObj*) and tested by Compare.
enum CompCtl {
  CC_EQUAL = 0,
  CC_LESS = 1,
  CC_LESS_EQUAL = 2,
  CC_GREATER_EQUAL = 3,
  CC_GREATER = 4,
};

// Locking's request.
enum LockCtrl {
  LC_LOCK = 1,
  LC_UNLOCK = 2,
};

// The records of one table that the next moves in record-number order
// would read, as CStoreObj::ReadAheadInRecords gives them: records first()
// to first() + size() - 1, deleted ones among them, side by side as they
// lie in the file. Their bytes are read either at once, or part by part
// by ReadPart, on threads of their own; a record is used only once read.
class CRecordRun {
 public:
  size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  int32_t first() const { return m_first; }
  int32_t number(size_t i) const { return m_first + static_cast<int32_t>(i); }
  const char* record(size_t i) const { return m_bytes.data() + i * m_recordLength; }
  // Whether record i, once read, is marked deleted: moves step over it.
  bool deleted(size_t i) const;

  // Reads records `from` to `to` - 1 of the run, unless they are read
  // already; false when the read failed. Parts that do not overlap may be
  // read on several threads at once.
  bool ReadPart(size_t from, size_t to);

 private:
  friend class CStoreObj;
  // An empty run for records of `recordLength` bytes.
  void Clear(size_t recordLength);
  // Records `first` to `first` + `count` - 1, read from `data` by ReadPart
  // (null: read by the caller now, through the room MakeRoom makes).
  void Place(const xbase::DbfFile* data, int32_t first, size_t count);
  char* MakeRoom(size_t records);

  const xbase::DbfFile* m_data = nullptr;
  int32_t m_first = 0;
  size_t m_count = 0;
  size_t m_recordLength = 0;
  std::vector<char> m_bytes;  // room for the records, the run's first
};

class CStoreObj : public CRecAddr {
 public:
  // No record; works under `freezer`; then SetSourceTable(table) and
  // SetOrderIndex(order), whose failures only set m_nLastError.
  explicit CStoreObj(CTable* table = nullptr, CIndex* order = nullptr, CFreezer* freezer = nullptr);
  // Gives up a held record lock and detaches from the table.
  ~CStoreObj() override;
  CStoreObj(const CStoreObj&) = delete;
  CStoreObj& operator=(const CStoreObj&) = delete;

  ObjectType GetObjType() const override { return OT_STOREOBJ; }

  // Attaches to `table`: -70 when a table is already set, -30 for null or an
  // object that is not a table, -71 when the table cannot take the object.
  bool SetSourceTable(CTable* table);
  // Order = `order` when it is one of the table's indexes, else
  // record-number order. Takes the index's tag as the table has it open
  // now: set the order after opening the table, and again after reopening.
  void SetOrderIndex(CIndex* order);

  // ---- Moves. With `exchange` non-zero a record found is loaded into the
  // members (FieldExchange(0)); a move that ends without a record loads a
  // blank record. Every move first gives up a held record lock.

  // NC_FIRST, NC_LAST, NC_NEXT, NC_PREV in the order; NC_NONE leaves the
  // record. No record: -50 (-54 past the end with NC_NEXT, -53 before the
  // beginning with NC_PREV), and no current record.
  bool Goto(NavCtrl nav, int exchange);
  // To the record of `addr`: -50 when it does not exist or is deleted.
  bool Goto(CRecAddr& addr, int exchange);
  // To a key of `key`'s index (not the order) in relation `cc` to the key
  // that key->FillKey() gives:
  //   CC_EQUAL          the first equal key;
  //   CC_LESS           the last key below it;
  //   CC_LESS_EQUAL     the first equal key, else the last key below it;
  //   CC_GREATER_EQUAL  the first key not below it;
  //   CC_GREATER        the first key above every key that starts with it.
  // Keys compare over the partial key length (CKeyObj). None: -50; a table
  // without indexes: -91; an empty key: -93.
  bool Goto(CKeyObj* key, CompCtl cc, int exchange);

  // ---- Reading ahead in record-number order, for a pass that checks and
  // loads the records on other threads and then takes them in their order.

  // The records that the next `most` moves Goto(NC_NEXT) in record-number
  // order would read, live or deleted, as a run (see CRecordRun), without
  // checking or loading them. The object stays on its current record, which
  // is made current again first, as a move does: when that fails, this
  // fails as the move would (the same code and handler call) and the run is
  // empty. The run ends early at the end of the table, and before a record
  // that cannot be read, which the next move then meets and reports; its
  // bytes are read now when some are in this program's buffers only, else
  // by CRecordRun::ReadPart, while the table is held as it is now. An
  // object with an order reads nothing.
  bool ReadAheadInRecords(int most, CRecordRun& run, int exchange);

  // Moves to record `n` of `run`, which this object read ahead while the
  // table was held as it is now (under the same freeze, or in exclusive
  // use), as the moves to it would have: from its bytes as read, with the
  // same checks, failing as such a move would. A deleted record is no
  // record (-50).
  bool GotoReadAhead(const CRecordRun& run, size_t n, int exchange);

  // Loads the members from `record`, a record of the table as
  // ReadAheadInRecords gave it, when its values pass the checks of a move;
  // false, loading nothing, when one does not: the move that meets the
  // record reports it. Neither reads, nor moves, nor reports, nor touches
  // anything of the table: objects of one table may load on threads of
  // their own at the same time, while nothing changes the open table.
  bool LoadFromRecord(const char* record);

  // Whether the current record's key stands in relation `cc` to `key`'s key
  // (over the partial length). No current record: -50, false.
  bool Compare(CKeyObj* key, CompCtl cc);

  // The current record's place in the order as a fraction from 0 to 1;
  // -1.0 without a current record.
  double GetRelPosition();
  // To the record at fraction `pos` (0 to 1) of the order; -50 outside.
  bool SetRelPosition(double pos, int exchange);

  // ---- Editing. The members are the source of truth: New and Update store
  // them into the record buffer (FieldExchange(1)) before writing. Each
  // change is made under the store object's freezer or, when that does not
  // hold the table, a temporary freeze (-55 after the freeze timeout); its
  // key changes under the index lock.

  // Adds a record from the members, re-using a deleted record when the
  // table keeps the deleted-record tag, else appending. The new record
  // becomes the current one. -52 when a unique key would repeat (nothing is
  // left behind). Needs no record lock and leaves the members as they are.
  bool New();
  // Writes the members into the current record, changing only the tags
  // whose keys changed; nothing is written when nothing changed. Locks the
  // record for the change when it is not locked. -52 leaves file and tags
  // as they were.
  bool Update();
  // Marks the current record deleted and removes its keys; the object then
  // has no record, its members are blank and the record is unlocked.
  bool Delete();
  // Reads the current record afresh and loads it into the members.
  bool ReRead();
  // LC_LOCK locks the current record (read afresh first) against other store
  // objects of this and other programs: -51 when one of them holds it.
  // LC_UNLOCK gives it up. A lock lasts until LC_UNLOCK, the next Goto, the
  // end of Delete or of an Update that took it, or destruction.
  bool Locking(LockCtrl ctl);

  // Work under the freezer that holds the table now (none when a temporary
  // freeze or nobody holds it).
  void UseCurrentFreezer();

  CTable* GetTable() const { return m_pTable; }
  CIndex* GetOrderIndex() const { return m_pOrder; }
  bool IsLocked() const { return m_bRecLocked != 0; }
  // The records of the table's data file, deleted ones included (0 while the
  // table is closed): the size of a pass over the table, for its progress.
  uint32_t GetRecordCount() { return TableOpen() ? RecordCount() : 0; }

  // ---- Field exchange (see the top of this file). direction 0 loads,
  // 1 stores.

  // Store: the column filled with blanks, then the characters of `text` up
  // to its zero, at most min(column length, size). Load: at most
  // min(column length, size - 1) characters and a zero (trailing blanks
  // kept); a size below 1 sets no limit. Only the low 16 bits of size count.
  void FX_String(int field, char* text, long size, int direction);
  void FX_String(CField* field, char* text, long size, int direction);
  void FX_String(const char* field, char* text, long size, int direction);
  // The first character of the column.
  void FX_Char(int field, char& c, int direction);
  void FX_Char(CField* field, char& c, int direction);
  void FX_Char(const char* field, char& c, int direction);
  // Decimal integers; a value that does not fit fills the column with "*".
  void FX_Int(int field, int16_t& value, int direction);
  void FX_Int(CField* field, int16_t& value, int direction);
  void FX_Int(const char* field, int16_t& value, int direction);
  void FX_Long(int field, int32_t& value, int direction);
  void FX_Long(CField* field, int32_t& value, int direction);
  void FX_Long(const char* field, int32_t& value, int direction);
  // Numbers with max(column decimals, field decimals) decimals (at most 15);
  // a value that does not fit fills the column with "*".
  void FX_Double(int field, double& value, int direction);
  void FX_Double(CField* field, double& value, int direction);
  void FX_Double(const char* field, double& value, int direction);
  // As FX_Double, but a value that does not fit its column is not stored:
  // the operation that stores it (New, Update) fails with -4 and the error
  // handler, and nothing is written, so an amount is never corrupted.
  void FX_LongDouble(int field, long double& value, int direction);
  void FX_LongDouble(CField* field, long double& value, int direction);
  void FX_LongDouble(const char* field, long double& value, int direction);
  // "CCYYMMDD"; the empty date (day number 0 or less) is 8 blanks, and an
  // impossible date loads as day number -1.
  void FX_Date(int field, CDate& date, int direction);
  void FX_Date(CField* field, CDate& date, int direction);
  void FX_Date(const char* field, CDate& date, int direction);

  CTable* m_pTable = nullptr;
  CIndex* m_pOrder = nullptr;  // null: record-number order
  int16_t m_bRecLocked = 0;
  int16_t m_nLastError = 0;
  CFreezer* m_pFreezer = nullptr;  // the freezer the object works under
  xbase::CdxTag* m_pOrderTag = nullptr;

 protected:
  // Calls one FX_ function per field (see above); the base does nothing.
  virtual void FieldExchange(int direction);
  // Loads the members from `record`, which LoadFromRecord has loaded
  // from, without checking it again: for a class that loads a few members
  // of every record and the others of some.
  void LoadFromCheckedRecord(const char* record);
  // Makes the table's buffer hold the current record again: -50 (and no
  // current record) when there is none, it does not exist or is deleted.
  bool CurRecSet(int exchange);

 private:
  friend class CTable;
  friend class CFreezer;

  // A field's column in the buffer being exchanged.
  struct Column {
    char* text = nullptr;  // null: not a column of the open table
    int length = 0;
    int decimals = 0;       // of the column
    int fieldDecimals = 0;  // of the field in the dictionary
  };
  enum class KeyChange { kDone, kDuplicate, kFailed };

  CTableOpenState* State() const;
  bool TableOpen() const;
  xbase::CdxTag* OrderTag() const;
  // Sets `code` and calls the error handler with the table; false.
  bool Fatal(int16_t code);
  bool IndexLockRefused();
  void ReleaseLock();

  // Loading the members: from the table's buffer, or blank (from a scratch
  // buffer, leaving the table's buffer as it is).
  void Load();
  void LoadBlank();
  // No current record, `code`; false. LeaveFatal also calls the handler.
  bool LeaveRecord(int exchange, int16_t code);
  bool LeaveFatal(int exchange, int16_t code);
  bool Found(int32_t recNo, int exchange);
  // The current record becomes `recNo`, reached through `index`'s tag (on
  // its entry now), its checks left for CurRecSet.
  bool FoundUnchecked(CIndex* index, int32_t recNo);
  // The same, unread, for an entry of the order where the tags tell that
  // the record is live.
  bool PlaceUnread(int32_t recNo);
  // Whether the tags list live records only, each with its key: they are
  // kept, and nobody else can change the files (see TagEntryFits).
  bool TagsTellLiveRecords() const;
  // The checks a move left for later (FoundUnchecked), on the buffer that
  // holds the current record; false (the record left, the error reported)
  // when it fails them.
  bool CheckReachedRecord(int exchange);
  // The table's buffer for a field read outside an engine's exchange, after
  // the checks a move left (a blank scratch record when they fail).
  char* BufferForFieldRead();
  // The current record's values fit their columns; else -39 with the
  // error handler (the table's m_damage names the value).
  bool RecordValuesFit(int exchange);
  // A record reached through `tag` (`live`: there and not deleted) is the
  // one its entry names; TagEntryMismatch reports -40 with the handler.
  bool TagEntryFits(const xbase::CdxTag* tag, bool live) const;
  bool TagEntryMismatch(int32_t recNo, int exchange);
  // Blanks the table's buffer after a check failed on the record it holds.
  void ForgetDamagedRecord();

  uint32_t RecordCount();
  xbase::ReadStatus ReadRecord(int32_t recNo);
  bool ReadCandidate(int32_t recNo, bool* live);
  bool BufferDeleted() const;

  bool EdgeInOrder(bool first, int exchange);
  bool EdgeInRecords(bool first, int exchange);
  bool StepInOrder(bool forward, int exchange);
  bool StepInRecords(bool forward, int exchange);
  bool KeyBefore(xbase::CdxTag* tag, bool onKey, int32_t* recNo);

  bool ValidKey(const CKeyObj* key) const;
  int PartialLength(const CKeyObj* key) const;
  // The key of `key` in `out`; the length to compare, 0 for an empty key.
  int FillSearchKey(CKeyObj* key, uint8_t* out);

  Column ColumnOf(int field);
  int FieldNumber(const CField* field) const;
  int FieldNumber(const char* name) const;
  static void StoreNumber(const Column& column, long double value, int decimals);

  bool BeginChange(bool* temporary);
  void EndChange(bool temporary);
  int32_t TakeDeletedRecord();
  KeyChange AddKeys(int32_t recNo, int* added);
  void RemoveKeys(int32_t recNo, int count);
  bool PutIntoDeletedTag(int32_t recNo);
  KeyChange ChangeKeys(int32_t recNo);
  void UndoKeyChanges(int32_t recNo, size_t count);
  // Whether kept tag n is another program's unique tag, which lists one
  // record of each value only: a record that takes a value already listed
  // is left out of it, and a value goes when its listed record loses it.
  bool ListsFirstOnly(size_t n) const;
  // A tag the table library cannot evaluate that this change would touch
  // (every one for New and Delete, those whose bytes changed for Update).
  const xbase::CdxTag* FixedTagInTheWay(bool everyChange) const;
  void ReportFixedTag(const xbase::CdxTag* tag);
  // Whether the record bytes some tag reads differ between the old record
  // and the buffer (Update needs the index only then).
  bool AnyTagBytesChanged() const;
  bool WriteChanges();
  void RestoreOldRecord();

  // The buffer the FX_ functions work on; null: the table's record buffer.
  char* m_pExchangeBuffer = nullptr;
  // A store met a value that does not fit its column (FX_LongDouble).
  bool m_bStoreOverflow = false;
  // The record a move placed the object on without checking it (0: none),
  // the index it came through and that entry's key (FoundUnchecked).
  int32_t m_lUncheckedRecNo = 0;
  CIndex* m_pUncheckedIndex = nullptr;
  const xbase::CdxTag* m_pUncheckedTag = nullptr;
  std::vector<uint8_t> m_uncheckedKey;
};
