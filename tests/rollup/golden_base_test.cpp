// The new base the built program writes, compared with the listings of the
// same roll-ups kept in tests/fixtures/rollup: each case's stored input base
// is unpacked, rolled up in batch mode, and listed by list_base.py (records
// through python3-dbfread, keys of every tag through Perl XBase); every
// record of every table, apart from the creation stamps of the operations
// the job writes, and every tag's keys must be as listed. The listings were
// made from the same stored bases by an earlier build (make_listings), so a
// change in how the job gets there cannot change what it writes. As the
// listings are what a program wrote, each new base also goes through the
// independent check (check_rollup.py), its balances recomputed from the
// journal: the base's own, or the whole journal stored beside a base whose
// old operations were removed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/source_paths.h"
#include "support/temp_dir.h"

namespace {

struct GoldenCase {
  std::string name;
  std::string base;                  // a .tar.gz of the input base's directory
  std::vector<std::string> options;  // the job's parameters
  std::string journal;  // a .tar.gz of the whole journal; empty: the base's own is whole
};

std::vector<std::string> SplitOn(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) {
    parts.push_back(part);
  }
  if (!text.empty() && text.back() == separator) {
    parts.emplace_back();
  }
  return parts;
}

// The lines of cases.txt that are not comments.
std::vector<std::string> CaseLines() {
  std::vector<std::string> lines;
  std::ifstream in(zeb_test::FixturePath("rollup/cases.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') {
      lines.push_back(line);
    }
  }
  return lines;
}

bool IsWellFormed(const std::vector<std::string>& fields) {
  return fields.size() == 3 || (fields.size() == 4 && !fields[3].empty());
}

// The cases of cases.txt: NAME|BASE|OPTIONS[|JOURNAL], the options separated
// by ";" (a malformed line is left out here and fails
// CasesFileIsWellFormed).
std::vector<GoldenCase> ReadCases() {
  std::vector<GoldenCase> cases;
  for (const std::string& line : CaseLines()) {
    const std::vector<std::string> fields = SplitOn(line, '|');
    if (IsWellFormed(fields)) {
      cases.push_back(
          {fields[0], fields[1], SplitOn(fields[2], ';'), fields.size() == 4 ? fields[3] : ""});
    }
  }
  return cases;
}

TEST(GoldenCases, CasesFileIsWellFormed) {
  const std::vector<std::string> lines = CaseLines();
  EXPECT_GE(lines.size(), 7u);
  for (const std::string& line : lines) {
    EXPECT_TRUE(IsWellFormed(SplitOn(line, '|'))) << line;
  }
}

// Unpacks a stored .tar.gz of tests/fixtures/rollup into a new directory.
zeb_test::CommandResult Unpack(const std::string& stored, const std::string& directory) {
  return zeb_test::RunCommand({"sh", "-c", "mkdir \"$1\" && tar -xzf \"$2\" -C \"$1\"", "sh",
                               directory, zeb_test::FixturePath("rollup/" + stored)});
}

class GoldenBaseTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenBaseTest, NewBaseIsAsListed) {
  const GoldenCase& c = GetParam();
  const zeb_test::TempDir dir("rollup-golden-" + c.name);
  const std::string old = dir.Path("old");
  const std::string created = dir.Path("new");
  const zeb_test::CommandResult unpacked = Unpack(c.base, old);
  ASSERT_EQ(unpacked.exit_code, 0) << unpacked.err;
  // The job changes the existing base's work tables only; the check reads
  // the chart, the journal and what was carried from this copy.
  const std::string before = dir.Path("before");
  ASSERT_EQ(Unpack(c.base, before).exit_code, 0);
  std::string journal = before;
  if (!c.journal.empty()) {
    journal = dir.Path("journal");
    const zeb_test::CommandResult whole = Unpack(c.journal, journal);
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
  }

  std::vector<std::string> job = {std::string(ZEB_BIN_DIR) + "/zebwrap",
                                  "--batch",
                                  "--yes",
                                  "--path-from",
                                  old,
                                  "--path-to",
                                  created};
  job.insert(job.end(), c.options.begin(), c.options.end());
  const zeb_test::CommandResult ran = zeb_test::RunCommand(job);
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  ASSERT_NE(ran.err.find("Перенос информации завершен успешно"), std::string::npos) << ran.err;

  const zeb_test::CommandResult compared = zeb_test::RunCommand(
      {"/usr/bin/python3", zeb_test::SourcePath("tests/rollup/list_base.py"), "--compare",
       zeb_test::FixturePath("rollup/" + c.name + ".listing.gz"), created});
  EXPECT_EQ(compared.exit_code, 0) << compared.out << compared.err;
  std::printf("%s: %s", c.name.c_str(), compared.out.c_str());

  // The job's parameters are the check's, but for the road it was told to
  // take.
  std::vector<std::string> check = {"/usr/bin/python3",
                                    zeb_test::SourcePath("tests/rollup/check_rollup.py"),
                                    "--old",
                                    before,
                                    "--journal",
                                    journal,
                                    "--new",
                                    created};
  for (const std::string& option : c.options) {
    if (option != "--by-totals") {
      check.push_back(option);
    }
  }
  const zeb_test::CommandResult checked = zeb_test::RunCommand(check);
  EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
  std::printf("%s checked: %s", c.name.c_str(), checked.out.c_str());
  if (!c.journal.empty()) {
    // What was removed counts: the base's own journal gives other balances.
    check[5] = before;
    const zeb_test::CommandResult cut = zeb_test::RunCommand(check);
    EXPECT_EQ(cut.exit_code, 1) << cut.out << cut.err;
  }
}

INSTANTIATE_TEST_SUITE_P(StoredBases, GoldenBaseTest, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           std::string name;
                           for (char ch : info.param.name) {
                             name += ch == '-' ? '_' : ch;
                           }
                           return name;
                         });

}  // namespace
