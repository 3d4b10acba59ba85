// EmptyTable: a table of the open base emptied for the job.
#ifndef ZEB_ROLLUP_EMPTY_TABLE_H_
#define ZEB_ROLLUP_EMPTY_TABLE_H_

class CTable;

// Empties the table with Clear; where Clear is refused (a table in shared
// use cannot be cleared) every record is deleted instead, under a freeze of
// the table, so that the job never goes on with records left from before.
void EmptyTable(CTable& table);

#endif  // ZEB_ROLLUP_EMPTY_TABLE_H_
