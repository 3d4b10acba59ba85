// Numbering, status and creation stamp of the operations the roll-up adds.
#ifndef ZEB_ROLLUP_OPERATION_NUMBERING_H_
#define ZEB_ROLLUP_OPERATION_NUMBERING_H_

#include <cstdint>

#include "runtime/date.h"

class OperationRecord;

// The last number given, kept for the whole program run so that a second
// job to the same date goes on with the numbering.
struct OperationNumberCache {
  char series = 0;
  int32_t number = 0;
  CDate date;
};
OperationNumberCache& TheOperationNumberCache();

// Fills the defaults of a new operation (journal code, series, status) and,
// when it has no number yet, its number: the next after the last operation
// of its date and series (from the cache when `fast` and the cache holds the
// same date and series). False only when an operation that comes with a
// number meets another operation of the same date, series, number and line.
bool AssignOperationNumber(OperationRecord& operation, bool fast);

// The status: "H~~" for a marked operation not made by a document; else "O"
// within the journal's visible interval of the system record and "C"
// outside it, followed by "~~" or the journal code as the journal filter
// says.
void ComputeOperationStatus(OperationRecord& operation);

// Writes the creation stamp (seconds since 1 January 1970, "%12lu") and adds
// the operation.
void AddStampedOperation(OperationRecord& operation);

#endif  // ZEB_ROLLUP_OPERATION_NUMBERING_H_
