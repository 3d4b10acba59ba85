#include "rollup/carried_journal.h"

#include <algorithm>

#include "engine/index.h"
#include "engine/table.h"
#include "model/base_globals.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "rollup/delete_operations.h"
#include "rollup/kept_records_copy.h"
#include "xbase/cdx_tag.h"
#include "xbase/dbf_file.h"

void CarriedJournal::Begin(uint32_t records) {
  Forget();
  kept_.assign(records, false);
}

void CarriedJournal::Forget() {
  kept_.clear();
  keptCount_ = 0;
  dropped_ = 0;
  documents_.clear();
  ready_ = false;
  noted_ = true;
  keptConstants_.clear();
  keptDocuments_.clear();
  documentsFound_ = false;
  std::fill(std::begin(carried_), std::end(carried_), false);
}

void CarriedJournal::Note(const OperationRecord& operation, CDate rollUpDate) {
  const int32_t record = operation.GetLongVal();
  if (record <= 0 || static_cast<size_t>(record) > kept_.size()) {
    // A record the header does not count: the journal travels whole.
    noted_ = false;
    return;
  }
  if (operation.m_date >= rollUpDate) {
    kept_[static_cast<size_t>(record) - 1] = true;
    ++keptCount_;
    return;
  }
  ++dropped_;
  if (operation.m_kind != kDocumentOperationKind) {
    return;
  }
  // The key the deletion pass would meet the operation under.
  CTable* table = theDictionary.GetTable(kOperationsTable);
  const xbase::CdxTag* tag = table->GetIndex(kOperationKeyIndex)->m_pTag;
  std::string key(static_cast<size_t>(tag->key_length()), '\0');
  tag->KeyOf(reinterpret_cast<const uint8_t*>(table->m_pOpenState->record.data()),
             reinterpret_cast<uint8_t*>(key.data()));
  documents_.push_back({std::move(key), record, DocumentCodeOf(operation)});
}

void CarriedJournal::End() {
  ready_ = noted_;
}

std::vector<std::string> CarriedJournal::DocumentCodes() const {
  std::vector<const DocumentOperation*> order;
  order.reserve(documents_.size());
  for (const DocumentOperation& d : documents_) {
    order.push_back(&d);
  }
  // Equal keys follow in record-number order, as a tag lists them.
  std::sort(order.begin(), order.end(), [](const DocumentOperation* a, const DocumentOperation* b) {
    return a->key != b->key ? a->key < b->key : a->record < b->record;
  });
  std::vector<std::string> codes;
  codes.reserve(order.size());
  for (const DocumentOperation* d : order) {
    codes.push_back(d->code);
  }
  return codes;
}

void CarriedJournal::FindDocumentRecords() {
  documentsFound_ = true;
  std::vector<bool> deletedConstants;
  std::vector<bool> deletedDocuments;
  if (!FindDocumentDeletions(DocumentCodes(), &deletedConstants, &deletedDocuments)) {
    return;
  }
  deletedConstants.flip();
  deletedDocuments.flip();
  keptConstants_ = std::move(deletedConstants);
  keptDocuments_ = std::move(deletedDocuments);
}

CopyOutcome CarriedJournal::Copy(JobUi& ui, CarriedTable table, const std::string& source,
                                 const std::string& target) {
  if (!ready_) {
    return CopyOutcome::kCannotOpen;
  }
  const std::vector<bool>* keep = &kept_;
  int64_t expected = keptCount_;
  if (table != CarriedTable::kJournal) {
    if (!documentsFound_) {
      FindDocumentRecords();
    }
    keep = table == CarriedTable::kConstants ? &keptConstants_ : &keptDocuments_;
    expected = -1;
    if (keep->empty()) {
      return CopyOutcome::kCannotOpen;
    }
  }
  const CopyOutcome outcome = CopyKeptRecords(ui, source, target, *keep, expected);
  carried_[static_cast<int>(table)] = outcome == CopyOutcome::kCopied;
  return outcome;
}
