// The new base the built program writes, compared with the listings of the
// same roll-ups kept in tests/fixtures/rollup: each case's stored input base
// is unpacked, rolled up in batch mode, and listed by list_base.py (records
// through python3-dbfread, keys of every tag through Perl XBase); every
// record of every table, apart from the creation stamps of the operations
// the job writes, and every tag's keys must be as listed. The listings were
// made from the same stored bases by an earlier build (make_listings), so a
// change in how the job gets there cannot change what it writes.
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

// The cases of cases.txt: NAME|BASE|OPTIONS separated by ";" (a malformed
// line is left out here and fails CasesFileIsWellFormed).
std::vector<GoldenCase> ReadCases() {
  std::vector<GoldenCase> cases;
  for (const std::string& line : CaseLines()) {
    const std::vector<std::string> fields = SplitOn(line, '|');
    if (fields.size() == 3) {
      cases.push_back({fields[0], fields[1], SplitOn(fields[2], ';')});
    }
  }
  return cases;
}

TEST(GoldenCases, CasesFileIsWellFormed) {
  const std::vector<std::string> lines = CaseLines();
  EXPECT_GE(lines.size(), 7u);
  for (const std::string& line : lines) {
    EXPECT_EQ(SplitOn(line, '|').size(), 3u) << line;
  }
}

class GoldenBaseTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenBaseTest, NewBaseIsAsListed) {
  const GoldenCase& c = GetParam();
  const zeb_test::TempDir dir("rollup-golden-" + c.name);
  const std::string old = dir.Path("old");
  const std::string created = dir.Path("new");
  const zeb_test::CommandResult unpacked =
      zeb_test::RunCommand({"sh", "-c", "mkdir \"$1\" && tar -xzf \"$2\" -C \"$1\"", "sh", old,
                            zeb_test::FixturePath("rollup/" + c.base)});
  ASSERT_EQ(unpacked.exit_code, 0) << unpacked.err;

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
