#include "rollup/pass_freezer.h"

#include "engine/data_dictionary.h"
#include "rollup/progress_text.h"

PassFreezer::PassFreezer(CDataDictionary& dictionary, std::initializer_list<int> tables)
    : freezer_(&dictionary) {
  for (int table : tables) {
    freezer_.AddTable(table);
  }
  freezer_.Freeze();
}

PassFreezer::~PassFreezer() {
  freezer_.Unfreeze();
}

void PassFreezer::Refreeze() {
  freezer_.Unfreeze();
  freezer_.Freeze();
}

void PassFreezer::RefreezeEvery(int32_t counter) {
  if (counter % kRefreezeEvery == 0) {
    Refreeze();
  }
}
