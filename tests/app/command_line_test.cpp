/*
 * Drives the command-line layer from a list of words to its results. ParseCommandLine turns the
 * words into a status, a text and parsed members; ApplyCommandLineParams then lays the given
 * options over a WrapParams, and RejectWordsBesideTheSwitch may turn an accepted result into a
 * usage error for the console. WantsConsoleFrontEnd is asked separately, with a plain argument
 * array. Tests that depend on language or display change environment variables, which belong to
 * the whole process, so they set them before the call under test and put them back afterwards.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>

#include "app/wrap_settings.h"

namespace {

struct SwitchCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and made of
  // letters, digits and underscores.
  const char* name;
  std::vector<std::string> words;
  bool byTotals;
};

class ByTotalsTest : public testing::TestWithParam<SwitchCase> {};

// The switch is found inside a longer word and in either case, but a value that belongs to an
// option is not searched: "/root/base" after --path-from contains "/r" and still leaves byTotals
// false.
TEST_P(ByTotalsTest, SwitchIsSearchedOnlyOutsideThePortsOptions) {
  const ParsedCommandLine parsed = ParseCommandLine(GetParam().words);
  // Stops here on a refused command line, so that the parser's own text is shown instead of a
  // misleading byTotals mismatch.
  ASSERT_EQ(parsed.status, ParseStatus::PS_RUN) << parsed.text;
  EXPECT_EQ(parsed.commandLine.byTotals, GetParam().byTotals);
}

// "x/ry" counts because the slash and the letter stand together within one word; {"/X", "R"} does
// not, as they are never joined across words.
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
  // Pointers to members let one loop both fill the expected settings and check the parsed ones; a
  // new parameter option needs its row here.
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
    // The value carries the option's name, so no two options share a value, and it holds a space
    // and non-ASCII letters that must come through unchanged as one word.
    const ParsedCommandLine parsed = ParseCommandLine({option, "значение " + option});
    ASSERT_EQ(parsed.status, ParseStatus::PS_RUN) << option << ": " << parsed.text;
    WrapParams params = DefaultWrapParams();
    ApplyCommandLineParams(parsed.commandLine, params);
    WrapParams expected = DefaultWrapParams();
    expected.*member = "значение " + option;
    // Compares the whole structure, so an option that also changes a second member fails, not just
    // one that misses its own.
    EXPECT_EQ(params, expected) << option;
  }
}

// An option given with an empty value differs from one not given: the "60" set beforehand must be
// overwritten. Were an empty value taken as absent, the old account list would stay in force.
TEST(CommandLineTest, EmptyValueReplacesTheSetting) {
  const ParsedCommandLine parsed = ParseCommandLine({"--no-denominate", ""});
  ASSERT_EQ(parsed.status, ParseStatus::PS_RUN);
  WrapParams params;
  params.DenNotUseSchs = "60";
  ApplyCommandLineParams(parsed.commandLine, params);
  EXPECT_EQ(params.DenNotUseSchs, "");
}

// The empty value must not make the option take the next word. If it did, PathTo would become
// "--date" and "01.07.1999" would be left over as a stray word, which the last check would show.
TEST(CommandLineTest, EqualsSignWithNothingAfterItGivesAnEmptyValue) {
  const ParsedCommandLine parsed = ParseCommandLine({"--path-to=", "--date", "01.07.1999"});
  ASSERT_EQ(parsed.status, ParseStatus::PS_RUN) << parsed.text;
  WrapParams params = DefaultWrapParams();
  ApplyCommandLineParams(parsed.commandLine, params);
  EXPECT_EQ(params.PathTo, "");
  EXPECT_EQ(params.WrapDate, "01.07.1999");
  EXPECT_TRUE(parsed.commandLine.otherWords.empty());
}

// Parsing alone accepts stray words; the second step refuses them. In the last case --date takes
// the first date only, so "01.10.1999" is left over and makes the line wrong.
TEST(CommandLineTest, ConsoleTakesNoWordBesideTheSwitch) {
  struct Case {
    std::vector<std::string> words;
    bool wrong;
  };
  const Case cases[] = {
      {{"--batch", "/R"}, false},
      {{"--batch", "/r", "--date", "01.07.1999"}, false},
      {{"--batch"}, false},
      {{"--batch", "base"}, true},
      {{"--batch", "--date", "01.07.1999", "01.10.1999"}, true},
  };
  for (const Case& c : cases) {
    // Not const, because the check that follows changes the status in place.
    ParsedCommandLine parsed = ParseCommandLine(c.words);
    RejectWordsBesideTheSwitch(parsed);
    // The last word labels a failure, so a case must hold at least one word.
    EXPECT_EQ(parsed.status == ParseStatus::PS_USAGE_ERROR, c.wrong) << c.words.back();
  }
}

TEST(CommandLineTest, FlagsAndAnswers) {
  EXPECT_TRUE(ParseCommandLine({"--batch"}).commandLine.batch);
  EXPECT_FALSE(ParseCommandLine({}).commandLine.batch);
  // The answer has three states: without --yes or --no it is empty, which is not the same as a No.
  EXPECT_EQ(ParseCommandLine({}).commandLine.answerYes, std::nullopt);
  EXPECT_EQ(ParseCommandLine({"--yes"}).commandLine.answerYes, true);
  EXPECT_EQ(ParseCommandLine({"--no"}).commandLine.answerYes, false);
}

struct UsageCase {
  const char* name;
  std::vector<std::string> words;
};

// Separate from the language suite below: here only the status and the presence of some text
// matter, whatever the locale of the test run.
class UsageErrorTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrorTest, IsReported) {
  const ParsedCommandLine parsed = ParseCommandLine(GetParam().words);
  EXPECT_EQ(parsed.status, ParseStatus::PS_USAGE_ERROR);
  EXPECT_FALSE(parsed.text.empty());
}

// "--path=/x" is the start of both --path-from and --path-to, and must be refused rather than
// taken as a shortened form of either.
INSTANTIATE_TEST_SUITE_P(Cases, UsageErrorTest,
                         testing::Values(UsageCase{"YesAndNo", {"--yes", "--no"}},
                                         UsageCase{"UnknownOption", {"--bogus"}},
                                         UsageCase{"MissingValue", {"--date"}},
                                         UsageCase{"UnknownOptionWithValue", {"--path=/x"}},
                                         UsageCase{"UnknownShortOption", {"--batch", "-y"}}),
                         [](const testing::TestParamInfo<UsageCase>& info) {
                           return info.param.name;
                         });

TEST(CommandLineTest, HelpListsEveryOption) {
  const ParsedCommandLine parsed = ParseCommandLine({"--help"});
  ASSERT_EQ(parsed.status, ParseStatus::PS_HELP);
  for (const char* option : {"--batch", "--path-from", "--path-to", "--date", "--base-currency",
                             "--divisor", "--account", "--difference-account", "--no-denominate",
                             "--prices", "--parameters", "--by-totals", "--yes", "--no", "--help",
                             "--help-en", "--version", "--dry-run", "--check"}) {
    // The space after the name keeps a longer option from standing in for a shorter one:
    // "--no-denominate" does not satisfy "--no ", nor "--help-en" satisfy "--help ".
    EXPECT_NE(parsed.text.find(std::string(option) + " "), std::string::npos) << option;
  }
}

// The messages locale for the length of a test.
class LocaleScope {
 public:
  explicit LocaleScope(const char* lang) {
    // LC_ALL and LC_MESSAGES take precedence over LANG, so all three are cleared first; otherwise
    // a value from the surrounding session could override the one under test.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(name);
      // Copied into a string before the variable is removed, since the pointer from getenv need
      // not stay valid after that.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    // Null leaves all three variables unset, which is the case of no locale at all.
    if (lang != nullptr)
      ::setenv("LANG", lang, 1);
  }
  // Runs also when a failed ASSERT leaves the test early, so later tests see the former
  // environment. A variable that was unset is removed again, not set to an empty text.
  ~LocaleScope() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  // An empty optional means the variable was not set; an empty string means it was set to nothing.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct HelpCase {
  const char* name;
  const char* lang;  // LANG, or unset
  std::vector<std::string> words;
  // The language expected, stated apart from `lang` because --help-en gives English under a
  // Russian locale too.
  bool english;
};

class HelpLanguageTest : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpLanguageTest, TheWholeHelpIsInOneLanguage) {
  const HelpCase& c = GetParam();
  // Must come before the parse and be a named object: a temporary would restore the environment at
  // the end of this statement.
  LocaleScope locale(c.lang);
  const ParsedCommandLine parsed = ParseCommandLine(c.words);
  ASSERT_EQ(parsed.status, ParseStatus::PS_HELP);
  const std::string& help = parsed.text;
  // CLI11's own words never show in the Russian help.
  if (!c.english) {
    for (const char* word : {"Usage", "Print this help", "Excludes", "REQUIRED", "TEXT", "OPTIONS",
                             "Options", "default"})
      EXPECT_EQ(help.find(word), std::string::npos) << word << "\n" << help;
  }
  // Fragments from different parts of the help (usage line, value name, default, date format, exit
  // codes), so that a part left in the other language is noticed.
  const std::vector<std::string> russian = {
      "Запуск: zebwrap [ПАРАМЕТРЫ]", "--date ДАТА",        "по умолчанию \"01.01.2000\"",
      "ДД.ММ.ГГГГ или ДД.ММ.ГГ",     "Коды завершения: 0", "2 - ошибка в командной строке"};
  const std::vector<std::string> english = {"Usage: zebwrap [OPTIONS]", "--date DATE",
                                            "default \"01.01.2000\"",   "DD.MM.YYYY or DD.MM.YY",
                                            "Exit status: 0",           "2 a wrong command line"};
  for (const std::string& text : c.english ? english : russian)
    EXPECT_NE(help.find(text), std::string::npos) << text << "\n" << help;
  // Laid out by characters: no line longer than 80 of them.
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    std::size_t width = 0;
    // Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10: "ДАТА" is
    // 8 bytes but adds 4 to the width.
    for (const char ch : line)
      width += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 1 : 0;
    EXPECT_LE(width, 80u) << line;
  }
}

// With no locale set the help is Russian; English needs "C", "C.UTF-8" or --help-en, which also
// works after other options.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpLanguageTest,
    testing::Values(HelpCase{"RussianLocale", "ru_RU.UTF-8", {"--help"}, false},
                    HelpCase{"NoLocale", nullptr, {"--help"}, false},
                    HelpCase{"CLocale", "C", {"--help"}, true},
                    HelpCase{"CUtf8Locale", "C.UTF-8", {"--help"}, true},
                    HelpCase{"HelpEn", "ru_RU.UTF-8", {"--help-en"}, true},
                    HelpCase{"HelpEnAmongOthers", "ru_RU.UTF-8", {"--batch", "--help-en"}, true}),
    [](const testing::TestParamInfo<HelpCase>& info) { return info.param.name; });

}  // namespace

namespace {

// Every message about a wrong command line is in the help's language,
// CLI11's own included, and so is the line that points to the help.
struct MessageCase {
  const char* name;
  const char* lang;
  std::vector<std::string> words;
  bool console;  // the console front end's check of the other words as well
  // The complete message, compared for equality, so any change of wording has to be made here too.
  const char* text;
};

class UsageMessageLanguageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(UsageMessageLanguageTest, IsInTheHelpsLanguage) {
  const MessageCase& c = GetParam();
  LocaleScope locale(c.lang);
  ParsedCommandLine parsed = ParseCommandLine(c.words);
  // A stray word such as "base" passes the parser, so without this step StrayWordC would not reach
  // the usage-error status asserted next.
  if (c.console)
    RejectWordsBesideTheSwitch(parsed);
  ASSERT_EQ(parsed.status, ParseStatus::PS_USAGE_ERROR);
  EXPECT_EQ(parsed.text, c.text);
  EXPECT_EQ(UsageHint(parsed), parsed.english ? "list of options: zebwrap --help"
                                              : "Список параметров: zebwrap --help");
  // Derives the expected language from the locale's first letter, so `lang` must not be null in
  // these cases.
  EXPECT_EQ(parsed.english, std::string(c.lang).starts_with("C"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageMessageLanguageTest,
    testing::Values(
        MessageCase{"MissingValueRu",
                    "ru_RU.UTF-8",
                    {"--date"},
                    false,
                    "Параметру --date не задано значение"},
        MessageCase{"MissingValueC", "C.UTF-8", {"--date"}, false, "option --date needs a value"},
        MessageCase{"YesAndNoRu",
                    "ru_RU.UTF-8",
                    {"--yes", "--no"},
                    false,
                    "Параметры --yes и --no несовместимы"},
        MessageCase{"YesAndNoC",
                    "C",
                    {"--yes", "--no"},
                    false,
                    "options --yes and --no exclude each other"},
        MessageCase{"DryRunAndCheckRu",
                    "ru_RU.UTF-8",
                    {"--dry-run", "--check"},
                    false,
                    "Параметры --dry-run и --check несовместимы"},
        MessageCase{"RepeatWithoutCheckRu",
                    "ru_RU.UTF-8",
                    {"--batch", "--repeat"},
                    false,
                    "Параметр --repeat задается только вместе с --check"},
        MessageCase{"RepeatWithoutCheckC",
                    "C.UTF-8",
                    {"--batch", "--repeat"},
                    false,
                    "option --repeat needs --check"},
        MessageCase{
            "UnknownOptionRu", "ru_RU.UTF-8", {"--batch", "-y"}, false, "Неизвестный параметр: -y"},
        MessageCase{"UnknownOptionC", "C.UTF-8", {"--batch", "-y"}, false, "unknown option: -y"},
        MessageCase{"StrayWordC", "C.UTF-8", {"--batch", "base"}, true, "unknown option: base"}),
    [](const testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

// A preview and a check print their report or result: they never open the
// dialog, display or not.
struct FrontEndCase {
  const char* name;
  std::vector<const char*> argv;
  bool console;
};

class FrontEndChoiceTest : public testing::TestWithParam<FrontEndCase> {};

TEST_P(FrontEndChoiceTest, WithADisplay) {
  const char* saved = std::getenv("QT_QPA_PLATFORM");
  // Kept as a copy, because setenv may replace the storage that `saved` points to; afterwards
  // `saved` only tells whether the variable was set.
  const std::string kept = saved != nullptr ? saved : "";
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The program's name takes the first place, as in main, so the case's own words start at index
  // 1.
  std::vector<const char*> argv = {"zebwrap"};
  argv.insert(argv.end(), GetParam().argv.begin(), GetParam().argv.end());
  // EXPECT rather than ASSERT: the test has to go on to restore the variable below.
  EXPECT_EQ(WantsConsoleFrontEnd(static_cast<int>(argv.size()), argv.data()), GetParam().console);
  if (saved != nullptr)
    ::setenv("QT_QPA_PLATFORM", kept.c_str(), 1);
  else
    ::unsetenv("QT_QPA_PLATFORM");
}

// Parameters alone still lead to the dialog; --batch, --dry-run or --check chooses the console,
// also when it follows another option and its value.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrontEndChoiceTest,
    testing::Values(FrontEndCase{"Nothing", {}, false},
                    FrontEndCase{"Parameters", {"--path-from", "/base"}, false},
                    FrontEndCase{"Batch", {"--batch"}, true},
                    FrontEndCase{"DryRun", {"--path-from", "/base", "--dry-run"}, true},
                    FrontEndCase{"Check", {"--check"}, true}),
    [](const testing::TestParamInfo<FrontEndCase>& info) { return info.param.name; });

}  // namespace
