// The preview (dry run): the whole analysis and balance computation on the
// existing base, then a summary of what the roll-up would do, with nothing
// written to the target.
#ifndef ZEB_ROLLUP_PREVIEW_H_
#define ZEB_ROLLUP_PREVIEW_H_

#include <cstdint>
#include <string>

#include "rollup/roll_up_job.h"

struct PreviewFacts {
  bool targetExists = false;   // the new directory is there already
  bool byTotalsAsked = false;  // "/R" or --by-totals; otherwise the analysis chose
  bool repeatRollUp = false;   // the target holds a base: only balances are written
  int64_t operations = 0;      // in the existing journal
  int64_t operationsCarried = 0;
  int64_t documents = 0;  // in the existing documents table
  int64_t documentsCarried = 0;
  std::string summary;  // UTF-8, one item a line
};

// With the existing base open and its balances computed into the work table:
// counts what the roll-up would carry and drop, denominates the balances as
// the roll-up would, and keeps both in the job's facts (preview and check).
void SummarisePreview(RollUpJob& job, const std::string& pathFrom, const std::string& pathTo,
                      bool byTotalsAsked);

#endif  // ZEB_ROLLUP_PREVIEW_H_
