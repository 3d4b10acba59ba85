#include "app/console_front_end.h"

#include <ostream>

#include "app/console_ui.h"
#include "app/file_handles.h"
#include "app/start_up.h"
#include "app/wrap_settings.h"

int RunConsoleFrontEnd(const CommandLine& commandLine, const RollUpRunner& runner,
                       std::ostream& err, std::istream& in, bool errIsTerminal, bool inIsTerminal) {
  const ProgramPlace place = LocateProgram();
  if (!CheckFileHandles()) {
    // As the dialog program: a beep and no message.
    err << '\a' << std::flush;
    return kExitStopped;
  }
  PrepareProcess(place.directory);

  WrapJob job;
  job.params = ReadWrapParams(place.settings.readPath);
  ApplyCommandLineParams(commandLine, job.params);
  job.ByTotals = commandLine.byTotals;

  ConsoleUi ui(err, in,
               {.answerYes = commandLine.answerYes,
                .askOnInput = inIsTerminal,
                .progressInPlace = errIsTerminal});
  const JobOutcome outcome = ExecuteJob(ui, job, runner);
  return outcome == JobOutcome::JO_SUCCEEDED ? kExitSucceeded : kExitStopped;
}
