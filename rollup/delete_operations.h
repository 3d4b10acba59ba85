// Deleting old operations from the new base, with the documents and document
// constants of the operations that documents made. The tables are packed
// afterwards by the caller.
#ifndef ZEB_ROLLUP_DELETE_OPERATIONS_H_
#define ZEB_ROLLUP_DELETE_OPERATIONS_H_

#include <string>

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

#endif  // ZEB_ROLLUP_DELETE_OPERATIONS_H_
