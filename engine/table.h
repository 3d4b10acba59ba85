// CTable: one table of the data dictionary, a .DBF data file with, when the
// table has indexes, its production .CDX index.
//
// A table opens and closes its files in shared or exclusive use, checks them
// against the dictionary and, when allowed, rebuilds them; it re-indexes,
// packs and empties itself, and keeps the list of store objects (CStoreObj)
// that work on it, which all share its one record buffer.
//
// Sharing between programs: the table lock (xbase/dbf_locks.h) is held
// while the table is frozen in shared use (CFreezer, and the temporary
// freeze of every change), record locks by store objects that lock records,
// and the index lock of the index file around every read and change of its
// tags; each is taken at this engine's own bytes and at the bytes the
// FoxPro family locks for the same purpose. In exclusive use none of these
// locks is taken.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database_static_obj.h"
#include "engine/record_checks.h"
#include "engine/tag_reads.h"

class CDataDictionary;
class CField;
class CFreezer;
class CIndex;
class CRecAddr;
class CStoreObj;

namespace xbase {
class CdxIndex;
class CdxTag;
class DbfFile;
struct CdxTagSpec;
struct Column;
enum class CdxBuildResult;
}  // namespace xbase

// The kind of directory a table file lies in; CDataDictionary::GetFilePath
// gives the directory of each kind.
enum TableType {
  TT_SYS = 1,   // system path
  TT_ADM = 2,   // administrative path
  TT_USER = 3,  // user path
};

// How a table is opened.
enum ShareModeCtl {
  SMC_SHARED = 1,     // other programs may open the table too
  SMC_EXCLUSIVE = 2,  // data and index files opened for exclusive use
};

// How safe OpenAccess and CloseAccess are. OpenAccess: SC_SAFE fails where
// SC_FORCE rebuilds; any value other than SC_SAFE acts as SC_FORCE.
// CloseAccess: SC_SAFE refuses to close a table with locked records or a
// freeze; any other value closes unconditionally.
enum SafetyCtl {
  SC_SAFE = 1,
  SC_FORCE = 2,
};

// The name of the tag that lists exactly the records marked deleted, kept
// by tables whose table line asks for it.
inline constexpr const char* kDeletedRecordTag = "IDELETED";

// Where a field's column lies in the record, with the decimals the field
// exchange needs; offset -1 when the open data file lacks the column.
struct CFieldPlace {
  int offset = -1;
  int length = 0;
  int decimals = 0;       // of the column
  int fieldDecimals = 0;  // of the field in the dictionary
};

// The state a table needs to be opened, made by the dictionary when it reads
// the table line: the data file name and what the open files need.
struct CTableOpenState {
  CTableOpenState();
  ~CTableOpenState();

  std::string fileName;          // data file name without extension
  bool keepsDeletedTag = false;  // the production index has kDeletedRecordTag
  // Key operations need no index lock of their own: frozen in shared use,
  // and always in exclusive use.
  bool indexHeld = false;
  int indexLockMode = 0;  // of the index lock held: 1 reading, 0 writing
  // Changed index blocks stay in memory at UnlockIndex: in exclusive use,
  // and while a freezer holds the table (they are written at Unfreeze).
  bool bufferIndexWrites = false;

  std::unique_ptr<xbase::DbfFile> data;       // null while closed
  std::unique_ptr<xbase::CdxIndex> index;     // the production index, or null
  std::vector<const xbase::Column*> columns;  // the column of each field
  std::vector<CFieldPlace> fieldPlaces;       // the same, by field number
  RecordValueChecks valueChecks;              // what FindBadValue looks at
  xbase::CdxTag* deletedTag = nullptr;        // kDeletedRecordTag, when kept
  // Every tag that New, Update and Delete keep up to date besides the
  // deleted-record tag: the dictionary's indexes in index order, then every
  // other tag of the production index (another program's), in the index's
  // order. The first index-count of them are the dictionary's.
  std::vector<xbase::CdxTag*> keptTags;
  // Tags of the production index whose expressions the table library
  // cannot evaluate (another program's functions), with the record bytes
  // their texts name: left as they are, so a change that would need one of
  // them is refused.
  std::vector<xbase::CdxTag*> fixedTags;
  std::vector<std::vector<RecordSpan>> fixedTagReads;

  // The table's record buffer and the record it holds (0: none, blank).
  std::vector<char> record;
  int32_t recordNo = 0;
  // The record as it was before an Update, with its number.
  std::vector<char> oldRecord;
  int32_t oldRecordNo = 0;
  // A scratch record: blank members are loaded from it and search keys
  // filled into it, without touching the table's buffer.
  std::vector<char> scratch;
  // Per kept tag (as keptTags), the record bytes it can read (tag_reads.h);
  // empty until the tags are bound.
  std::vector<std::vector<RecordSpan>> tagReads;
  // Update's undo of key changes: per tag an old and a new key, and flags.
  std::vector<uint8_t> undoKeys;
  std::vector<uint8_t> undoFlags;
  // Key scratch space, two keys of the longest tag.
  std::vector<uint8_t> keyA;
  std::vector<uint8_t> keyB;
};

// What was found wrong in a table's files, for the message that names it:
// after TE_UNCOUNTED_RECORDS the two counts, after TE_BAD_VALUE the record,
// the column and its text as stored, after TE_KEY_MISMATCH the record, after
// TE_NOT_DATA_FILE for a table of another version the version.
struct CTableDamage {
  uint32_t countedRecords = 0;
  uint64_t recordsInFile = 0;
  int32_t recNo = 0;
  std::string column;
  std::string text;
  // The data file is a table of another dBASE or FoxPro version: its
  // version byte and name ("Visual FoxPro"); 0 and empty otherwise.
  uint8_t otherVersion = 0;
  std::string otherVersionName;
};

// A table: name, description, directory kind, fields and indexes in the
// order of their lines in the dictionary file (their numbers, from 0).
// Constructed only by the dictionary, which owns it.
class CTable : public CDatabaseStaticObj {
 public:
  ~CTable() override;
  ObjectType GetObjType() const override { return OT_TABLE; }

  // Opens the data file and, when the table has indexes, its production
  // index, and checks them: every field's column must be there with the
  // same type, length and decimals (columns the dictionary does not name
  // are allowed), every dictionary tag must be in the index (and
  // kDeletedRecordTag when the table keeps it). True at once when already
  // open in `mode`. Outcomes in m_nLastError:
  //   -35 open in the other mode (it stays open);
  //   -36 the data file exists but cannot be opened (in use, access denied);
  //   -1  out of memory;
  // and, under SC_SAFE only (SC_FORCE rebuilds instead):
  //   -32 the data file is missing;  -37 it is not a data file;
  //   -12 a column differs;  -33 the index cannot be opened;  -14 a tag is
  //   missing.
  // Never rebuilt, whatever the safety: -38, opened exclusively, the data
  // file holds records beyond its header's count (m_damage has both); -37
  // for a table of another dBASE or FoxPro version (Visual FoxPro, dBASE
  // III or IV with memo, ...), which is another program's data, not a
  // damaged file (m_damage names the version).
  // A rebuild creates a missing or unusable data file empty (old records of
  // a file that is not a data file or has differing columns are lost) and
  // creates a missing or unusable index from the records present. A rebuild
  // that fails calls the error handler: -32 (data file), -33 (index).
  bool OpenAccess(ShareModeCtl mode, SafetyCtl safety);
  // Closes the files; true at once when not open. SC_SAFE refuses while a
  // store object holds a record lock (-70) or the table is frozen (-55),
  // both with the error handler. Attached store objects are forgotten (they
  // keep naming the table but have no record). A freeze is not ended.
  bool CloseAccess(SafetyCtl safety);
  // The data file is open. Sets m_nLastError to 0.
  bool IsOpen();
  // Whether New, Update and Delete keep the tags up to date. Switching on
  // needs an open table, switching off one open in SMC_EXCLUSIVE; otherwise
  // -35. Lasts until the next OpenAccess.
  bool EnableIndexing(bool on);
  // A store object of this table holds the record lock on addr's record.
  bool IsRecLocked(CRecAddr& addr);
  // The freezer holding the table; null when none or a temporary freeze
  // holds it.
  CFreezer* GetFreezer();

  // Rebuild every tag from the data file. Need exclusive use: a table open
  // shared fails with -35; a closed one is opened exclusively (SC_FORCE) and
  // closed again. A table without indexes: true, nothing done. Lock
  // refused: -51; duplicate key in a unique tag: -52; other failures:
  // -10000; these three call the error handler.
  bool ReIndex();
  // Removes the records marked deleted, rebuilds every tag and rewrites the
  // header. Fails with -70 while store objects are attached, -55 while
  // frozen; otherwise as ReIndex.
  bool Pack();
  // Empties the table and its tags. -55 while frozen; attached store objects
  // are not checked (they lose their records).
  bool Clear();
  // Hands buffered writes to the system and puts the data file and the
  // index file on disk (fsync). True at once when not open; -10000 with the
  // error handler when it fails.
  bool Commit();
  // The same for the files this table wrote since they were last put on
  // disk, in this opening or an earlier one (a file created or rebuilt,
  // closed and opened again): every buffered write is handed to the system,
  // but a file that was only read is not synced, which would cost a wait
  // for the disk and nothing else.
  bool CommitWrites();
  // Whether the data file or the index file holds writes of this table
  // that are not on disk (those CommitWrites puts there). False when not
  // open.
  bool HasUncommittedWrites() const;
  // Hands buffered writes of the data file and the index file to the
  // system, without waiting for the disk. True at once when not open;
  // -10000 with the error handler when a write fails.
  bool Flush();

  // Field number n; null when n is out of range. Sets m_nLastError to 0.
  CField* GetField(int n);
  // The first field whose name equals name exactly; null when none or when
  // name is null. Sets m_nLastError to 0.
  CField* GetField(const char* name);
  // Index number n; null when n is out of range. Sets m_nLastError to 0.
  CIndex* GetIndex(int n);
  // The first index whose name equals name exactly; null when none or when
  // name is null. Sets m_nLastError to 0.
  CIndex* GetIndex(const char* name);

  // The data file name without extension, as the table line gives it.
  const std::string& GetFileName() const;
  // The path given to the table library: the dictionary's directory of the
  // table's kind followed by the file name (".dbf" and ".cdx" are added
  // there).
  std::string GetDataFilePath() const;

  CDataDictionary* m_pDictionary = nullptr;  // the owner
  int16_t m_nLastError = 0;
  TableType m_tableType = TT_SYS;
  int16_t m_nFields = 0;
  int16_t m_nIndexes = 0;
  // While true, New, Update and Delete keep the tags up to date.
  int16_t m_bIndexing = 1;
  // One field per field number.
  std::vector<CField*> m_fields;
  // One index per index number, followed by one null entry; empty when the
  // table has no index.
  std::vector<CIndex*> m_indexes;
  // The freezer that holds the table, TemporaryFreeze(), or null.
  CFreezer* m_pFreezer = nullptr;
  // The store objects working on the table.
  std::vector<CStoreObj*> m_storeObjs;
  ShareModeCtl m_shareMode = SMC_SHARED;
  std::unique_ptr<CTableOpenState> m_pOpenState;
  // Set with the codes that CTableDamage lists.
  CTableDamage m_damage;

 protected:
  // Freezes the table for `f` (a CFreezer or TemporaryFreeze()): waits up
  // to the dictionary's freeze timeout while another holder of this program
  // holds it, and in shared use for the freeze lock byte; then -55. A closed
  // table: -34 (no open state: -30), error handler.
  bool Freeze(CFreezer* f);
  // Ends the freeze of `f`: true when not frozen; -55 when another holder
  // holds it. Buffered writes go to disk.
  bool Unfreeze(CFreezer* f);

 private:
  friend class CDataDictionary;
  friend class CFreezer;
  friend class CStoreObj;
  CTable() = default;
  // Fills the table from the fields of its table line (the kind left out);
  // false when the line is wrong.
  bool ReadTableLine(CDataDictionary* owner, const std::vector<std::string_view>& fields);

  // Store objects working on the table (CStoreObj attaches and detaches).
  bool AttachStoreObj(CStoreObj* obj);
  void DetachStoreObj(CStoreObj* obj);
  // The index lock: mode 1 reading, 0 writing. Reading needs nothing while
  // the index is held (frozen, or exclusive use). A refused lock is retried
  // for 120 seconds, then -51. True without a production index.
  bool LockIndex(int mode);
  // Releases the index lock, writing changed blocks back after writing.
  bool UnlockIndex();

  // Steps of OpenAccess.
  bool IsDataOpen() const;
  std::string ExistingDataPath() const;
  bool OpenDataFile(ShareModeCtl mode, SafetyCtl safety, bool* rebuild);
  void RecordOtherVersion();
  bool ColumnsMatch();
  bool OpenIndexFile(ShareModeCtl mode, SafetyCtl safety, bool* rebuild);
  std::vector<xbase::CdxTagSpec> TagSpecs() const;
  bool Rebuild(ShareModeCtl mode);
  bool RebuildFailed(int16_t code);
  bool FinishOpen(ShareModeCtl mode);
  // Looks up every index's tag (after opening and re-indexing).
  bool BindTags();
  bool ComputeKeyLengths(CIndex* index);
  void SetContextExclusive(bool exclusive);
  void CloseFiles();
  // Opens the table exclusively for ReIndex, Pack and Clear; `opened` tells
  // whether it was closed before.
  bool UseExclusively(bool* opened);
  bool FinishRebuild(xbase::CdxBuildResult result, bool opened);
  // Records `code` and calls the error handler with this table; false.
  bool Fatal(int16_t code);
  // Lets go of the freeze lock byte after a failed shared freeze.
  void UndoSharedFreeze();

  // Store objects forgotten by CloseAccess: they still name the table, so
  // the table's end must let them know.
  std::vector<CStoreObj*> m_forgottenObjs;
};

// The marker of a temporary freeze (a value that is no valid pointer, all
// bits set): what a table is frozen with for one change by a store object
// whose own freezer does not hold it.
CFreezer* TemporaryFreeze();
