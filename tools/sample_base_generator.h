// GenerateSampleBase: makes every record of a sample information base from
// the options and hands them to a sink, in the sink's order.
//
// The totals are computed from the whole journal of the date range; with a
// removal date the rows before it (and the documents and document constants
// of their operations) are not handed on, so the base looks like one whose
// old operations were removed while its totals stayed.
#pragma once

#include <cstdint>

#include "tools/sample_options.h"
#include "tools/sample_sink.h"

struct SampleSummary {
  int64_t rowsMade = 0;     // journal rows generated
  int64_t rowsWritten = 0;  // of them handed on (not removed)
  int64_t operations = 0;
  int64_t documents = 0;
  int64_t constants = 0;
  int64_t totals = 0;
};

SampleSummary GenerateSampleBase(const SampleOptions& options, SampleSink& sink);
