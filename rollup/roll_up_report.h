// The report of a roll-up or a preview: what was carried, for the bookkeeper
// to read, print and keep. Two forms of the same figures:
//   - zebwrap-report.html, a self-contained page (no scripts, nothing
//     fetched) with one plain table of balances, laid out at a fixed width
//     so that a browser renders 100,000 balances in seconds;
//   - zebwrap-report.csv, UTF-8 with a byte-order mark, ";" between fields
//     and a decimal comma, as Russian office spreadsheets expect.
// Contents: the parameters, the balance of every account, subaccount,
// subconto and currency before and after denomination (quantities are never
// divided), the totals of debit and credit balances before and after, the
// rounding difference and the operation that books it, the operations
// carried, dropped and written, and the time taken.
#ifndef ZEB_ROLLUP_ROLL_UP_REPORT_H_
#define ZEB_ROLLUP_ROLL_UP_REPORT_H_

#include <cstdint>
#include <string>

#include "rollup/preview.h"
#include "rollup/self_check.h"
#include "rollup/wrap_params.h"

inline constexpr const char* kReportHtmlName = "zebwrap-report.html";
inline constexpr const char* kReportCsvName = "zebwrap-report.csv";

struct RollUpReport {
  bool preview = false;
  WrapParams params;
  CDate rollUpDate;
  bool byTotals = false;
  const SelfCheckResult* balances = nullptr;  // rows and difference; required
  // Counts; -1 where not known (a repeat roll-up leaves the journal alone).
  int64_t carried = -1;
  int64_t dropped = -1;
  int64_t written = -1;
  double seconds = 0;
  std::string madeAt;  // "24.12.2026 07:30"
};

// The report of a finished roll-up (the self-check's figures) or of a
// preview (its figures and counts).
RollUpReport MakeReport(const WrapJob& job, double seconds);

std::string ReportHtml(const RollUpReport& report);
std::string ReportCsv(const RollUpReport& report);

// Writes both files into `directory` (never through a symbolic link); false,
// with the path that failed, when one cannot be written.
bool WriteReportFiles(const std::string& directory, const RollUpReport& report,
                      std::string* failedPath);

inline constexpr const char* kPreviewPageName = "zebwrap-preview.html";

// Writes the page of a preview as `directory`/zebwrap-preview.html (never
// through a symbolic link); `path` receives the file's path either way.
bool WritePreviewPage(const std::string& directory, std::string_view html, std::string* path);

#endif  // ZEB_ROLLUP_ROLL_UP_REPORT_H_
