// The options of the sample-base generator and their command line.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/date.h"

struct SampleOptions {
  std::string directory;   // --dir: where the base is written
  int64_t rows = 1000;     // --operations: journal rows
  uint64_t seed = 1;       // --seed: the same seed gives the same files
  CDate from{1998, 1, 1};  // --from: first day of the journal
  CDate to{1999, 12, 31};  // --to: last day of the journal
  CDate removedBefore;     // --removed-before: rows before it are dropped
  bool force = false;      // --force: a base already in the directory is replaced
};

// Reads the command line into `options`. Returns -1 when the program should
// go on; otherwise the exit status (0 after --help, non-zero after an error,
// whose text went to standard error).
int ParseSampleOptions(int argc, const char* const* argv, SampleOptions& options);
