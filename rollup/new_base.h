// The new base's tables and system record, once its files have been carried
// over (base_files.h) and it has been opened.
#ifndef ZEB_ROLLUP_NEW_BASE_H_
#define ZEB_ROLLUP_NEW_BASE_H_

#include <string>

#include "rollup/roll_up_job.h"

// Later operations exist: the operations, constants and documents tables
// came over whole. Deletes every operation dated on or before the balance
// date with the documents of those made by documents, then packs the
// operations, constants and documents tables.
void DeleteOldOperationsAndPack(RollUpJob& job);

// No later operations: refills the constants table of the new base from the
// old base's constants file ("zebcons.dbf" in `fromDir`), read directly,
// leaving out the constants of documents (type "Q", name beginning with "Q"
// or "E"). False, after a message, when the old file cannot be opened.
bool RebuildConstants(const std::string& fromDir, RollUpJob& job);

// The system record of the new base: the totals boundary becomes the
// balance date's quarter; outside a repeat roll-up two dates are emptied,
// and without later operations the journal's visible interval becomes the
// balance date's month to the end of the roll-up date's quarter, unfiltered.
void UpdateSystemRecord(RollUpJob& job);

#endif  // ZEB_ROLLUP_NEW_BASE_H_
