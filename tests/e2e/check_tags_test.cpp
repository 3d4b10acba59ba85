// The independent check of a base's indexes (check_tags.py, which the damage
// campaign trusts with every base it calls a success) refuses a finished
// base that lacks a table or whose index does not fit its data, and passes
// the base the job left.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "e2e_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDate = "01.07.1999";

e2e::ChildResult CheckTags(const std::string& base) {
  return e2e::RunChild({"/usr/bin/python3", e2e::SourceDir() + "/tests/e2e/check_tags.py",
                        "--dictionary", e2e::BinDir() + "/zebwrap.dd", "--base", base});
}

std::string FileOf(const std::string& base, const std::string& name) {
  return base + "/" + e2e::FindFileNoCase(base, name);
}

struct Spoilt {
  const char* what;
  std::function<void(const std::string& base)> change;  // none: the base as the job left it
  const char* said;                                     // what the check prints
};

TEST(CheckTagsTest, RefusesAFinishedBaseWithATableMissingOrAnIndexThatDoesNotFit) {
  e2e::ScratchDir scratch;
  std::string why;
  ASSERT_TRUE(e2e::MakeSampleBase(scratch.Sub("old"), {"--operations", "300", "--seed", "9"}, &why))
      << why;
  const e2e::ChildResult job = e2e::RunChild(e2e::JobCommand(e2e::ProgramPath(), scratch.Sub("old"),
                                                             scratch.Sub("new"), kDate, {"--yes"}));
  ASSERT_TRUE(job.exited && job.status == 0) << job.Describe();

  const Spoilt cases[] = {
      {"as the job left it", nullptr, "problems 0"},
      {"the chart's data file missing",
       [](const std::string& base) { fs::remove(FileOf(base, "ZEBACC.DBF")); },
       "ACCOUNTS: no data file"},
      {"the chart's index missing",
       [](const std::string& base) { fs::remove(FileOf(base, "ZEBACC.CDX")); },
       "ACCOUNTS: no index file"},
      {"the chart's index of another table",
       [](const std::string& base) {
         fs::copy_file(FileOf(base, "ZEBSUBK.CDX"), FileOf(base, "ZEBACC.CDX"),
                       fs::copy_options::overwrite_existing);
       },
       "ACCOUNTS: tag"},
      {"the chart's account codes blanked under its index",
       [](const std::string& base) {
         const std::string path = FileOf(base, "ZEBACC.DBF");
         e2e::WriteFile(path, e2e::DbfWithout(e2e::ReadFile(path), {"ACC"}));
       },
       "(order or keys differ)"},
  };
  for (const Spoilt& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = scratch.Sub("checked");
    fs::remove_all(base);
    fs::copy(scratch.Sub("new"), base, fs::copy_options::recursive);
    if (c.change)
      c.change(base);
    const e2e::ChildResult check = CheckTags(base);
    ASSERT_TRUE(check.exited) << check.Describe();
    EXPECT_EQ(check.status, c.change ? 1 : 0) << check.Describe();
    EXPECT_NE(check.out.find(c.said), std::string::npos) << check.Describe();
    EXPECT_NE(check.out.find(c.change ? "\nFAILED\n" : "\nOK\n"), std::string::npos)
        << check.Describe();
  }
}

}  // namespace
