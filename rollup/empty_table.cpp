/*
 * Tries Clear first, then deletes the first record until none is left; a refused Delete must end
 * the loop, or it could repeat forever.
 */
#include "rollup/empty_table.h"

#include "engine/freezer.h"
#include "engine/store_obj.h"
#include "engine/table.h"

void EmptyTable(CTable& table) {
  if (table.Clear()) {
    return;
  }
  CFreezer freezer(table.m_pDictionary);
  freezer.AddTable(&table);
  freezer.Freeze();
  CStoreObj cursor(&table, nullptr, &freezer);
  while (cursor.Goto(NC_FIRST, 0)) {
    if (!cursor.Delete()) {
      break;
    }
  }
}
