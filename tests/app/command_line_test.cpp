#include "app/command_line.h"

#include <gtest/gtest.h>

#include "app/wrap_settings.h"

namespace {

struct SwitchCase {
  const char* name;
  std::vector<std::string> words;
  bool byTotals;
};

class ByTotalsTest : public testing::TestWithParam<SwitchCase> {};

TEST_P(ByTotalsTest, SwitchIsSearchedOnlyOutsideThePortsOptions) {
  const ParsedCommandLine parsed = ParseCommandLine(GetParam().words);
  ASSERT_EQ(parsed.status, ParseStatus::PS_RUN) << parsed.text;
  EXPECT_EQ(parsed.commandLine.byTotals, GetParam().byTotals);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByTotalsTest,
    testing::Values(SwitchCase{"Nothing", {}, false}, SwitchCase{"Upper", {"/R"}, true},
                    SwitchCase{"Lower", {"/r"}, true},
                    SwitchCase{"InsideALongerWord", {"x/ry"}, true},
                    SwitchCase{"OtherSwitch", {"/X", "R"}, false},
                    SwitchCase{"PathAsOptionValue", {"--path-from", "/root/base"}, false},
                    SwitchCase{"PathAsOptionValueWithEquals", {"--path-to=/root/new"}, false},
                    SwitchCase{"ByTotalsOption", {"--by-totals"}, true},
                    SwitchCase{"BesideOptions", {"--batch", "/R", "--date", "01.01.1999"}, true}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

TEST(CommandLineTest, EveryParameterOptionSetsItsMember) {
  const std::vector<std::pair<std::string, std::string WrapParams::*>> options = {
      {"--path-from", &WrapParams::PathFrom},
      {"--path-to", &WrapParams::PathTo},
      {"--date", &WrapParams::WrapDate},
      {"--base-currency", &WrapParams::DenMainVal},
      {"--divisor", &WrapParams::DenRate},
      {"--account", &WrapParams::DenSch},
      {"--difference-account", &WrapParams::DenSchDelta},
      {"--no-denominate", &WrapParams::DenNotUseSchs},
      {"--prices", &WrapParams::DenPrice},
      {"--parameters", &WrapParams::DenParams},
  };
  for (const auto& [option, member] : options) {
    const ParsedCommandLine parsed = ParseCommandLine({option, "значение " + option});
    ASSERT_EQ(parsed.status, ParseStatus::PS_RUN) << option << ": " << parsed.text;
    WrapParams params = DefaultWrapParams();
    ApplyCommandLineParams(parsed.commandLine, params);
    WrapParams expected = DefaultWrapParams();
    expected.*member = "значение " + option;
    EXPECT_EQ(params, expected) << option;
  }
}

TEST(CommandLineTest, EmptyValueReplacesTheSetting) {
  const ParsedCommandLine parsed = ParseCommandLine({"--no-denominate", ""});
  ASSERT_EQ(parsed.status, ParseStatus::PS_RUN);
  WrapParams params;
  params.DenNotUseSchs = "60";
  ApplyCommandLineParams(parsed.commandLine, params);
  EXPECT_EQ(params.DenNotUseSchs, "");
}

TEST(CommandLineTest, FlagsAndAnswers) {
  EXPECT_TRUE(ParseCommandLine({"--batch"}).commandLine.batch);
  EXPECT_FALSE(ParseCommandLine({}).commandLine.batch);
  EXPECT_EQ(ParseCommandLine({}).commandLine.answerYes, std::nullopt);
  EXPECT_EQ(ParseCommandLine({"--yes"}).commandLine.answerYes, true);
  EXPECT_EQ(ParseCommandLine({"--no"}).commandLine.answerYes, false);
}

struct UsageCase {
  const char* name;
  std::vector<std::string> words;
};

class UsageErrorTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrorTest, IsReported) {
  const ParsedCommandLine parsed = ParseCommandLine(GetParam().words);
  EXPECT_EQ(parsed.status, ParseStatus::PS_USAGE_ERROR);
  EXPECT_FALSE(parsed.text.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageErrorTest,
                         testing::Values(UsageCase{"YesAndNo", {"--yes", "--no"}},
                                         UsageCase{"UnknownOption", {"--bogus"}},
                                         UsageCase{"MissingValue", {"--date"}},
                                         UsageCase{"UnknownOptionWithValue", {"--path=/x"}}),
                         [](const testing::TestParamInfo<UsageCase>& info) {
                           return info.param.name;
                         });

TEST(CommandLineTest, HelpListsEveryOption) {
  const ParsedCommandLine parsed = ParseCommandLine({"--help"});
  ASSERT_EQ(parsed.status, ParseStatus::PS_HELP);
  for (const char* option :
       {"--batch", "--path-from", "--path-to", "--date", "--base-currency", "--divisor",
        "--account", "--difference-account", "--no-denominate", "--prices", "--parameters",
        "--by-totals", "--yes", "--no", "--help"}) {
    EXPECT_NE(parsed.text.find(std::string(option) + " "), std::string::npos) << option;
  }
}

}  // namespace
