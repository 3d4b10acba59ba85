// RunFacts: what one run of the job found and did, for the summary of a
// preview, the report of a roll-up and the run log. The job fills it as it
// goes; it is reset at the start of every run.
#ifndef ZEB_ROLLUP_RUN_FACTS_H_
#define ZEB_ROLLUP_RUN_FACTS_H_

#include <cstdint>
#include <memory>

struct PreviewFacts;
struct SelfCheckResult;
struct TrialBalance;

// How a run uses the job.
enum class RunMode {
  RM_ROLL_UP,  // build the new base
  RM_PREVIEW,  // compute everything on the existing base, write no target
  RM_CHECK,    // check an existing pair of bases, write nothing
};

// The live records of the existing base's journal and documents table, and
// how many of each the new base carries over; -1 where not counted (a
// repeat roll-up leaves the new base's journal and documents as they are).
struct CarriedCounts {
  int64_t operations = -1;
  int64_t operationsCarried = -1;
  int64_t documents = -1;
  int64_t documentsCarried = -1;
};

struct RunFacts {
  // The job has begun to build the new base in the target directory.
  bool targetUsed = false;
  // The self-check of the new base, once it has run (self_check.h).
  std::shared_ptr<const SelfCheckResult> check;
  // What a preview found (preview.h); the balances it computed are in
  // `check`, which a preview fills without checking a new base.
  std::shared_ptr<const PreviewFacts> preview;
  // The balances as the opening-balance operations carry them (written, or
  // as a preview would write them), for the report (trial_balance.h).
  std::shared_ptr<const TrialBalance> trialBalance;
  CarriedCounts counts;
};

#endif  // ZEB_ROLLUP_RUN_FACTS_H_
