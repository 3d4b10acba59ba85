// Carrying a data file over with only some of its records: what deleting
// the others and packing the table would leave, written in one pass instead
// of a whole copy, record deletions that keep every tag up to date, and a
// pack.
#ifndef ZEB_ROLLUP_KEPT_RECORDS_COPY_H_
#define ZEB_ROLLUP_KEPT_RECORDS_COPY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "rollup/base_files.h"
#include "rollup/job_ui.h"

// Writes to `target` (created or truncated, never through a symbolic link)
// the header of the data file `source`, counting the records written, then
// the records that `keep` marks (by record number - 1) and that are not
// marked deleted, in their order, and the end-of-file mark; the header's
// first bytes are then rewritten as a pack writes them and the file's
// write-back to disk is started (StartWriteBack). `keep` holds one entry for each record the
// source's header counts; a source whose header counts another number of records, or that cannot be
// read as a data file, is refused with kCannotOpen before the target is touched. When
// `expectedKept` is not negative, another number of records written is an error. A read or write
// error shows "Не скопирован файл " and the source path (kNotCopied).
CopyOutcome CopyKeptRecords(JobUi& ui, const std::string& source, const std::string& target,
                            const std::vector<bool>& keep, int64_t expectedKept = -1);

#endif  // ZEB_ROLLUP_KEPT_RECORDS_COPY_H_
