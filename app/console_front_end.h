// The console front end: the job without the dialog, for `zebwrap --batch`
// and for a session without a display.
//
// The parameters come from the settings file, each replaced by its option
// when given; the settings file is not written. Messages, questions and the
// progress line go to the error stream (ConsoleUi).
#ifndef ZEB_APP_CONSOLE_FRONT_END_H_
#define ZEB_APP_CONSOLE_FRONT_END_H_

#include <iosfwd>

#include "app/command_line.h"
#include "app/execute.h"

// Exit statuses of the program.
inline constexpr int kExitSucceeded = 0;  // the success message was shown
inline constexpr int kExitStopped = 1;    // the job stopped, or the program could not start
inline constexpr int kExitUsage = 2;      // the command line was wrong

// Runs the start-up and one job; returns the exit status. The error and
// input streams are the process's own when they are terminals
// (`errIsTerminal`, `inIsTerminal`).
int RunConsoleFrontEnd(const CommandLine& commandLine, const RollUpRunner& runner,
                       std::ostream& err, std::istream& in, bool errIsTerminal, bool inIsTerminal);

#endif  // ZEB_APP_CONSOLE_FRONT_END_H_
