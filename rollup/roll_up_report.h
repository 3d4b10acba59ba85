// The report of a roll-up or a preview: what was carried, for the bookkeeper
// to read, print and keep with the year's books. Two forms of the same
// figures, written into the target directory after a roll-up:
//   - zebwrap-report.html, a page for a browser and its print
//     (report_html.h);
//   - zebwrap-report.csv, the same for a spreadsheet (report_csv.h).
// Contents: the organisation, the parameters, the absolute paths of both
// bases, the trial balance of every account, subaccount, currency and
// subconto before and after denomination with the names of the base, its
// totals per account and overall (which the opening-balance operations add
// up to), the rounding difference and the operation that books it, the
// operations and documents carried and dropped, the opening-balance
// operations written and what they are made of, the self-check, and the
// time taken.
#ifndef ZEB_ROLLUP_ROLL_UP_REPORT_H_
#define ZEB_ROLLUP_ROLL_UP_REPORT_H_

#include <string>
#include <string_view>

#include "rollup/report_csv.h"
#include "rollup/report_figures.h"
#include "rollup/report_html.h"
#include "rollup/wrap_params.h"

inline constexpr const char* kReportHtmlName = "zebwrap-report.html";
inline constexpr const char* kReportCsvName = "zebwrap-report.csv";

// The report of the job's last run, a roll-up or a preview, from its facts
// (the trial balance it wrote or would write, the counts) and, after a
// roll-up, the self-check's result; `seconds` is the time the job took.
// Needs the trial balance in the facts.
RollUpReport MakeReport(const WrapJob& job, double seconds);

// Writes both files into `directory` (never through a symbolic link); false,
// with the path that failed, when one cannot be written.
bool WriteReportFiles(const std::string& directory, const RollUpReport& report,
                      std::string* failedPath);

inline constexpr const char* kPreviewPageName = "zebwrap-preview.html";

// Writes the page of a preview as `directory`/zebwrap-preview.html (never
// through a symbolic link); `path` receives the file's path either way.
bool WritePreviewPage(const std::string& directory, std::string_view html, std::string* path);

#endif  // ZEB_ROLLUP_ROLL_UP_REPORT_H_
