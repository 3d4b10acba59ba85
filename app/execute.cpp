#include "app/execute.h"

#include "app/dd_exception.h"
#include "app/open_information_base.h"
#include "app/program_directory.h"
#include "app/ui_text.h"
#include "rollup/close_information_base.h"
#include "rollup/run_rollup.h"
#include "runtime/string_table.h"

RollUpRunner DefaultRollUpRunner() {
  // The job opens both bases through the program's own opening, which talks
  // to the user through the job's interface.
  auto run = [](JobUi& ui, WrapJob& job, std::string pathFrom, std::string pathTo) {
    WrapBaseOpener opener(ui);
    return RunRollUp(ui, job, opener, std::move(pathFrom), std::move(pathTo));
  };
  return {run, CloseInformationBase};
}

namespace {

// Closing writes the run counter back, so a fatal engine error can arrive
// here as well; it is reported like one of the job.
bool CloseBase(ExecuteUi& ui, const RollUpRunner& runner) {
  try {
    runner.closeBase();
    return true;
  } catch (const CDDException& exception) {
    ui.ShowEngineErrorBox(FormatDDError(exception));
    return false;
  }
}

}  // namespace

JobOutcome ExecuteJob(ExecuteUi& ui, WrapJob& job, const RollUpRunner& runner) {
  std::string pathTo = WithDirectorySeparator(job.params.PathTo);
  std::string pathFrom = WithDirectorySeparator(job.params.PathFrom);
  JobOutcome outcome = JobOutcome::JO_STOPPED;
  try {
    if (runner.run(ui, job, std::move(pathFrom), std::move(pathTo))) {
      ui.MessageBox(UiText(IDS_SUCCESS), MessageButtons::MB_OK);
      outcome = JobOutcome::JO_SUCCEEDED;
    }
  } catch (const CDDException& exception) {
    ui.ShowEngineErrorBox(FormatDDError(exception));
    outcome = JobOutcome::JO_ENGINE_ERROR;
  } catch (...) {
    // Whatever else ends the job, the base must not stay open with its run
    // counter raised; the exception itself is for the program to report.
    CloseBase(ui, runner);
    throw;
  }
  if (!CloseBase(ui, runner))
    outcome = JobOutcome::JO_ENGINE_ERROR;
  return outcome;
}
