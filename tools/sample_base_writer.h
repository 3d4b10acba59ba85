// WriteSampleBase: generates a sample base and writes it through the table
// engine into options.directory, so that its files are the data and index
// files an information base has.
//
// The dictionary "zebwrap.dd" is read from the program directory; every
// table of it is created in the base directory. A directory that already
// holds a data file of the dictionary's tables is refused and left as it is,
// unless options.force asks for its base to be replaced (its tables emptied
// and written anew). The tables are
// held exclusively and frozen while the records go in, with key upkeep off;
// every index is built once at the end (ReIndex) and the files are put on
// disk before the call returns.
#pragma once

#include <string>

#include "tools/sample_base_generator.h"
#include "tools/sample_options.h"

struct SampleWriteResult {
  SampleSummary summary;
  double seconds = 0;       // generating and writing, indexes included
  double indexSeconds = 0;  // of them building the indexes at the end
  long long bytes = 0;      // size of the files of the base directory
  std::string error;        // why the base could not be written
};

bool WriteSampleBase(const SampleOptions& options, const std::string& programDirectory,
                     SampleWriteResult& result);

// The directory of the running program (ending in "/").
std::string ProgramDirectory();
