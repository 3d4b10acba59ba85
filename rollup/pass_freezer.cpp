#include "rollup/pass_freezer.h"

#include <exception>

#include "engine/data_dictionary.h"
#include "rollup/progress_text.h"

PassFreezer::PassFreezer(CDataDictionary& dictionary, std::initializer_list<int> tables)
    : freezer_(&dictionary), uncaughtAtStart_(std::uncaught_exceptions()) {
  for (int table : tables) {
    freezer_.AddTable(table);
  }
  freezer_.Freeze();
}

PassFreezer::~PassFreezer() noexcept(false) {
  if (std::uncaught_exceptions() > uncaughtAtStart_) {
    // Left on the way out of an error: that error is the one reported, and
    // a second one thrown now would end the program.
    try {
      freezer_.Unfreeze();
    } catch (...) {
    }
    return;
  }
  // The pass ended normally: a failure to write its work is an error of
  // the job.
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
