// The report page, zebwrap-report.html: self-contained (no scripts, nothing
// fetched), for a browser and its print. The head lists the run's facts; the
// trial balance is one table whose column headers repeat on every printed
// page, each account under a line with its name, each subaccount under one
// with its own, every balance on its debit or credit side (a currency amount
// and a quantity beneath its amount), a total under each account and an
// overall total at the end. Laid out for A4 portrait and for a window of
// 800 pixels: the amount columns are as wide as the longest amount. A trial
// balance of thousands of rows is split into tables of 2,000, each with the
// same columns and headers, that a browser lays out only as they come into
// view.
#ifndef ZEB_ROLLUP_REPORT_HTML_H_
#define ZEB_ROLLUP_REPORT_HTML_H_

#include <string>

#include "rollup/report_figures.h"

std::string ReportHtml(const RollUpReport& report);

#endif  // ZEB_ROLLUP_REPORT_HTML_H_
