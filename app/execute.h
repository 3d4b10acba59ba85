// The Execute command: one roll-up run inside the handler for fatal engine
// errors, with its closing message, and the information base closed after it.
// The dialog and the console front end both run their job through here.
#ifndef ZEB_APP_EXECUTE_H_
#define ZEB_APP_EXECUTE_H_

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "rollup/job_ui.h"
#include "rollup/wrap_params.h"

// The user interface of the Execute command: the job's, and the box that
// reports a fatal engine error.
class ExecuteUi : public JobUi {
 public:
  // The fatal-engine-error box: no owner window, caption "Ошибка" (string
  // 4303), the OK button only with the system's own text, no icon.
  virtual void ShowEngineErrorBox(std::string_view text) = 0;

  // The report of a preview (a self-contained HTML page): the console writes
  // it to standard output, the dialog shows it in a window.
  virtual void ShowReport(std::string_view html) { (void)html; }

  // The front end's name for the run log: "диалог" or "консоль".
  virtual std::string_view FrontEndName() const { return "консоль"; }
};

// The job and the closing of the base; the program's own by default, other
// ones in tests.
struct RollUpRunner {
  std::function<bool(JobUi&, WrapJob&, std::string, std::string)> run;
  std::function<bool()> closeBase;
};

// RunRollUp with the program's OpenInformationBase as its opener, and
// CloseInformationBase.
RollUpRunner DefaultRollUpRunner();

enum class JobOutcome {
  JO_SUCCEEDED,     // the success message was shown
  JO_STOPPED,       // the job stopped after its own message
  JO_ENGINE_ERROR,  // a fatal engine error ended the job
};

// Runs the job on copies of PathFrom and PathTo, each with "/" appended
// unless empty or already ending in "/"; shows the success message (string
// 7012) when it ran to its end, or the text of a fatal engine error; then
// closes the information base. Any other exception also closes the base and
// then passes on to the caller.
//
// A preview that ran to its end shows its summary in place of the success
// message and then its report; a check shows "Проверка новой
// информационной базы пройдена успешно". After a roll-up the report is
// written into the target directory (roll_up_report.h) before the success
// message; a report that cannot be written is said so, and the run still
// succeeds, since the new base has passed its check.
//
// Every run is written down in the run log (run_log.h): the start with the
// version, the front end, the mode, the process, the parameters and both
// directories made absolute; every message and answer, the phases with
// their times, and the outcome with the time the job took, less the time
// its boxes waited for the user, which is given apart. The log is appended
// to "zebwrap.log" in `logDirectory` (beside the settings file) when that
// is given, its start at once, before the job opens any table, so that a
// run cut off still leaves its line; the rest at the end. A run that began
// to build the new base in the target directory is appended in whole to the
// target's "zebwrap.log" as well. `clock` measures the times (the steady
// clock unless given).
JobOutcome ExecuteJob(ExecuteUi& ui, WrapJob& job, const RollUpRunner& runner,
                      const std::string& logDirectory = std::string(),
                      const std::function<std::chrono::steady_clock::time_point()>& clock = {});

#endif  // ZEB_APP_EXECUTE_H_
