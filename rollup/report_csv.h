// The report for a spreadsheet, zebwrap-report.csv: UTF-8 with a byte-order
// mark, ";" between fields, CRLF lines. Every text is quoted (so that codes
// such as 001 and 01 stay texts when "Format quoted field as text" is
// chosen), every number is not, and every number takes the decimal comma.
// Three tables one under the other, each with its header line and an empty
// line before the next: the run's facts, the trial balance row by row (codes
// and names, money, currency amounts and quantities on the debit and credit
// side, before and after denomination), and the totals per account with the
// overall total.
#ifndef ZEB_ROLLUP_REPORT_CSV_H_
#define ZEB_ROLLUP_REPORT_CSV_H_

#include <string>

#include "rollup/report_figures.h"

std::string ReportCsv(const RollUpReport& report);

#endif  // ZEB_ROLLUP_REPORT_CSV_H_
