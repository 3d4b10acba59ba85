/*
 * Turns the command line into a filled SampleOptions or an exit status. CLI11 writes the plain
 * values straight into the caller's struct, while dates pass through local strings that are
 * validated during parsing and converted only after it succeeds. The order of the range is checked
 * last, since it needs both dates.
 */
#include "tools/sample_options.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace {

// A DD.MM.YYYY date for CLI11: the text is checked here and read after
// parsing.
std::string CheckDate(const std::string& text) {
  CDate date;
  // An empty result tells CLI11 that the text is accepted; other text becomes the error message.
  if (!date.Parse(CDate::DF_DD_MM_YYYY, text.c_str()) || date.IsEmpty() || date.DayNumber() < 0) {
    return "not a date in the form DD.MM.YYYY: " + text;
  }
  return std::string();
}

// Ignores the result of Parse, so the text must have passed CheckDate or be a valid literal.
CDate ReadDate(const std::string& text) {
  CDate date;
  date.Parse(CDate::DF_DD_MM_YYYY, text.c_str());
  return date;
}

}  // namespace

int ParseSampleOptions(int argc, const char* const* argv, SampleOptions& options) {
  CLI::App app{
      "zebwrap-sample: writes a complete, internally consistent sample information base "
      "(chart of accounts, subconto, constants, documents, operations journal, quarterly "
      "totals, system records) into a directory, through the table engine."};
  // These defaults replace the initial dates of SampleOptions when the options are absent, so keep
  // both in step.
  std::string from = "01.01.1998";
  std::string to = "31.12.1999";
  std::string removedBefore;
  app.add_option("--dir", options.directory, "directory of the new base (created if missing)")
      ->required();
  app.add_option("--operations", options.rows,
                 "journal rows to generate, document rows included (default 1000)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--seed", options.seed, "seed of the random choices (default 1)");
  app.add_option("--from", from, "first day of the journal, DD.MM.YYYY (default 01.01.1998)")
      ->check(CLI::Validator(CheckDate, "DATE"));
  app.add_option("--to", to, "last day of the journal, DD.MM.YYYY (default 31.12.1999)")
      ->check(CLI::Validator(CheckDate, "DATE"));
  app.add_option("--removed-before", removedBefore,
                 "drop the journal rows (and the documents of their operations) dated before "
                 "this day, DD.MM.YYYY; the totals stay")
      ->check(CLI::Validator(CheckDate, "DATE"));
  app.add_flag("--force", options.force,
               "replace the information base the directory already holds (without it such a "
               "directory is refused and left as it is)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help also arrives as a ParseError; exit prints the text and gives 0 for it.
    return app.exit(error);
  }
  options.from = ReadDate(from);
  options.to = ReadDate(to);
  options.removedBefore = removedBefore.empty() ? CDate() : ReadDate(removedBefore);
  // Equal dates pass, giving a one-day journal.
  if (options.to < options.from) {
    std::fprintf(stderr, "--to lies before --from\n");
    return 2;
  }
  return -1;
}
