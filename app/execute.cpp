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

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a job that ran to its end shows, with its report.
void Conclude(ExecuteUi& ui, const WrapJob& job, const std::string& pathTo,
              std::chrono::steady_clock::time_point start) {
  switch (job.Mode) {
    case RunMode::RM_CHECK:
      ui.MessageBox(kCheckPassed, MessageButtons::MB_OK);
      return;
    case RunMode::RM_PREVIEW:
      if (job.Facts.preview && job.Facts.trialBalance) {
        ui.MessageBox(job.Facts.preview->summary, MessageButtons::MB_OK);
        ui.ShowReport(ReportHtml(MakeReport(job, SecondsSince(start))));
      }
      return;
    case RunMode::RM_ROLL_UP:
      break;
  }
  if (job.Facts.trialBalance) {
    std::string failed;
    if (!WriteReportFiles(pathTo, MakeReport(job, SecondsSince(start)), &failed)) {
      ui.MessageBox(std::string(kCannotWriteReport) + failed, MessageButtons::MB_OK);
    }
  }
  ui.MessageBox(UiText(IDS_SUCCESS), MessageButtons::MB_OK);
}

// The outcome and the time taken, then the lines on disk.
void FinishLog(RunLog& log, LoggedUi& logged, const char* outcome,
               std::chrono::steady_clock::time_point start, const WrapJob& job,
               const std::string& pathTo, const std::string& logDirectory) {
  logged.EndPhase();
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f с",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  log.Add("Итог", std::string(outcome) + ", время " + seconds);
  const bool inTarget = job.Mode == RunMode::RM_ROLL_UP && job.Facts.targetUsed;
  log.AppendTo(inTarget ? pathTo : logDirectory);
}

}  // namespace

JobOutcome ExecuteJob(ExecuteUi& ui, WrapJob& job, const RollUpRunner& runner,
                      const std::string& logDirectory) {
  const auto start = std::chrono::steady_clock::now();
  std::string pathTo = WithDirectorySeparator(job.params.PathTo);
  std::string pathFrom = WithDirectorySeparator(job.params.PathFrom);
  job.Facts = RunFacts{};
  RunLog log;
  log.AddStart(ModeText(job.Mode), job.params);
  LoggedUi logged(ui, log);
  JobOutcome outcome = JobOutcome::JO_STOPPED;
  try {
    if (runner.run(logged, job, pathFrom, pathTo)) {
      Conclude(logged, job, pathTo, start);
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
    FinishLog(log, logged, "прервано исключением", start, job, pathTo, logDirectory);
    throw;
  }
  if (!CloseBase(logged, runner))
    outcome = JobOutcome::JO_ENGINE_ERROR;
  FinishLog(log, logged, OutcomeText(outcome), start, job, pathTo, logDirectory);
  return outcome;
}
