// LiveRecordCount: how many records of a table of the open base are not
// deleted, for the counts the report gives of what a roll-up carried.
#ifndef ZEB_ROLLUP_LIVE_RECORDS_H_
#define ZEB_ROLLUP_LIVE_RECORDS_H_

#include <cstdint>

// The live records of table `table` (its number), counted along its first
// index, which lists live records only; 0 when the table is not open.
int64_t LiveRecordCount(int table);

#endif  // ZEB_ROLLUP_LIVE_RECORDS_H_
