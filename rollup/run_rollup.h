// RunRollUp: the roll-up job behind the dialog's Execute command.
#ifndef ZEB_ROLLUP_RUN_ROLLUP_H_
#define ZEB_ROLLUP_RUN_ROLLUP_H_

#include <string>

#include "rollup/close_information_base.h"
#include "rollup/information_base_opener.h"
#include "rollup/job_ui.h"
#include "rollup/wrap_params.h"

// Runs one roll-up from `pathFrom` (the existing base) to `pathTo` (the new
// base); both directory texts end in "/" unless empty. Checks the date and
// the directories, computes the existing base's balances as of the roll-up
// date into its balance work table, builds the new base in `pathTo` (files
// carried over, old operations deleted or constants rebuilt, system record,
// opening balances, denominated prices and parameters) and commits its files
// to disk. Returns true when the job ran to its end, false when it stopped
// after telling the user why. Fatal engine errors leave it as exceptions;
// whichever base is open then stays open for CloseInformationBase.
bool RunRollUp(JobUi& ui, WrapJob& job, InformationBaseOpener& opener, std::string pathFrom,
               std::string pathTo);

#endif  // ZEB_ROLLUP_RUN_ROLLUP_H_
