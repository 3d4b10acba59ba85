#include "rollup/delete_operations.h"

#include <algorithm>
#include <optional>

#include "engine/rec_addr.h"
#include "engine/table.h"
#include "model/base_globals.h"
#include "model/constant_record.h"
#include "model/document_record.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "rollup/pass_freezer.h"
#include "rollup/progress_text.h"
#include "rollup/text_lists.h"
#include "xbase/dbf_file.h"

namespace {

constexpr std::string_view kDeleting = "Удаление операций до даты свертки: ";

// The key of the constants of type "Q" whose names begin with `pattern`.
void SetConstantPattern(ConstantKey& key, const std::string& pattern) {
  key.m_type = 'Q';
  key.m_name = pattern;
  key.SetKeyLength(1, static_cast<int>(pattern.size()));
}

// The key of the document records of type "Q" of the document `code`.
void SetDocumentPattern(DocumentKey& key, const std::string& code) {
  key.m_type = 'Q';
  key.m_key = code;
  key.SetKeyLength(1, static_cast<int>(code.size()));
}

// Deletes the constants of type "Q" whose names begin with `pattern`: the
// first one only, or every one.
void DeleteConstants(const std::string& pattern, bool every, CFreezer* freezer) {
  CTable* table = theDictionary.GetTable(kConstantsTable);
  ConstantRecord constant(table, table->GetIndex(kConstantKeyIndex), freezer);
  ConstantKey key(table->GetIndex(kConstantKeyIndex));
  SetConstantPattern(key, pattern);
  while (constant.Goto(&key, CC_EQUAL, 1)) {
    constant.Delete();
    if (!every) {
      return;
    }
  }
}

void DeleteDocuments(const std::string& code, CFreezer* freezer) {
  CTable* table = theDictionary.GetTable(kDocumentsTable);
  DocumentRecord document(table, table->GetIndex(kDocumentKeyIndex), freezer);
  DocumentKey key(table->GetIndex(kDocumentKeyIndex));
  SetDocumentPattern(key, code);
  while (document.Goto(&key, CC_EQUAL, 1)) {
    document.Delete();
  }
}

// What the deletion loops above would delete, found in the order of the
// key's index without deleting: each look-up deletes the first record of
// the key's matches that an earlier one has not (or every one of them),
// marked in `deleted` by record number - 1. False when a match is a record
// that `deleted` does not count.
bool MarkMatches(CStoreObj& cursor, CKeyObj& key, bool every, std::vector<bool>& deleted) {
  for (bool found = cursor.Goto(&key, CC_EQUAL, 0); found && cursor.Compare(&key, CC_EQUAL);
       found = cursor.Goto(NC_NEXT, 0)) {
    const int32_t record = cursor.GetLongVal();
    if (record <= 0 || static_cast<size_t>(record) > deleted.size()) {
      return false;
    }
    if (!deleted[static_cast<size_t>(record) - 1]) {
      deleted[static_cast<size_t>(record) - 1] = true;
      if (!every) {
        return true;
      }
    }
  }
  return true;
}

uint32_t RecordsCounted(const CTable& table) {
  return table.m_pOpenState->data->record_count();
}

}  // namespace

void DeleteOperationDocument(OperationRecord& operation, CFreezer* freezer) {
  OperationRecord fresh(theDictionary.GetTable(kOperationsTable), nullptr, freezer);
  CRecAddr address(&operation);
  if (!fresh.Goto(address, 1)) {
    return;
  }
  DeleteDocumentByCode(DocumentCodeOf(fresh), freezer);
}

std::string DocumentCodeOf(const OperationRecord& operation) {
  return std::string(operation.m_documentKind) + operation.m_documentNumber;
}

void DeleteDocumentByCode(const std::string& code, CFreezer* freezer, DocumentTables tables) {
  if (tables.constants) {
    DeleteConstants("Q" + code, /*every=*/false, freezer);
    DeleteConstants("E" + code, /*every=*/true, freezer);
  }
  if (tables.documents) {
    DeleteDocuments(code, freezer);
  }
}

void DeleteDocumentsOfOperations(JobUi& ui, const std::vector<std::string>& codes,
                                 int32_t operations, DocumentTables tables) {
  PassFreezer freezer(theDictionary, {kConstantsTable, kDocumentsTable, kOperationsTable});
  // The counter rises over the operations that went, the documents spread
  // evenly among them, as the pass over them would show it.
  int32_t counter = 0;
  auto countTo = [&](int64_t upTo) {
    while (counter < upTo) {
      ++counter;
      ShowCounterEvery(ui, kDeleting, counter);
    }
  };
  const int64_t total = std::max<int64_t>(operations, static_cast<int64_t>(codes.size()));
  for (size_t i = 0; i < codes.size(); ++i) {
    countTo(total * static_cast<int64_t>(i + 1) / static_cast<int64_t>(codes.size()));
    if (tables.constants || tables.documents) {
      DeleteDocumentByCode(codes[i], freezer.get(), tables);
    }
  }
  countTo(total);
  ShowFinalCounter(ui, kDeleting, counter);
}

bool DeleteOperationsBefore(JobUi& ui, bool withDocuments, const std::string& journal, CDate from,
                            CDate to) {
  PassFreezer freezer(theDictionary, {kConstantsTable, kDocumentsTable, kOperationsTable});
  CTable* table = theDictionary.GetTable(kOperationsTable);
  OperationRecord operation(table, table->GetIndex(kOperationKeyIndex), freezer.get());
  OperationKey key(table->GetIndex(kOperationKeyIndex));
  key.SetKeyLength(1, 0);
  key.m_date = from;
  bool positioned =
      from.IsEmpty() ? operation.Goto(NC_FIRST, 1) : operation.Goto(&key, CC_GREATER_EQUAL, 1);
  std::optional<CRecAddr> waiting;
  int32_t counter = 0;
  while (positioned && operation.m_date <= to) {
    ++counter;
    ShowCounterEvery(ui, kDeleting, counter);
    if (waiting) {
      CRecAddr current(&operation);
      operation.Goto(*waiting, 0);
      operation.Delete();
      operation.Goto(current, 1);
      waiting.reset();
    }
    if (IsBlank(journal) || journal == operation.m_journal) {
      if (operation.m_kind != 'D') {
        waiting = CRecAddr(&operation);
      } else if (withDocuments) {
        DeleteOperationDocument(operation, freezer.get());
        waiting = CRecAddr(&operation);
      }
    }
    positioned = operation.Goto(NC_NEXT, 1);
  }
  if (waiting && operation.Goto(*waiting, 0)) {
    operation.Delete();
  }
  ShowFinalCounter(ui, kDeleting, counter);
  return true;
}

// The look-ups of the finder: a cursor and a key on each table's key index.
struct DocumentDeletionFinder::Cursors {
  Cursors(CTable* constantsTable, CTable* documentsTable, CFreezer* freezer)
      : constant(constantsTable, constantsTable->GetIndex(kConstantKeyIndex), freezer),
        document(documentsTable, documentsTable->GetIndex(kDocumentKeyIndex), freezer),
        constantKey(constantsTable->GetIndex(kConstantKeyIndex)),
        documentKey(documentsTable->GetIndex(kDocumentKeyIndex)) {}
  CStoreObj constant;
  CStoreObj document;
  ConstantKey constantKey;
  DocumentKey documentKey;
};

DocumentDeletionFinder::DocumentDeletionFinder(CFreezer* freezer) {
  CTable* constantsTable = theDictionary.GetTable(kConstantsTable);
  CTable* documentsTable = theDictionary.GetTable(kDocumentsTable);
  constants_.assign(RecordsCounted(*constantsTable), false);
  documents_.assign(RecordsCounted(*documentsTable), false);
  cursors_ = std::make_unique<Cursors>(constantsTable, documentsTable, freezer);
}

DocumentDeletionFinder::~DocumentDeletionFinder() = default;

bool DocumentDeletionFinder::Add(const std::string& code) {
  Cursors& c = *cursors_;
  SetConstantPattern(c.constantKey, "Q" + code);
  bool ok = MarkMatches(c.constant, c.constantKey, /*every=*/false, constants_);
  SetConstantPattern(c.constantKey, "E" + code);
  ok = ok && MarkMatches(c.constant, c.constantKey, /*every=*/true, constants_);
  SetDocumentPattern(c.documentKey, code);
  return ok && MarkMatches(c.document, c.documentKey, /*every=*/true, documents_);
}
