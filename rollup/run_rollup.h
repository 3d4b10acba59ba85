// RunRollUp: the roll-up job behind the dialog's Execute command, and
// CloseInformationBase, which ends every job.
//
// PLACEHOLDER: the job's steps arrive with the data model. Until then
// RunRollUp reports that the job is not available and stops, and
// CloseInformationBase has no base to close.
#ifndef ZEB_ROLLUP_RUN_ROLLUP_H_
#define ZEB_ROLLUP_RUN_ROLLUP_H_

#include <string>

#include "rollup/job_ui.h"
#include "rollup/wrap_params.h"

// Runs one roll-up from `pathFrom` (the existing base) to `pathTo` (the new
// base); both directory texts end in "/" unless empty. Returns true when the
// job ran to its end, false when it stopped (after telling the user why).
// Fatal engine errors leave it as exceptions.
bool RunRollUp(JobUi& ui, WrapJob& job, std::string pathFrom, std::string pathTo);

// Closes the information base the job left open. Returns true when one was
// open.
bool CloseInformationBase();

#endif  // ZEB_ROLLUP_RUN_ROLLUP_H_
