/*
 * Gathers a finished job's facts into a RollUpReport and writes the finished forms to disk.
 * MakeReport comes first and WriteReportFiles renders its result; WritePreviewPage takes a page
 * already rendered. All writing goes through ReplaceFileContents.
 */
#include "rollup/roll_up_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <system_error>

#include "rollup/self_check.h"
#include "runtime/file_replacement.h"

namespace {

bool WriteFile(const std::string& path, std::string_view bytes) {
  return ReplaceFileContents(path, bytes);
}

std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
  return text;
}

// The directory as the user typed it, made absolute against the working
// directory, without "." and ".." steps and without a trailing "/".
std::string AbsoluteDirectory(const std::string& typed) {
  // An empty path stays empty in the report instead of turning into the working directory.
  if (typed.empty()) {
    return typed;
  }
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(typed, error);
  if (error) {
    return typed;
  }
  // Works on the text alone: the directory need not exist and symbolic links are not resolved.
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') {
    text.pop_back();
  }
  return text;
}

}  // namespace

RollUpReport MakeReport(const WrapJob& job, double seconds) {
  RollUpReport report;
  report.preview = job.Mode == RunMode::RM_PREVIEW;
  report.params = job.params;
  report.pathFrom = AbsoluteDirectory(job.params.PathFrom);
  report.pathTo = AbsoluteDirectory(job.params.PathTo);
  report.rollUpDate = job.RollUpDate;
  report.byTotals = job.ByTotals;
  // Borrowed from the job's shared pointer: the report must not be used after the job's facts are
  // reset or destroyed.
  report.balances = job.Facts.trialBalance.get();
  report.counts = job.Facts.counts;
  if (!report.preview) {
    report.check = ReportCheckOf(job.Facts.check.get());
  }
  report.seconds = seconds;
  report.madeAt = NowText();
  return report;
}

bool WriteReportFiles(const std::string& directory, const RollUpReport& report,
                      std::string* failedPath) {
  std::string dir = directory;
  if (!dir.empty() && dir.back() != '/') {
    dir += '/';
  }
  // Each form is rendered only when its turn comes, so a failure on the page skips building the
  // spreadsheet file. If the second fails, the first stays written.
  const std::pair<const char*, std::function<std::string()>> files[] = {
      {kReportHtmlName, [&] { return ReportHtml(report); }},
      {kReportCsvName, [&] { return ReportCsv(report); }},
  };
  for (const auto& [name, make] : files) {
    if (!WriteFile(dir + name, make())) {
      *failedPath = dir + name;
      return false;
    }
  }
  return true;
}

bool WritePreviewPage(const std::string& directory, std::string_view html, std::string* path) {
  *path = directory.empty() || directory.back() == '/' ? directory : directory + "/";
  *path += kPreviewPageName;
  return WriteFile(*path, html);
}
