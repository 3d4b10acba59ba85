// Deleting old operations from the new base, with the documents and document
// constants of the operations that documents made. The tables are packed
// afterwards by the caller.
#ifndef ZEB_ROLLUP_DELETE_OPERATIONS_H_
#define ZEB_ROLLUP_DELETE_OPERATIONS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rollup/job_ui.h"
#include "runtime/date.h"

class CFreezer;
class OperationRecord;

// Deletes the operations dated from `from` (empty: from the first) to `to`
// inclusive, only those of journal `journal` unless it is blank. A
// document-made operation (kind "D") goes with its document when
// `withDocuments` is set and stays otherwise. Works one step behind the
// cursor, by index; always true.
bool DeleteOperationsBefore(JobUi& ui, bool withDocuments, const std::string& journal, CDate from,
                            CDate to);

// Deletes, under `freezer`, the first "Q" constant and every "E" constant
// and every document record of the document that made `operation`.
void DeleteOperationDocument(OperationRecord& operation, CFreezer* freezer);

// The document kind and number of a document-made operation, as the names
// of its constants and the keys of its records begin.
std::string DocumentCodeOf(const OperationRecord& operation);

// Which tables the deletion of a document's records works on.
struct DocumentTables {
  bool constants = true;
  bool documents = true;
};

// The same deletion for the document of code `code`, in `tables`.
void DeleteDocumentByCode(const std::string& code, CFreezer* freezer, DocumentTables tables = {});

// The deletion step of a journal carried over filtered: the documents and
// document constants of the document operations that were left behind, by
// their codes in the order of the journal's index 0, under one freezer of
// the constants, documents and operations tables; the progress line as the
// deletion of old operations shows it, counting to `operations`, the
// number of operations left behind. Only `tables` are changed (the others
// came over filtered), the progress line is the same.
void DeleteDocumentsOfOperations(JobUi& ui, const std::vector<std::string>& codes,
                                 int32_t operations, DocumentTables tables = {});

// What DeleteDocumentByCode for a series of codes would delete from the
// constants table and from the documents table of the open base, found by
// the same look-ups without deleting, one code at a time (Add), under the
// caller's freezer of both tables: true by record number - 1, as many
// entries as each table's header counts.
class DocumentDeletionFinder {
 public:
  explicit DocumentDeletionFinder(CFreezer* freezer);
  ~DocumentDeletionFinder();
  DocumentDeletionFinder(const DocumentDeletionFinder&) = delete;
  DocumentDeletionFinder& operator=(const DocumentDeletionFinder&) = delete;
  // Marks what the deletion of the document `code` would delete after those
  // of the codes added before. False when a look-up meets a record the
  // header does not count.
  bool Add(const std::string& code);
  std::vector<bool>& constants() { return constants_; }
  std::vector<bool>& documents() { return documents_; }

 private:
  struct Cursors;
  std::vector<bool> constants_;
  std::vector<bool> documents_;
  std::unique_ptr<Cursors> cursors_;
};

#endif  // ZEB_ROLLUP_DELETE_OPERATIONS_H_
