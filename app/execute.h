// The Execute command: one roll-up run inside the handler for fatal engine
// errors, with its closing message, and the information base closed after it.
// The dialog and the console front end both run their job through here.
#ifndef ZEB_APP_EXECUTE_H_
#define ZEB_APP_EXECUTE_H_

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
JobOutcome ExecuteJob(ExecuteUi& ui, WrapJob& job, const RollUpRunner& runner);

#endif  // ZEB_APP_EXECUTE_H_
