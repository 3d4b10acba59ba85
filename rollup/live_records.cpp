/*
 * Steps a cursor along the table's index 0 from first to last, adding one per stop, so the time
 * taken grows with the table.
 */
#include "rollup/live_records.h"

#include "engine/store_obj.h"
#include "engine/table.h"
#include "model/base_globals.h"

int64_t LiveRecordCount(int table) {
  CTable* opened = theDictionary.GetTable(table);
  if (opened == nullptr) {
    return 0;
  }
  CStoreObj cursor(opened, opened->GetIndex(0), nullptr);
  int64_t count = 0;
  for (bool positioned = cursor.Goto(NC_FIRST, 0); positioned;
       positioned = cursor.Goto(NC_NEXT, 0)) {
    ++count;
  }
  return count;
}
