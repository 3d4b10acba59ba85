/*
 * Runs one job in the console: checks the file handles, prepares the process, builds the job from
 * settings and options, and has ExecuteJob run it with a ConsoleUi, turning the outcome into an
 * exit status.
 */
#include "app/console_front_end.h"

#include <iostream>
#include <ostream>

#include "app/console_ui.h"
#include "app/file_handles.h"
#include "app/start_up.h"
#include "app/wrap_settings.h"

int RunConsoleFrontEnd(const CommandLine& commandLine, const RollUpRunner& runner,
                       std::ostream& err, std::istream& in, bool errIsTerminal, bool inIsTerminal) {
  const ProgramPlace place = LocateProgram();
  if (const int available = AvailableFileHandles(); available < kRequiredFileHandles) {
    // The dialog program's beep, and the reason.
    err << '\a' << TooFewFileHandlesText(available) << "\n" << std::flush;
    return kExitStopped;
  }
  PrepareProcess(place.directory);

  WrapJob job;
  job.params = ReadWrapParams(place.settings.readPath);
  // Must follow the reading of the settings, so that the options win.
  ApplyCommandLineParams(commandLine, job.params);
  job.ByTotals = commandLine.byTotals;
  // The parser refuses both options together. With neither, Mode keeps its initial value.
  if (commandLine.dryRun) {
    job.Mode = RunMode::RM_PREVIEW;
  } else if (commandLine.check) {
    job.Mode = RunMode::RM_CHECK;
    job.CheckRepeat = commandLine.repeat;
  }

  ConsoleUi ui(err, in,
               {.answerYes = commandLine.answerYes,
                .askOnInput = inIsTerminal,
                .progressInPlace = errIsTerminal,
                .out = &std::cout});
  // Any outcome but JO_SUCCEEDED gives kExitStopped.
  const JobOutcome outcome =
      ExecuteJob(ui, job, runner, place.settings.writePath.parent_path().string());
  return outcome == JobOutcome::JO_SUCCEEDED ? kExitSucceeded : kExitStopped;
}
