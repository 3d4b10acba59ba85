/*
 * Flattens a self-check result into plain values; for null the early return leaves the defaults,
 * so passed and differenceFound are false too.
 */
#include "rollup/report_check.h"

#include "rollup/self_check.h"

ReportCheck ReportCheckOf(const SelfCheckResult* result) {
  ReportCheck check;
  if (result == nullptr) {
    return check;
  }
  check.ran = true;
  check.passed = result->Passed();
  check.tagsChecked = result->tagsChecked;
  check.laterCompared = result->laterCompared;
  check.differenceFound = result->difference.found;
  check.differenceNumber = result->difference.number;
  return check;
}
