// The checks a roll-up makes before it writes anything: the parameters that
// cannot be right, and the two directories. Each failing check has shown its
// message when it returns false.
#ifndef ZEB_ROLLUP_JOB_CHECKS_H_
#define ZEB_ROLLUP_JOB_CHECKS_H_

#include <string>
#include <string_view>

#include "rollup/roll_up_job.h"

// True for a divisor text that reads as a whole number from 0 to the 32-bit
// limit, with nothing but blanks around it; an empty text means 0.
bool IsDivisorText(std::string_view text);

// The divisor text is such a number; otherwise "Неверно указан делитель!".
bool CheckDivisor(JobUi& ui, std::string_view text);

// The directory (without its final "/") holds an information base: its
// operations table, its system record and its chart of accounts.
bool CheckHoldsBase(JobUi& ui, const std::string& directory);

// Every run writes into the existing base's directory (without its final
// "/"): its work tables and its system record. A directory or one of those
// files that cannot be written (read-only, immutable, a read-only
// filesystem) is named, with what the job must write there.
bool CheckExistingBaseWritable(JobUi& ui, const std::string& directory);

// With the existing base open: the opening-balance account is given and in
// its chart of accounts, and so is the difference account when a divisor
// will book a difference.
bool CheckAccounts(RollUpJob& job);

#endif  // ZEB_ROLLUP_JOB_CHECKS_H_
