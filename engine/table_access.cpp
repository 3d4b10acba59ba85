// CTable: opening and closing the files, checking them against the
// dictionary and rebuilding them, re-indexing, packing, emptying and
// committing.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <new>

#include "engine/data_dictionary.h"
#include "engine/field.h"
#include "engine/freezer.h"
#include "engine/index.h"
#include "engine/store_obj.h"
#include "engine/table.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"
#include "xbase/dbf_header.h"
#include "xbase/expression.h"
#include "xbase/file_names.h"

namespace {

// Only SMC_EXCLUSIVE opens exclusively; a value outside the enum falls back to shared use.
xbase::ShareMode ToShareMode(ShareModeCtl mode) {
  return mode == SMC_EXCLUSIVE ? xbase::ShareMode::kExclusive : xbase::ShareMode::kShared;
}

// The extension a created file gets: upper case for a name written without
// lower-case letters (ZEBOPER -> ZEBOPER.DBF), lower case otherwise.
std::string CreatedDataPath(const std::string& path) {
  // Only the part after the last slash decides the case, so a lower-case directory does not
  // matter: data/ZEBOPER gets .DBF, data/Zeboper gets .dbf. A name of digits alone has no
  // lower-case letter and gets .DBF too.
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  bool hasLower = false;
  for (char c : name)
    hasLower = hasLower || std::islower(static_cast<unsigned char>(c)) != 0;
  return xbase::WithDefaultExtension(path, hasLower ? "dbf" : "DBF");
}

// Type letters are compared without regard to case, so 'c' in the file matches 'C' in the
// dictionary. The casts are needed because toupper is undefined for negative char values.
bool SameType(char a, char b) {
  return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}

}  // namespace

// Finds the file whatever the case of its name on disk. OpenDataFile opens this path, and Rebuild
// asks for it again to see whether a file is already there.
std::string CTable::ExistingDataPath() const {
  return xbase::ResolvePathIgnoringCase(xbase::WithDefaultExtension(GetDataFilePath(), "dbf"));
}

// The code is stored before the handler runs, so the handler can read it from the table. The
// result is false in every case, which lets callers write "return Fatal(code)".
bool CTable::Fatal(int16_t code) {
  m_nLastError = code;
  if (m_pDictionary != nullptr && m_pDictionary->m_pfnErrorHandler != nullptr)
    m_pDictionary->m_pfnErrorHandler(this, code);
  return false;
}

// Clears the last error, so code that still has an error to report must ask IsDataOpen instead.
bool CTable::IsOpen() {
  m_nLastError = TE_OK;
  return IsDataOpen();
}

// The DbfFile object is made at the first OpenAccess and kept after closing, so a non-null pointer
// alone does not mean that the table is open.
bool CTable::IsDataOpen() const {
  return m_pOpenState && m_pOpenState->data && m_pOpenState->data->is_open();
}

// ---- OpenAccess

bool CTable::OpenAccess(ShareModeCtl mode, SafetyCtl safety) {
  m_nLastError = TE_OK;
  if (m_pDictionary != nullptr && m_pDictionary->GetLibraryContext() != nullptr)
    m_pDictionary->GetLibraryContext()->openProductionIndex = false;
  if (!m_pOpenState)
    return false;
  // A table already open in the same mode is not checked again, and `safety` plays no part. A
  // change of mode needs CloseAccess first.
  if (IsDataOpen()) {
    if (mode == m_shareMode)
      return true;
    m_nLastError = TE_SHARE_MODE;
    return false;
  }
  try {
    CTableOpenState& state = *m_pOpenState;
    if (!state.data)
      state.data = std::make_unique<xbase::DbfFile>();
    if (!state.index)
      state.index = std::make_unique<xbase::CdxIndex>();
    // The steps below share this flag: a step that returns true with the flag set has found damage
    // that Rebuild may repair, while false ends the opening with m_nLastError already set.
    bool rebuild = false;
    if (!OpenDataFile(mode, safety, &rebuild))
      return false;
    // The data file must be closed before a rebuild for differing columns, because Rebuild creates
    // a new data file only when it finds this one closed. Left open, the file would keep its wrong
    // columns and only the index would be made anew.
    if (!rebuild && !ColumnsMatch()) {
      state.data->Close();
      if (safety == SC_SAFE) {
        m_nLastError = TE_COLUMNS_DIFFER;
        return false;
      }
      rebuild = true;
    }
    // A rebuild asked for here leaves the data file open, which tells Rebuild to keep its records
    // and make only the index.
    if (!rebuild && m_nIndexes > 0 && !OpenIndexFile(mode, safety, &rebuild))
      return false;
    if (rebuild && !Rebuild(mode))
      return false;
    return FinishOpen(mode);
  } catch (const std::bad_alloc&) {
    // Memory can run out in any step, with one or both files open and the tags half bound;
    // CloseFiles brings each of these states back to closed.
    CloseFiles();
    m_nLastError = TE_NO_MEMORY;
    return false;
  }
}

bool CTable::OpenDataFile(ShareModeCtl mode, SafetyCtl safety, bool* rebuild) {
  // The library context has to agree with the mode before the file is opened; Rebuild switches it
  // to exclusive for its own work and then back.
  SetContextExclusive(mode == SMC_EXCLUSIVE);
  xbase::OpenStatus status = m_pOpenState->data->Open(ExistingDataPath(), ToShareMode(mode));
  switch (status) {
    case xbase::OpenStatus::kOpened:
      return true;
    case xbase::OpenStatus::kBadFormat:
      // Old details are wiped because TE_NOT_DATA_FILE is also the code for a table of another
      // version. An otherVersion left from an earlier attempt would make the message name the
      // wrong cause.
      m_damage = CTableDamage{};
      if (safety == SC_SAFE) {
        m_nLastError = TE_NOT_DATA_FILE;
        return false;
      }
      *rebuild = true;
      return true;
    // `safety` is not looked at here: even SC_FORCE must not replace another program's data with
    // an empty table.
    case xbase::OpenStatus::kOtherVersion:
      RecordOtherVersion();
      m_nLastError = TE_NOT_DATA_FILE;
      return false;
    case xbase::OpenStatus::kOutOfMemory:
      m_nLastError = TE_NO_MEMORY;
      return false;
    // Refused under SC_FORCE too, since a rebuild would not bring the uncounted records back. With
    // a header count of 100 and 103 records in the file, m_damage gets 100 and 103.
    case xbase::OpenStatus::kUncountedRecords:
      m_damage = CTableDamage{};
      m_damage.countedRecords = m_pOpenState->data->counted_records();
      m_damage.recordsInFile = m_pOpenState->data->records_in_file();
      m_nLastError = TE_UNCOUNTED_RECORDS;
      return false;
    case xbase::OpenStatus::kMissing:
      if (safety == SC_SAFE) {
        m_nLastError = TE_DATA_FILE;
        return false;
      }
      *rebuild = true;
      return true;
    default:  // in use, access denied, or any other failure of a file that is there
      m_nLastError = TE_ACCESS_DENIED;
      return false;
  }
}

void CTable::RecordOtherVersion() {
  m_damage = CTableDamage{};
  m_damage.otherVersion = m_pOpenState->data->other_version();
  // The name can be null for an unnamed version byte, and a std::string must not be built from a
  // null pointer.
  const char* name = xbase::OtherVersionName(m_damage.otherVersion);
  m_damage.otherVersionName = name != nullptr ? name : "";
}

// Columns are looked up by name, so their order and extra columns in the file do not matter. One
// field with a missing or differing column is enough to fail the whole table.
bool CTable::ColumnsMatch() {
  const xbase::ColumnList& columns = m_pOpenState->data->columns();
  for (const CField* field : m_fields) {
    if (field == nullptr)
      continue;
    const xbase::Column* column = xbase::FindColumn(columns, field->m_column.name);
    if (column == nullptr || !SameType(column->type, field->m_column.type) ||
        column->length != static_cast<uint16_t>(field->m_column.length) ||
        column->decimals != static_cast<uint16_t>(field->m_column.decimals)) {
      return false;
    }
  }
  return true;
}

// Needs the data file open: the index path comes from the data file's path, and the tag
// expressions are read against its columns and code page.
bool CTable::OpenIndexFile(ShareModeCtl mode, SafetyCtl safety, bool* rebuild) {
  CTableOpenState& state = *m_pOpenState;
  const std::string path = xbase::CdxIndex::ProductionIndexPath(state.data->path());
  if (state.index->Open(path, ToShareMode(mode), state.data->columns(), state.data->code_page()) !=
      xbase::OpenStatus::kOpened) {
    if (safety == SC_SAFE) {
      state.data->Close();
      m_nLastError = TE_INDEX_FILE;
      return false;
    }
    *rebuild = true;
    return true;
  }
  // A dictionary tag whose expressions cannot be read (a damaged tag
  // header) is as good as missing: nothing can keep it up to date.
  bool allTags = true;
  for (const CIndex* index : m_indexes) {
    const xbase::CdxTag* tag = index != nullptr ? state.index->FindTag(index->m_tag.name) : nullptr;
    if (index != nullptr && (tag == nullptr || !tag->understood()))
      allTags = false;
  }
  if (state.keepsDeletedTag && state.index->FindTag(kDeletedRecordTag) == nullptr)
    allTags = false;
  if (allTags)
    return true;
  if (safety == SC_SAFE) {
    // Both files are closed so that a refused opening leaves the table closed, not half open with
    // data but no index.
    state.index->Close();
    state.data->Close();
    m_nLastError = TE_TAG_MISSING;
    return false;
  }
  // Only the index is closed. Rebuild sees the open data file, keeps the records and creates the
  // index with the full set of tags.
  state.index->Close();
  *rebuild = true;
  return true;
}

// Describes the tags of a new index: the dictionary's in index order, then the deleted-record tag.
// Tags another program had added are not in this list, so an index created from it does not have
// them.
std::vector<xbase::CdxTagSpec> CTable::TagSpecs() const {
  std::vector<xbase::CdxTagSpec> tags;
  for (const CIndex* index : m_indexes) {
    if (index == nullptr)
      continue;
    xbase::CdxTagSpec spec;
    spec.name = index->m_tag.name;
    spec.key_expression = index->m_tag.expression;
    spec.filter = kDictionaryTagFilter;
    spec.unique = index->m_tag.unique;
    spec.descending = false;
    tags.push_back(std::move(spec));
  }
  // Without any dictionary tag the list stays empty, even when the table line asks for the
  // deleted-record tag.
  if (!tags.empty() && m_pOpenState->keepsDeletedTag) {
    xbase::CdxTagSpec spec;
    spec.name = kDeletedRecordTag;
    // The key is the same constant for every entry; the filter does the selecting. If records 2
    // and 5 of five are marked deleted, the tag holds two entries "D", for records 2 and 5.
    spec.key_expression = "\"D\"";
    spec.filter = "DELETED()";
    tags.push_back(std::move(spec));
  }
  return tags;
}

// Whether the data file is open on entry decides the work: closed means create it empty and then
// its index, open means keep it and create only the index. Everything is done in exclusive use,
// and both files are then reopened in the mode the caller wanted.
bool CTable::Rebuild(ShareModeCtl mode) {
  CTableOpenState& state = *m_pOpenState;
  SetContextExclusive(true);
  const auto exclusive = xbase::ShareMode::kExclusive;
  std::vector<xbase::ColumnSpec> columns;
  for (const CField* field : m_fields) {
    if (field == nullptr)
      continue;
    columns.push_back({field->m_column.name, field->m_column.type,
                       static_cast<uint16_t>(field->m_column.length),
                       static_cast<uint16_t>(field->m_column.decimals)});
  }
  const std::vector<xbase::CdxTagSpec> tags = TagSpecs();
  const bool hasIndexes = m_nIndexes > 0;

  std::string dataPath;
  if (!state.data->is_open()) {
    // A stale index of the file being replaced must not survive it.
    state.index->Close();
    dataPath = CreatedDataPath(GetDataFilePath());
    const std::string existing = ExistingDataPath();
    // On a case-sensitive file system, creating ZEBOPER.DBF beside an existing zeboper.dbf would
    // leave two files for one table, and a later lookup that ignores case could pick the old one.
    if (access(existing.c_str(), F_OK) == 0) {
      dataPath = existing;  // keep the spelling of the file that is there
    }
    if (state.data->Create(dataPath, columns, hasIndexes, exclusive) != xbase::OpenStatus::kOpened)
      return RebuildFailed(TE_DATA_FILE);
  } else {
    dataPath = state.data->path();
  }
  // Reopened exclusively because the caller may have opened the file shared, and no other program
  // may change records while the index is built from them.
  state.data->Close();
  if (state.data->Open(dataPath, exclusive) != xbase::OpenStatus::kOpened)
    return RebuildFailed(TE_DATA_FILE);
  if (hasIndexes && !state.index->is_open()) {
    const std::string indexPath = xbase::CdxIndex::ProductionIndexPath(dataPath);
    if (state.index->Create(indexPath, exclusive, *state.data, tags) !=
        xbase::CdxBuildResult::kDone)
      return RebuildFailed(TE_INDEX_FILE);
    // A data file that was kept may have a header that does not mention an index. The mark is set
    // only after the index exists, so a failed creation does not leave the header naming an index
    // that is not there.
    if (!state.data->has_production_index())
      state.data->SetProductionIndex(true);
  }
  state.index->Close();
  state.data->Close();
  // The context goes back to the requested mode before the files are reopened in it; otherwise a
  // shared opening would run with the exclusive setting.
  SetContextExclusive(mode == SMC_EXCLUSIVE);
  if (state.data->Open(dataPath, ToShareMode(mode)) != xbase::OpenStatus::kOpened)
    return RebuildFailed(TE_DATA_FILE);
  if (hasIndexes && state.index->Open(xbase::CdxIndex::ProductionIndexPath(dataPath),
                                      ToShareMode(mode), state.data->columns(),
                                      state.data->code_page()) != xbase::OpenStatus::kOpened) {
    return RebuildFailed(TE_INDEX_FILE);
  }
  return true;
}

// The files are closed before the error handler is called, so the handler meets a closed table
// with no tag pointers left.
bool CTable::RebuildFailed(int16_t code) {
  CloseFiles();
  return Fatal(code);
}

// Prepares the in-memory state once the files are open and checked. m_shareMode and the index
// flags are set only after BindTags has succeeded, so a failed opening does not change the
// recorded mode.
bool CTable::FinishOpen(ShareModeCtl mode) {
  CTableOpenState& state = *m_pOpenState;
  // Switches key upkeep on again, whatever EnableIndexing had set during an earlier opening.
  m_bIndexing = 1;
  state.columns.assign(m_fields.size(), nullptr);
  state.fieldPlaces.assign(m_fields.size(), CFieldPlace{});
  for (size_t n = 0; n < m_fields.size(); ++n) {
    if (m_fields[n] == nullptr)
      continue;
    const xbase::Column* column =
        xbase::FindColumn(state.data->columns(), m_fields[n]->m_column.name);
    state.columns[n] = column;
    if (column != nullptr) {
      state.fieldPlaces[n] = {static_cast<int>(column->offset), column->length, column->decimals,
                              m_fields[n]->m_nDecimals};
    }
  }
  state.valueChecks = PrepareValueChecks(*this);
  if (!BindTags()) {
    CloseFiles();
    m_nLastError = TE_INDEX_FILE;
    return false;
  }
  // The buffers take the length of the file's record, not the sum of the dictionary's fields,
  // because the file may have columns the dictionary does not name. They start blank, to agree
  // with record number 0.
  state.record.assign(state.data->record_length(), ' ');
  state.oldRecord.assign(state.data->record_length(), ' ');
  state.scratch.assign(state.data->record_length(), ' ');
  state.recordNo = 0;
  state.oldRecordNo = 0;
  state.keyA.assign(xbase::kCdxMaxKeyLength + 1, 0);
  state.keyB.assign(xbase::kCdxMaxKeyLength + 1, 0);
  m_shareMode = mode;
  // In exclusive use no other program can touch the index, so it counts as held for the whole
  // opening and changed blocks may stay in memory. In shared use both flags start false.
  state.indexHeld = mode == SMC_EXCLUSIVE;
  state.bufferIndexWrites = mode == SMC_EXCLUSIVE;
  state.indexLockMode = 0;
  return true;
}

// The tag pointers point into the open index, so this must run after each opening and each
// re-indexing. keptTags and tagReads are filled in step, as are fixedTags and fixedTagReads: an
// entry added to one list needs its partner at the same position in the other.
bool CTable::BindTags() {
  CTableOpenState& state = *m_pOpenState;
  state.deletedTag = nullptr;
  state.tagReads.clear();
  state.keptTags.clear();
  state.fixedTags.clear();
  state.fixedTagReads.clear();
  for (CIndex* index : m_indexes) {
    if (index == nullptr)
      continue;
    index->m_pTag = state.index->is_open() ? state.index->FindTag(index->m_tag.name) : nullptr;
    if (index->m_pTag == nullptr || !index->m_pTag->understood())
      return false;
    state.keptTags.push_back(index->m_pTag);
    state.tagReads.push_back(SpansReadByTag(*index->m_pTag, state.data->columns()));
    index->m_nKeyLength = static_cast<int16_t>(index->m_pTag->key_length());
    // The component lengths are computed once and kept over later openings. They stay right
    // because an opening accepts only columns with the dictionary's type, length and decimals.
    if (index->m_keyLengths.empty() && !ComputeKeyLengths(index))
      return false;
  }
  if (state.keepsDeletedTag && state.index->is_open())
    state.deletedTag = state.index->FindTag(kDeletedRecordTag);
  // The tags the dictionary does not name are another program's: they are
  // kept right all the same, or that program would find them stale.
  if (state.index->is_open()) {
    // The search covers only the dictionary's tags, not those appended below: with two dictionary
    // tags and X already added, keptTags is A, B, X, but only A and B are compared. The end is
    // worked out anew in each round because push_back may move the vector and make old iterators
    // invalid.
    const size_t named = state.keptTags.size();
    for (const auto& tag : state.index->tags()) {
      const auto namedEnd = state.keptTags.begin() + static_cast<std::ptrdiff_t>(named);
      if (tag.get() == state.deletedTag ||
          std::find(state.keptTags.begin(), namedEnd, tag.get()) != namedEnd) {
        continue;
      }
      // A tag that cannot be evaluated must not enter keptTags, whose tags are updated with every
      // change. Its spans are kept so that a change touching those bytes can be recognised.
      if (!tag->understood()) {
        state.fixedTags.push_back(tag.get());
        state.fixedTagReads.push_back(SpansReadByTag(*tag, state.data->columns()));
        continue;
      }
      state.keptTags.push_back(tag.get());
      state.tagReads.push_back(SpansReadByTag(*tag, state.data->columns()));
    }
  }
  return true;
}

// Each length covers the key from its start to the end of one component, not the component alone.
// For NAME+CITY with ends 4 and 9, the texts parsed are NAME and NAME+CITY; with character columns
// of 20 and 10 the lengths are 20 and 30.
bool CTable::ComputeKeyLengths(CIndex* index) {
  std::vector<int16_t> lengths;
  for (int16_t end : index->m_componentEnds) {
    std::string_view text(index->m_tag.expression);
    text = text.substr(0, static_cast<size_t>(end));
    std::unique_ptr<xbase::Expression> part =
        xbase::Expression::Parse(text, m_pOpenState->data->columns(), nullptr);
    if (!part)
      return false;
    lengths.push_back(static_cast<int16_t>(part->KeyLength()));
  }
  // The whole key takes the length stored in the tag itself, so that the last entry agrees with
  // the keys in the index.
  if (!lengths.empty())
    lengths.back() = index->m_nKeyLength;
  // Stored only when every part could be parsed; after a failure the list stays empty and the next
  // BindTags tries again.
  index->m_keyLengths = std::move(lengths);
  return true;
}

void CTable::SetContextExclusive(bool exclusive) {
  if (m_pDictionary != nullptr && m_pDictionary->GetLibraryContext() != nullptr)
    m_pDictionary->GetLibraryContext()->openExclusive = exclusive;
}

// Can be called in any state, also after a half-finished opening. The file objects and record
// buffers are kept for the next opening, while everything that points into the files is dropped.
// m_nLastError is left alone, so a caller may set its code before or after.
void CTable::CloseFiles() {
  if (!m_pOpenState)
    return;
  CTableOpenState& state = *m_pOpenState;
  if (state.index)
    state.index->Close();
  if (state.data)
    state.data->Close();
  for (CIndex* index : m_indexes) {
    if (index != nullptr)
      index->m_pTag = nullptr;
  }
  state.columns.clear();
  state.fieldPlaces.clear();
  state.valueChecks = RecordValueChecks{};
  state.tagReads.clear();
  state.keptTags.clear();
  state.fixedTags.clear();
  state.fixedTagReads.clear();
  state.deletedTag = nullptr;
  state.recordNo = 0;
  state.indexHeld = false;
  state.bufferIndexWrites = false;
}

// ---- CloseAccess

bool CTable::CloseAccess(SafetyCtl safety) {
  m_nLastError = TE_OK;
  if (!IsDataOpen())
    return true;
  // Both refusals come before anything is changed, so after a refused close the table and its
  // store objects are as they were.
  if (safety == SC_SAFE) {
    for (const CStoreObj* obj : m_storeObjs) {
      if (obj->m_bRecLocked != 0)
        return Fatal(TE_STORE_OBJS_ATTACHED);
    }
    if (m_pFreezer != nullptr)
      return Fatal(TE_FROZEN);
  }
  // The store objects keep naming the table, without a record and without
  // a lock (closing the file released the lock bytes).
  for (CStoreObj* obj : m_storeObjs) {
    // With the record number at 0 a store object no longer claims a record in a buffer that the
    // next opening blanks.
    obj->m_lRecNo = 0;
    obj->m_lUncheckedRecNo = 0;
    obj->m_bRecLocked = 0;
    m_forgottenObjs.push_back(obj);
  }
  m_storeObjs.clear();
  m_storeObjs.shrink_to_fit();
  if (!m_pOpenState)
    return Fatal(TE_INVALID_TABLE);
  CloseFiles();
  m_shareMode = SMC_SHARED;
  return true;
}

bool CTable::EnableIndexing(bool on) {
  // Tags may fall behind only while no other program can read them, hence exclusive use for
  // switching off. Switching on is allowed in either mode.
  const bool allowed = on ? IsDataOpen() : IsDataOpen() && m_shareMode == SMC_EXCLUSIVE;
  if (!allowed) {
    m_nLastError = TE_SHARE_MODE;
    return false;
  }
  m_nLastError = TE_OK;
  m_bIndexing = on ? 1 : 0;
  return true;
}

// ---- ReIndex, Pack, Clear, Commit

bool CTable::UseExclusively(bool* opened) {
  *opened = false;
  if (IsDataOpen()) {
    if (m_shareMode != SMC_EXCLUSIVE) {
      m_nLastError = TE_SHARE_MODE;
      return false;
    }
    return true;
  }
  // SC_FORCE means that a closed table with a missing or unusable file is rebuilt here, before the
  // caller's own work starts.
  if (!OpenAccess(SMC_EXCLUSIVE, SC_FORCE))
    return false;
  *opened = true;
  return true;
}

bool CTable::FinishRebuild(xbase::CdxBuildResult result, bool opened) {
  // The order matters: the tags are bound while the index is still open, and the table is closed
  // before a code is set, because CloseAccess resets m_nLastError to TE_OK. After a failed
  // re-index the tags are not bound again.
  const bool rebound = result != xbase::CdxBuildResult::kDone || BindTags();
  if (opened)
    CloseAccess(SC_FORCE);
  switch (result) {
    case xbase::CdxBuildResult::kDone:
      if (!rebound)
        return Fatal(TE_LIBRARY);
      m_nLastError = TE_OK;
      return true;
    case xbase::CdxBuildResult::kDuplicate:
      return Fatal(TE_DUPLICATE_KEY);
    case xbase::CdxBuildResult::kError:
      break;
  }
  return Fatal(TE_LIBRARY);
}

bool CTable::ReIndex() {
  m_nLastError = TE_OK;
  // Checked before the share mode, so a table without indexes gives true even when it is open
  // shared.
  if (m_nIndexes == 0)
    return true;
  bool opened = false;
  if (!UseExclusively(&opened))
    return false;
  return FinishRebuild(m_pOpenState->index->Reindex(*m_pOpenState->data), opened);
}

bool CTable::Pack() {
  m_nLastError = TE_OK;
  // Packing moves records: if record 2 of three is removed, record 3 becomes record 2. A store
  // object still holding number 3 would then point at the wrong record or at none.
  if (!m_storeObjs.empty()) {
    m_nLastError = TE_STORE_OBJS_ATTACHED;
    return false;
  }
  if (m_pFreezer != nullptr) {
    m_nLastError = TE_FROZEN;
    return false;
  }
  bool opened = false;
  if (!UseExclusively(&opened))
    return false;
  CTableOpenState& state = *m_pOpenState;
  // The record in the buffer may be removed or get another number, so the buffer is marked as
  // holding none.
  state.recordNo = 0;
  if (!state.data->Pack()) {
    // Closed before Fatal is called, since CloseAccess would otherwise overwrite the error code.
    if (opened)
      CloseAccess(SC_FORCE);
    return Fatal(TE_LIBRARY);
  }
  if (m_nIndexes == 0) {
    if (opened)
      CloseAccess(SC_FORCE);
    return true;
  }
  return FinishRebuild(state.index->Reindex(*state.data), opened);
}

bool CTable::Clear() {
  m_nLastError = TE_OK;
  if (m_pFreezer != nullptr) {
    m_nLastError = TE_FROZEN;
    return false;
  }
  bool opened = false;
  if (!UseExclusively(&opened))
    return false;
  CTableOpenState& state = *m_pOpenState;
  // Failures of the file steps are not reported.
  state.data->Zap();
  // The buffer is blanked along with the file, so that no text of a removed record stays in it
  // under record number 0.
  state.data->BlankRecord(state.record);
  state.recordNo = 0;
  if (m_nIndexes > 0) {
    // Re-indexing the emptied data file empties the tags; BindTags then fetches the tag pointers
    // anew, as after any re-index.
    state.index->Reindex(*state.data);
    BindTags();
  }
  if (opened)
    CloseAccess(SC_FORCE);
  m_nLastError = TE_OK;
  return true;
}

bool CTable::Flush() {
  m_nLastError = TE_OK;
  if (!IsDataOpen())
    return true;
  CTableOpenState& state = *m_pOpenState;
  bool ok = state.data->Flush();
  // The call stands before "&& ok" so that the index is flushed even when the data file failed;
  // the other way round, a first failure would skip it. Commit and CommitWrites keep the same
  // order.
  if (state.index && state.index->is_open())
    ok = state.index->Flush() && ok;
  return ok || Fatal(TE_LIBRARY);
}

bool CTable::Commit() {
  m_nLastError = TE_OK;
  if (!IsDataOpen())
    return true;
  CTableOpenState& state = *m_pOpenState;
  bool ok = state.data->Commit();
  if (state.index)
    ok = state.index->Commit() && ok;
  return ok || Fatal(TE_LIBRARY);
}

bool CTable::CommitWrites() {
  m_nLastError = TE_OK;
  if (!IsDataOpen())
    return true;
  CTableOpenState& state = *m_pOpenState;
  // Flushed first: a write-back may write what no dirty page shows.
  bool ok = state.data->Flush();
  if (state.data->has_uncommitted_writes())
    ok = state.data->Commit() && ok;
  if (state.index) {
    ok = state.index->Flush() && ok;
    // Asked only after the index has been flushed, so that writes made by that flush are counted
    // and reach the disk too.
    if (state.index->has_uncommitted_writes())
      ok = state.index->Commit() && ok;
  }
  return ok || Fatal(TE_LIBRARY);
}

// Only asks: it flushes nothing and leaves m_nLastError as it was, unlike IsOpen.
bool CTable::HasUncommittedWrites() const {
  if (!IsDataOpen())
    return false;
  const CTableOpenState& state = *m_pOpenState;
  return state.data->has_uncommitted_writes() ||
         (state.index && state.index->has_uncommitted_writes());
}
