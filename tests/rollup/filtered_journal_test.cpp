// The journal carried over filtered gives the new base that copying it
// whole, deleting the old operations with their documents and packing give:
// on generated bases of several seeds (by operations and by totals, with
// removed operations), each rolled up both ways, every record of every
// table and every tag's keys are the same (list_base.py: python3-dbfread
// and Perl XBase), and the files of the three tables that travel with the
// journal are the same byte for byte (the journal's data file apart from
// the creation stamps of the opening balances, which the listing covers).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "recording_job_ui.h"
#include "rollup/close_information_base.h"
#include "rollup/operation_numbering.h"
#include "rollup/run_rollup.h"
#include "runtime/date.h"
#include "support/run_command.h"
#include "support/source_paths.h"
#include "support/temp_dir.h"
#include "test_base.h"
#include "xbase/file_names.h"

namespace fs = std::filesystem;

namespace {

struct FilterCase {
  unsigned seed;
  int operations;
  const char* date;
  bool byTotals;
  const char* removedBefore;  // empty: the whole journal
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string FileOf(const std::string& dir, const std::string& name) {
  return xbase::ResolvePathIgnoringCase(dir + "/" + name);
}

class FilteredJournalTest : public ::testing::TestWithParam<FilterCase> {
 protected:
  // Rolls the base in `from` up into `to`, the journal filtered or whole;
  // the progress lines of the deletion step in `deleting`.
  void RollUp(const std::string& from, const std::string& to, bool filtered,
              std::vector<std::string>* deleting) {
    const FilterCase& c = GetParam();
    CDate::SetBaseYear(1980);
    CDate::SetCenturyWindow(40);
    // Each run numbers its opening balances as a fresh program run does.
    TheOperationNumberCache() = {};
    WrapJob wrap;
    wrap.params.WrapDate = c.date;
    wrap.params.DenSch = "00";
    wrap.params.DenSchDelta = "91";
    wrap.params.DenRate = "1000";
    wrap.params.DenPrice = "2, 3";
    wrap.ByTotals = c.byTotals;
    wrap.FilterJournal = filtered;
    RecordingJobUi ui;
    ui.answers = {MessageAnswer::MA_YES, MessageAnswer::MA_YES};
    TestOpener opener;
    const bool done = RunRollUp(ui, wrap, opener, from + "/", to + "/");
    CloseInformationBase();
    ASSERT_TRUE(done) << (ui.boxes.empty() ? std::string() : ui.boxes.back().text);
    EXPECT_TRUE(wrap.LaterOperations);
    deleting->clear();
    for (const std::string& line : ui.progress) {
      if (line.rfind("Удаление операций до даты свертки: ", 0) == 0) {
        deleting->push_back(line);
      }
    }
  }
};

TEST_P(FilteredJournalTest, GivesTheBaseOfCopyDeleteAndPack) {
  const FilterCase& c = GetParam();
  const zeb_test::TempDir dir("rollup-filtered-" + std::to_string(c.seed));
  std::vector<std::string> generate = {std::string(ZEB_BIN_DIR) + "/zebwrap-sample",
                                       "--dir",
                                       dir.Path("a"),
                                       "--operations",
                                       std::to_string(c.operations),
                                       "--seed",
                                       std::to_string(c.seed)};
  if (c.removedBefore[0] != '\0') {
    generate.insert(generate.end(), {"--removed-before", c.removedBefore});
  }
  const zeb_test::CommandResult made = zeb_test::RunCommand(generate);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  fs::copy(dir.Path("a"), dir.Path("b"), fs::copy_options::recursive);

  std::vector<std::string> filteredSteps;
  std::vector<std::string> wholeSteps;
  RollUp(dir.Path("a"), dir.Path("a-new"), /*filtered=*/true, &filteredSteps);
  RollUp(dir.Path("b"), dir.Path("b-new"), /*filtered=*/false, &wholeSteps);
  // The deletion step counts the operations that went on both roads.
  EXPECT_EQ(filteredSteps, wholeSteps);
  EXPECT_FALSE(wholeSteps.empty());

  const std::string listing = dir.Path("whole.listing");
  const zeb_test::CommandResult listed =
      zeb_test::RunCommand({"/usr/bin/python3", zeb_test::SourcePath("tests/rollup/list_base.py"),
                            dir.Path("b-new"), listing});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  const zeb_test::CommandResult compared =
      zeb_test::RunCommand({"/usr/bin/python3", zeb_test::SourcePath("tests/rollup/list_base.py"),
                            "--compare", listing, dir.Path("a-new")});
  EXPECT_EQ(compared.exit_code, 0) << compared.out << compared.err;

  for (const char* name :
       {"ZEBOPER.CDX", "ZEBCONS.DBF", "ZEBCONS.CDX", "ZEBDOC.DBF", "ZEBDOC.CDX"}) {
    const std::string filtered = ReadAll(FileOf(dir.Path("a-new"), name));
    EXPECT_FALSE(filtered.empty()) << name;
    EXPECT_TRUE(filtered == ReadAll(FileOf(dir.Path("b-new"), name))) << name << " differs";
  }
  // The journal's data file: the same length and the same header.
  const std::string filtered = ReadAll(FileOf(dir.Path("a-new"), "ZEBOPER.DBF"));
  const std::string whole = ReadAll(FileOf(dir.Path("b-new"), "ZEBOPER.DBF"));
  EXPECT_EQ(filtered.size(), whole.size());
  EXPECT_EQ(filtered.substr(0, 32), whole.substr(0, 32));
}

INSTANTIATE_TEST_SUITE_P(GeneratedBases, FilteredJournalTest,
                         ::testing::Values(FilterCase{41, 3000, "01.07.1999", false, ""},
                                           FilterCase{42, 2500, "15.02.1999", false, ""},
                                           FilterCase{43, 3000, "01.10.1998", true, ""},
                                           FilterCase{44, 3000, "01.04.1999", false, "01.01.1999"}),
                         [](const ::testing::TestParamInfo<FilterCase>& info) {
                           return "seed" + std::to_string(info.param.seed);
                         });

}  // namespace
