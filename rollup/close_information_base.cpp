#include "rollup/close_information_base.h"

#include "model/base_globals.h"
#include "model/sys_records.h"
#include "model/table_numbers.h"

namespace {

void LowerRunCounter(SysRecord0& system) {
  CFreezer freezer(&theDictionary);
  freezer.AddTable(kSysRecord0Table);
  freezer.Freeze();
  // The record is written under this freeze, not under a temporary one,
  // which the freeze would keep out.
  system.UseCurrentFreezer();
  if (system.ReRead()) {
    --system.m_nRunCounter;
    system.Update();
  }
  freezer.Unfreeze();
  system.m_pFreezer = nullptr;
}

// Lowers the run counter and lets go of both system records.
void ReleaseSystemRecords() {
  if (g_pSysRec0 != nullptr && g_pSysRec0->GetLongVal() != 0) {
    LowerRunCounter(*g_pSysRec0);
  }
  delete g_pSysRec0;
  delete g_pSysRec1;
  g_pSysRec0 = nullptr;
  g_pSysRec1 = nullptr;
}

}  // namespace

bool CloseInformationBase() {
  if (!theDictionary.IsOpen()) {
    return false;
  }
  ReleaseSystemRecords();
  theDictionary.Close();
  return true;
}

bool ReleaseInformationBaseForCopy() {
  if (!theDictionary.IsOpen()) {
    return false;
  }
  ReleaseSystemRecords();
  for (int table = 0; table < kInfoBaseTableCount; ++table) {
    if (CTable* t = theDictionary.GetTable(table)) {
      t->CommitWrites();
    }
  }
  return true;
}
