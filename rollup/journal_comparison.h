// The journals of the existing and the new base compared record by record,
// read directly from their data files (for shared use, read only):
//   - every operation of the existing base dated on or after the roll-up
//     date must be in the new journal with the same bytes, in the same order
//     (the new base is the old one with the older operations deleted and the
//     table packed, so the order is kept);
//   - no operation dated before the roll-up date may be left in the new
//     journal except the opening-balance operations (dated the balance date,
//     their text beginning with the opening-balance text).
// Records marked deleted are not operations and are passed over.
//
// For a repeat roll-up, whose new base may have been worked in since it was
// built, the new journal may hold later operations of its own: every later
// operation of the existing base must still be among them unchanged, in any
// order.
#ifndef ZEB_ROLLUP_JOURNAL_COMPARISON_H_
#define ZEB_ROLLUP_JOURNAL_COMPARISON_H_

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/date.h"

struct JournalFindings {
  int64_t laterCompared = 0;        // operations of the existing base compared
  int64_t olderInExisting = 0;      // operations of the existing base before the date
  int64_t opening = 0;              // opening-balance operations in the new journal
  int64_t differences = 0;          // in all
  std::vector<std::string> listed;  // the first ones, UTF-8
  // The opening-balance operations' records (the deleted mark first), in
  // record order, when asked for (keepOpening).
  std::vector<std::string> openingRecords;
};

struct JournalComparison {
  std::string oldJournal;  // path of the existing base's operations file
  std::string newJournal;  // path of the new base's
  CDate rollUpDate;
  CDate balanceDate;
  std::string openingText;   // code page 1251
  bool compareLater = true;  // false: only the older operations are checked
  int listAtMost = 5;
  bool newMayHoldMore = false;  // the new journal's own later operations are not differences
  bool keepOpening = false;     // keep the opening-balance operations' records
};

JournalFindings CompareJournals(const JournalComparison& comparison);

#endif  // ZEB_ROLLUP_JOURNAL_COMPARISON_H_
