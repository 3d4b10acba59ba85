// zebwrap-sample: writes a sample information base (see --help) and prints
// what it wrote, the size of the base and the time it took.
#include <cstdio>

#include "tools/sample_base_writer.h"
#include "tools/sample_options.h"

int main(int argc, char** argv) {
  SampleOptions options;
  const int status = ParseSampleOptions(argc, argv, options);
  if (status >= 0) {
    return status;
  }
  SampleWriteResult result;
  if (!WriteSampleBase(options, ProgramDirectory(), result)) {
    std::fprintf(stderr, "zebwrap-sample: %s\n", result.error.c_str());
    return 1;
  }
  const SampleSummary& s = result.summary;
  std::printf(
      "zebwrap-sample: %s: %lld journal rows written (%lld made, %lld operations), "
      "%lld documents, %lld constants, %lld totals records; %lld bytes in %.2f s "
      "(indexes %.2f s)\n",
      options.directory.c_str(), static_cast<long long>(s.rowsWritten),
      static_cast<long long>(s.rowsMade), static_cast<long long>(s.operations),
      static_cast<long long>(s.documents), static_cast<long long>(s.constants),
      static_cast<long long>(s.totals), result.bytes, result.seconds, result.indexSeconds);
  return 0;
}
