// CFreezer: a set of tables of one dictionary frozen and unfrozen together.
//
// A freeze gives one holder the sole right to change a table for a while: in
// shared use no other program can change it (the freeze lock byte of its data
// file is held), and no other freezer of this program can take it. Tables
// are frozen in ascending table number and unfrozen in descending order, so
// that programs freezing overlapping sets cannot hold each other up for
// ever; a wait for a table ends after the dictionary's m_nFreezeTimeout
// seconds (-55 on that table).
//
// While a freezer holds a table in shared use, writes to its data and index
// files are buffered and its index is not re-checked for each key operation:
// long runs of changes under one freeze cost far less than the same changes
// each under its own temporary freeze (see CStoreObj::New).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/database_static_obj.h"

class CDataDictionary;
class CTable;

class CFreezer {
 public:
  // An empty, inactive set over the tables of `dictionary` (a dictionary
  // that is not one, or null, gives a freezer that can do nothing).
  explicit CFreezer(CDataDictionary* dictionary);
  // Unfreezes when active (an error the handler throws then is dropped:
  // call Unfreeze first to have it); every store object of a member table
  // that works under this freezer is set to work under none.
  virtual ~CFreezer();
  CFreezer(const CFreezer&) = delete;
  CFreezer& operator=(const CFreezer&) = delete;

  virtual ObjectType GetObjType() const { return OT_FREEZER; }

  // Makes the table a member. False while active, for a table that is not
  // one of the dictionary's, or a number out of range.
  bool AddTable(CTable* table);
  bool AddTable(int n);
  // Takes the table out of the set; false in the same cases.
  bool RemoveTable(CTable* table);
  bool RemoveTable(int n);

  // Freezes every member in ascending table number. On the first failure the
  // tables frozen so far are unfrozen in descending order and the result is
  // false; the failing table's m_nLastError says why. True at once when
  // already active.
  bool Freeze();
  // Unfreezes every member in descending table number, when active.
  void Unfreeze();

  bool IsActive() const { return m_bActive != 0; }
  bool IsMember(int n) const;

  CDataDictionary* m_pDictionary = nullptr;
  // The dictionary's table count when the freezer was made.
  int16_t m_nTables = 0;
  int16_t m_bActive = 0;
  // One flag per table number: 1 = the table belongs to the set.
  std::vector<int16_t> m_members;

 private:
  // The number of `table` in the dictionary, or -1.
  int TableNumber(const CTable* table) const;
};
