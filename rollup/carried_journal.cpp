/*
 * Marks, one bit per record, which journal operations stay by date, then lets those bits drive the
 * filtered copies of three tables. Begin sizes the bits, Note fills them and End sets ready_,
 * without which Copy refuses. For the constants and documents, WalkDocumentCodes revisits the
 * dropped document operations in the open journal and feeds either the look-ups or the list of
 * codes. The look-ups may run on finder_, which writes members that Copy reads, so Copy,
 * ReleaseNotes and Forget join it first.
 */
#include "rollup/carried_journal.h"

#include <algorithm>
#include <system_error>

#include "engine/index.h"
#include "engine/rec_addr.h"
#include "engine/table.h"
#include "model/base_globals.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "rollup/delete_operations.h"
#include "rollup/kept_records_copy.h"
#include "rollup/pass_freezer.h"
#include "xbase/cdx_tag.h"
#include "xbase/dbf_file.h"

namespace {

constexpr std::string_view kNotCopied = "Не скопирован файл ";

}  // namespace

// Destroying a std::thread that is still joinable ends the program, and an exception must not
// leave a destructor, so the failure is dropped.
CarriedJournal::~CarriedJournal() {
  AwaitDocuments(/*rethrow=*/false);
}

void CarriedJournal::StartFindingDocuments() {
  if (!ready_ || documentsFound_ || notesReleased_ || finder_.joinable()) {
    return;
  }
  finderFailure_ = nullptr;
  try {
    finder_ = std::thread([this] {
      // An exception leaving a thread's function would end the program, so it is kept for
      // AwaitDocuments to rethrow or drop.
      try {
        FindDocumentRecords();
      } catch (...) {
        finderFailure_ = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // Looked up when first wanted, on this thread.
  }
}

void CarriedJournal::AwaitDocuments(bool rethrow) {
  if (finder_.joinable()) {
    finder_.join();
  }
  std::exception_ptr failure = std::move(finderFailure_);
  // Cleared before the rethrow, so one failure is thrown at most once and a later wait returns
  // quietly.
  finderFailure_ = nullptr;
  if (failure && rethrow) {
    std::rethrow_exception(failure);
  }
}

void CarriedJournal::Begin(uint32_t records) {
  Forget();
  kept_.assign(records, false);
  droppedDocuments_.assign(records, false);
}

void CarriedJournal::Forget() {
  // Joined before the resets, since the running look-ups read the bits and write the results
  // cleared below.
  AwaitDocuments(/*rethrow=*/false);
  rollUpDate_ = CDate();
  kept_ = {};
  droppedDocuments_ = {};
  keptCount_ = 0;
  droppedDocumentCount_ = 0;
  documentsInRecordOrder_ = true;
  key_ = {};
  lastKey_ = {};
  dropped_ = 0;
  ready_ = false;
  noted_ = true;
  keptConstants_ = {};
  keptDocuments_ = {};
  documentsFound_ = false;
  notesReleased_ = false;
  codes_ = {};
  codesCollected_ = false;
  std::fill(std::begin(carried_), std::end(carried_), false);
}

void CarriedJournal::ReleaseNotes() {
  AwaitDocuments();
  kept_ = {};
  droppedDocuments_ = {};
  keptConstants_ = {};
  keptDocuments_ = {};
  // Set although nothing is looked up here, so that StartFindingDocuments has nothing left to
  // start.
  documentsFound_ = true;
  notesReleased_ = true;
}

void CarriedJournal::Note(const OperationRecord& operation, CDate rollUpDate) {
  const CTable* table = theDictionary.GetTable(kOperationsTable);
  Note(operation.GetLongVal(), operation.m_date, operation.m_kind,
       table->m_pOpenState->record.data(), rollUpDate);
}

void CarriedJournal::Note(int32_t record, CDate date, char kind, const char* bytes,
                          CDate rollUpDate) {
  // With 5 records counted, record 5 uses bit 4 and record 6 is refused, which keeps the indexing
  // below in range.
  if (record <= 0 || static_cast<size_t>(record) > kept_.size()) {
    // A record the header does not count: the journal travels whole.
    noted_ = false;
    return;
  }
  rollUpDate_ = rollUpDate;
  // An operation dated on the roll-up date itself stays.
  if (date >= rollUpDate) {
    kept_[static_cast<size_t>(record) - 1] = true;
    ++keptCount_;
    return;
  }
  ++dropped_;
  if (kind != kDocumentOperationKind) {
    return;
  }
  droppedDocuments_[static_cast<size_t>(record) - 1] = true;
  ++droppedDocumentCount_;
  if (documentsInRecordOrder_) {
    // The key the deletion pass would meet the operation under, against the
    // one before it.
    CTable* table = theDictionary.GetTable(kOperationsTable);
    const xbase::CdxTag* tag = table->GetIndex(kOperationKeyIndex)->m_pTag;
    key_.resize(static_cast<size_t>(tag->key_length()));
    tag->KeyOf(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<uint8_t*>(key_.data()));
    // Equal keys still count as rising. Keys A, C, B at records 1, 2, 3 clear the flag at record
    // 3, and it stays clear because later operations skip this block.
    documentsInRecordOrder_ = droppedDocumentCount_ == 1 || key_ >= lastKey_;
    std::swap(key_, lastKey_);
  }
}

void CarriedJournal::End() {
  ready_ = noted_;
  key_ = {};
  lastKey_ = {};
}

template <typename Visit>
bool CarriedJournal::WalkDocumentCodes(PassFreezer& freezer, Visit&& visit) const {
  CTable* table = theDictionary.GetTable(kOperationsTable);
  // A table of another size would make the bits speak of the wrong records.
  if (table->m_pOpenState->data->record_count() != kept_.size()) {
    return false;
  }
  OperationRecord operation(table, table->GetIndex(kOperationKeyIndex), freezer.get());
  operation.LoadOnly(OperationFields::kDateAndDocument);
  // One of them as the analysis noted it: read again, it must still be one.
  uint32_t documents = 0;
  auto meet = [&]() {
    // The tests come before visit, so an operation that no longer matches its note ends the walk
    // without its code being used.
    if (operation.m_date >= rollUpDate_ || operation.m_kind != kDocumentOperationKind ||
        !visit(operation)) {
      return false;
    }
    freezer.RefreezeEvery(static_cast<int32_t>(++documents));
    return true;
  };
  if (documentsInRecordOrder_) {
    // Their keys rise with their record numbers: the index lists them in
    // that order (equal keys by record number), and no walk over it is
    // needed.
    for (size_t i = 0; i < droppedDocuments_.size(); ++i) {
      if (!droppedDocuments_[i]) {
        continue;
      }
      CRecAddr address;
      address.SetLongVal(static_cast<int32_t>(i + 1));
      if (!operation.Goto(address, 1) || !meet()) {
        return false;
      }
    }
    return documents == droppedDocumentCount_;
  }
  // The first dropped() entries of the index must be the operations that
  // went, each once; each document operation among them is met once (its
  // mark taken off).
  std::vector<bool> unmet = droppedDocuments_;
  int32_t entries = 0;
  // If 3 operations went, only the first 3 index entries are read. Other dropped operations are
  // just counted; ReRead is made for document operations alone, before meet tests their fields.
  for (bool positioned = dropped_ > 0 && operation.Goto(NC_FIRST, 0); positioned;
       positioned = entries < dropped_ && operation.Goto(NC_NEXT, 0)) {
    ++entries;
    const int32_t record = operation.GetLongVal();
    if (record <= 0 || static_cast<size_t>(record) > kept_.size() ||
        kept_[static_cast<size_t>(record) - 1]) {
      return false;
    }
    if (!unmet[static_cast<size_t>(record) - 1]) {
      if (droppedDocuments_[static_cast<size_t>(record) - 1]) {
        return false;  // listed twice
      }
      continue;
    }
    unmet[static_cast<size_t>(record) - 1] = false;
    if (!operation.ReRead() || !meet()) {
      return false;
    }
  }
  return entries == dropped_ && documents == droppedDocumentCount_;
}

void CarriedJournal::FindDocumentRecords() {
  // Set before the walk, so a failed one is not repeated: the kept bits stay empty and Copy
  // refuses both tables.
  documentsFound_ = true;
  PassFreezer freezer(theDictionary, {kConstantsTable, kDocumentsTable, kOperationsTable});
  DocumentDeletionFinder finder(freezer.get());
  if (!WalkDocumentCodes(freezer, [&finder](const OperationRecord& operation) {
        return finder.Add(DocumentCodeOf(operation));
      })) {
    return;
  }
  keptConstants_ = std::move(finder.constants());
  keptDocuments_ = std::move(finder.documents());
  // The finder marks the records to delete, while the copy wants those that stay: 0100 becomes
  // 1011, and record 2 is left behind.
  keptConstants_.flip();
  keptDocuments_.flip();
}

bool CarriedJournal::CollectDocumentCodes() {
  if (!codesCollected_) {
    PassFreezer freezer(theDictionary, {kOperationsTable});
    // Drops codes gathered by a walk that failed partway, so a new attempt cannot list them twice.
    codes_.clear();
    codesCollected_ = WalkDocumentCodes(freezer, [this](const OperationRecord& operation) {
      codes_.push_back(DocumentCodeOf(operation));
      return true;
    });
  }
  return codesCollected_;
}

CopyOutcome CarriedJournal::Copy(JobUi& ui, CarriedTable table, const std::string& source,
                                 const std::string& target) {
  if (!ready_ || notesReleased_) {
    return CopyOutcome::kCannotOpen;
  }
  const std::vector<bool>* keep = &kept_;
  int64_t expected = keptCount_;
  if (table != CarriedTable::kJournal) {
    // The join must precede the test of documentsFound_, which the look-up thread sets. A failure
    // it met is thrown from here.
    AwaitDocuments();
    if (!documentsFound_) {
      FindDocumentRecords();
    }
    keep = table == CarriedTable::kConstants ? &keptConstants_ : &keptDocuments_;
    // Only the journal's staying records were counted during the analysis, so no count is given
    // for the other two tables.
    expected = -1;
  }
  // Empty bits mean the look-ups failed for constants or documents, but for the journal they can
  // simply mean a table without records.
  const CopyOutcome outcome = keep->empty() && table != CarriedTable::kJournal
                                  ? CopyOutcome::kCannotOpen
                                  : CopyKeptRecords(ui, source, target, *keep, expected);
  carried_[static_cast<int>(table)] = outcome == CopyOutcome::kCopied;
  if (table != CarriedTable::kJournal && outcome == CopyOutcome::kCannotOpen &&
      !CollectDocumentCodes()) {
    // The table would come over whole, and the deletion step would not
    // know which of its records to delete.
    ui.MessageBox(std::string(kNotCopied) + source);
    // Unlike kCannotOpen, this answer keeps CarryFiltered from falling back to a whole copy.
    return CopyOutcome::kNotCopied;
  }
  return outcome;
}
