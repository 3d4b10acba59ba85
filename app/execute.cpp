#include "app/execute.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <string_view>

#include "app/dd_exception.h"
#include "app/logged_ui.h"
#include "app/open_information_base.h"
#include "app/program_directory.h"
#include "app/run_log.h"
#include "app/table_damage_text.h"
#include "app/ui_text.h"
#include "rollup/close_information_base.h"
#include "rollup/preview.h"
#include "rollup/roll_up_report.h"
#include "rollup/run_rollup.h"
#include "rollup/self_check.h"
#include "runtime/string_table.h"

RollUpRunner DefaultRollUpRunner() {
  // The job opens both bases through the program's own opening, which talks
  // to the user through the job's interface.
  auto run = [](JobUi& ui, WrapJob& job, std::string pathFrom, std::string pathTo) {
    if (job.Mode == RunMode::RM_CHECK) {
      return RunCheckOnly(ui, job, pathFrom, pathTo);
    }
    WrapBaseOpener opener(ui);
    return RunRollUp(ui, job, opener, std::move(pathFrom), std::move(pathTo));
  };
  return {run, CloseInformationBase};
}

namespace {

constexpr std::string_view kCheckPassed = "Проверка новой информационной базы пройдена успешно";
constexpr std::string_view kCannotWriteReport = "Нет возможности записать отчет ";
constexpr std::string_view kOutOfMemory = "Недостаточно памяти для выполнения свертки!";

// Damage found in a table's files is named as such; any other fatal
// engine error gets the engine's own box.
void ShowJobEngineError(ExecuteUi& ui, const CDDException& exception) {
  const std::string damage = TableDamageText(exception.m_pObject, exception.m_nCode);
  if (!damage.empty())
    ui.MessageBox(damage, MessageButtons::MB_OK, MessageIcon::MI_STOP);
  else
    ui.ShowEngineErrorBox(FormatDDError(exception));
}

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

const char* ModeText(RunMode mode) {
  switch (mode) {
    case RunMode::RM_PREVIEW:
      return "просмотр";
    case RunMode::RM_CHECK:
      return "проверка";
    case RunMode::RM_ROLL_UP:
      break;
  }
  return "свертка";
}

const char* OutcomeText(JobOutcome outcome) {
  switch (outcome) {
    case JobOutcome::JO_SUCCEEDED:
      return "выполнено успешно";
    case JobOutcome::JO_ENGINE_ERROR:
      return "остановлено ошибкой Базы Данных";
    case JobOutcome::JO_STOPPED:
      break;
  }
  return "остановлено";
}

// The time of one run by its clock: all of it, and the part the job took
// without the waits of its boxes for the user.
class RunTime {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit RunTime(Clock clock)
      : clock_(clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); }) {}
  const Clock& clock() const { return clock_; }
  double JobSeconds(const LoggedUi& logged) const {
    return std::chrono::duration<double>(clock_() - start_ - logged.Waited()).count();
  }

 private:
  Clock clock_;
  std::chrono::steady_clock::time_point start_ = clock_();
};

std::string SecondsText(std::chrono::duration<double> duration) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f с", duration.count());
  return seconds;
}

// What a job that ran to its end shows, with its report.
void Conclude(LoggedUi& logged, const WrapJob& job, const std::string& pathTo,
              const RunTime& time) {
  JobUi& ui = logged;
  switch (job.Mode) {
    case RunMode::RM_CHECK:
      ui.MessageBox(kCheckPassed, MessageButtons::MB_OK);
      return;
    case RunMode::RM_PREVIEW:
      if (job.Facts.preview && job.Facts.trialBalance) {
        const double seconds = time.JobSeconds(logged);
        ui.MessageBox(job.Facts.preview->summary, MessageButtons::MB_OK);
        logged.ShowReport(ReportHtml(MakeReport(job, seconds)));
      }
      return;
    case RunMode::RM_ROLL_UP:
      break;
  }
  if (job.Facts.trialBalance) {
    std::string failed;
    if (!WriteReportFiles(pathTo, MakeReport(job, time.JobSeconds(logged)), &failed)) {
      ui.MessageBox(std::string(kCannotWriteReport) + failed, MessageButtons::MB_OK);
    }
  }
  ui.MessageBox(UiText(IDS_SUCCESS), MessageButtons::MB_OK);
}

// The outcome and the time taken, then the lines on disk: the rest of them
// beside the settings, and all of them in the target a roll-up built.
void FinishLog(RunLog& log, LoggedUi& logged, const char* outcome, const RunTime& time,
               const WrapJob& job, const std::string& pathTo, const std::string& logDirectory) {
  logged.EndPhase();
  std::string text = std::string(outcome) + ", время " +
                     SecondsText(std::chrono::duration<double>(time.JobSeconds(logged)));
  // Boxes answered beforehand (--yes, --no) wait for nobody.
  if (logged.Waited() >= std::chrono::milliseconds(10)) {
    text += ", ожидание ответов пользователя " + SecondsText(logged.Waited());
  }
  log.Add("Итог", text);
  log.AppendTo(logDirectory);
  if (job.Mode == RunMode::RM_ROLL_UP && job.Facts.targetUsed) {
    log.AppendTo(pathTo);
  }
}

}  // namespace

JobOutcome ExecuteJob(ExecuteUi& ui, WrapJob& job, const RollUpRunner& runner,
                      const std::string& logDirectory,
                      const std::function<std::chrono::steady_clock::time_point()>& clock) {
  const RunTime time(clock);
  std::string pathTo = WithDirectorySeparator(job.params.PathTo);
  std::string pathFrom = WithDirectorySeparator(job.params.PathFrom);
  job.Facts = RunFacts{};
  RunLog log;
  log.AddStart(ui.FrontEndName(), ModeText(job.Mode), job.params);
  // On disk before the job opens a table.
  log.AppendTo(logDirectory);
  LoggedUi logged(ui, log, time.clock());
  JobOutcome outcome = JobOutcome::JO_STOPPED;
  try {
    if (runner.run(logged, job, pathFrom, pathTo)) {
      Conclude(logged, job, pathTo, time);
      outcome = JobOutcome::JO_SUCCEEDED;
    }
  } catch (const CDDException& exception) {
    ShowJobEngineError(logged, exception);
    outcome = JobOutcome::JO_ENGINE_ERROR;
  } catch (const std::bad_alloc&) {
    // The target keeps its mark of an unfinished base, so the next run
    // builds it again.
    logged.MessageBox(kOutOfMemory, MessageButtons::MB_OK, MessageIcon::MI_STOP);
    outcome = JobOutcome::JO_STOPPED;
  } catch (...) {
    // Whatever else ends the job, the base must not stay open with its run
    // counter raised; the exception itself is for the program to report.
    CloseBase(logged, runner);
    FinishLog(log, logged, "прервано исключением", time, job, pathTo, logDirectory);
    throw;
  }
  if (!CloseBase(logged, runner))
    outcome = JobOutcome::JO_ENGINE_ERROR;
  FinishLog(log, logged, OutcomeText(outcome), time, job, pathTo, logDirectory);
  return outcome;
}
