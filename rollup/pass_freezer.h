// PassFreezer: the freezer of a long pass over tables. It freezes its tables
// when made, lets the work done be written and other users in every 500
// records, and unfreezes when the pass ends, on every way out.
#ifndef ZEB_ROLLUP_PASS_FREEZER_H_
#define ZEB_ROLLUP_PASS_FREEZER_H_

#include <cstdint>
#include <initializer_list>

#include "engine/freezer.h"

class CDataDictionary;

class PassFreezer {
 public:
  // A freezer over the tables numbered `tables` of `dictionary`, frozen.
  PassFreezer(CDataDictionary& dictionary, std::initializer_list<int> tables);
  // Unfreezes. Ending a pass normally, an error writing its work is thrown
  // on (the error handler's exception); on the way out of another error it
  // is dropped, so that the first error is the one reported.
  ~PassFreezer() noexcept(false);
  PassFreezer(const PassFreezer&) = delete;
  PassFreezer& operator=(const PassFreezer&) = delete;

  CFreezer* get() { return &freezer_; }

  // Unfreezes and freezes again.
  void Refreeze();
  // Refreeze when `counter` is a multiple of 500.
  void RefreezeEvery(int32_t counter);

 private:
  CFreezer freezer_;
  int uncaughtAtStart_;
};

#endif  // ZEB_ROLLUP_PASS_FREEZER_H_
