#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "app/version.h"
#include "app/wrap_settings.h"

namespace {

struct ParamOption {
  const char* option;
  const char* description;
};

// One option per settings key, in the order of SettingsKeys().
constexpr std::array<ParamOption, 10> kParamOptions = {{
    {"--path-from", "каталог существующей информационной базы (PathFrom)"},
    {"--path-to", "каталог новой информационной базы (PathTo)"},
    {"--date", "дата, на которую сворачивать остатки (WrapDate)"},
    {"--base-currency", "код базовой валюты (DenMainVal)"},
    {"--divisor", "делитель деноминации; 0 - без деноминации (DenRate)"},
    {"--account", "счет для проводок входящих остатков (DenSch)"},
    {"--difference-account", "счет для списания разницы остатков (DenSchDelta)"},
    {"--no-denominate", "счета, которые не деноминировать, через запятую (DenNotUseSchs)"},
    {"--prices", "виды субконто, цены которых деноминировать, через запятую (DenPrice)"},
    {"--parameters", "параметры субконто для деноминации, b.m через запятую (DenParams)"},
}};

bool IsEnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

// The original searched its whole command line as one text; its words were
// separated by blanks, which cannot be part of the switch, so searching word
// by word finds the same.
bool HasByTotalsSwitch(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    for (std::size_t i = 0; i + 1 < word.size(); ++i) {
      if (word[i] == '/' && std::toupper(static_cast<unsigned char>(word[i + 1])) == 'R') {
        return true;
      }
    }
  }
  return false;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& words) {
  ParsedCommandLine parsed;
  CommandLine& line = parsed.commandLine;
  CLI::App app{"Ведомир. Свертка остатков и деноминация.", "zebwrap"};
  app.allow_extras();
  app.add_flag("--batch", line.batch,
               "работать в консоли без диалога (также без дисплея); параметры по умолчанию "
               "берутся из файла настроек, который не записывается");
  std::array<std::string, 10> values;
  std::array<CLI::Option*, 10> options{};
  for (std::size_t i = 0; i < kParamOptions.size(); ++i) {
    options[i] = app.add_option(kParamOptions[i].option, values[i], kParamOptions[i].description);
  }
  bool byTotalsOption = false;
  app.add_flag("--by-totals", byTotalsOption, "свертка по итогам (как ключ /R)");
  bool yes = false;
  bool no = false;
  CLI::Option* yesOption = app.add_flag("--yes", yes, "отвечать \"Да\" на вопросы");
  CLI::Option* noOption = app.add_flag("--no", no, "отвечать \"Нет\" на вопросы");
  yesOption->excludes(noOption);
  CLI::Option* dryRunOption =
      app.add_flag("--dry-run", line.dryRun,
                   "просмотр: анализ и расчет остатков без записи новой базы, затем сводка");
  CLI::Option* checkOption = app.add_flag(
      "--check", line.check,
      "проверить готовую пару баз (--path-from, --path-to, --date), ничего не записывая");
  dryRunOption->excludes(checkOption);
  bool version = false;
  app.add_flag("--version", version, "версия программы");

  std::vector<std::string> reversed(words.rbegin(), words.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    parsed.status = ParseStatus::PS_HELP;
    parsed.text = app.help();
    return parsed;
  } catch (const CLI::ParseError& error) {
    parsed.status = ParseStatus::PS_USAGE_ERROR;
    parsed.text = error.what();
    return parsed;
  }

  if (version) {
    parsed.status = ParseStatus::PS_VERSION;
    parsed.text = ProgramVersionLine() + "\n";
    return parsed;
  }
  line.otherWords = app.remaining();
  for (const std::string& word : line.otherWords) {
    if (word.starts_with("--")) {
      parsed.status = ParseStatus::PS_USAGE_ERROR;
      parsed.text = "Неизвестный параметр: " + word;
      return parsed;
    }
  }
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i]->count() > 0)
      line.params[i] = values[i];
  }
  if (yesOption->count() > 0)
    line.answerYes = true;
  if (noOption->count() > 0)
    line.answerYes = false;
  line.byTotals = byTotalsOption || HasByTotalsSwitch(line.otherWords);
  return parsed;
}

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i)
    words.emplace_back(argv[i]);
  return ParseCommandLine(words);
}

void ApplyCommandLineParams(const CommandLine& commandLine, WrapParams& params) {
  const auto& keys = SettingsKeys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (commandLine.params[i])
      params.*keys[i].member = *commandLine.params[i];
  }
}

bool WantsConsoleFrontEnd(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--batch") == 0)
      return true;
  }
  const bool display = IsEnvironmentSet("DISPLAY") || IsEnvironmentSet("WAYLAND_DISPLAY") ||
                       IsEnvironmentSet("QT_QPA_PLATFORM");
  return !display;
}
