// ReportCheck: what the report says of the self-check of a new base, read
// from the check's result in this one place.
#ifndef ZEB_ROLLUP_REPORT_CHECK_H_
#define ZEB_ROLLUP_REPORT_CHECK_H_

#include <cstdint>

struct SelfCheckResult;

struct ReportCheck {
  bool ran = false;  // a preview checks no new base
  bool passed = false;
  int tagsChecked = 0;
  bool laterCompared = false;  // the carried operations were compared one by one
  // The difference operation the check found in the new base.
  bool differenceFound = false;
  int32_t differenceNumber = 0;
};

// The figures of `result`; `ran` false for null.
ReportCheck ReportCheckOf(const SelfCheckResult* result);

#endif  // ZEB_ROLLUP_REPORT_CHECK_H_
