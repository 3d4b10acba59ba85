/*
 * Turns the words of the command line into a status, the choices they carry and a text to print.
 * ParseCommandLine settles the language first, lets CLI11 read the words, rewords the errors it
 * throws, and searches the words CLI11 did not know for the "/R" switch. Only PS_RUN means the job
 * may go on; RejectWordsBesideTheSwitch can still turn it into a usage error, and
 * ApplyCommandLineParams lays the given parameters over settings read earlier. Option,
 * CommandLine::params entry and SettingsKeys() entry belong together by index alone, so the three
 * must change in step.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "app/version.h"
#include "app/wrap_settings.h"

namespace {

// CLI11 is given only `option`; the value names and descriptions are used by HelpText, which
// builds the whole help itself.
struct ParamOption {
  const char* option;
  const char* valueRu;  // the value's name in the help
  const char* valueEn;
  const char* russian;
  const char* english;
};

// One option per settings key, in the order of SettingsKeys().
constexpr std::array<ParamOption, 10> kParamOptions = {{
    {"--path-from", "КАТАЛОГ", "DIR", "каталог существующей информационной базы",
     "directory of the existing information base"},
    {"--path-to", "КАТАЛОГ", "DIR", "каталог новой информационной базы",
     "directory of the new information base"},
    {"--date", "ДАТА", "DATE", "дата, на которую сворачивать остатки", "roll-up date"},
    {"--base-currency", "КОД", "CODE", "код базовой валюты", "base currency code"},
    {"--divisor", "ЧИСЛО", "NUMBER", "делитель деноминации; 0 - без деноминации",
     "denomination divisor; 0: no denomination"},
    {"--account", "СЧЕТ", "ACCOUNT", "счет для проводок входящих остатков",
     "account of the opening-balance entries"},
    {"--difference-account", "СЧЕТ", "ACCOUNT", "счет для списания разницы остатков",
     "account for writing off the rounding difference"},
    {"--no-denominate", "СПИСОК", "LIST", "счета, которые не деноминировать, через запятую",
     "accounts not to denominate, comma list"},
    {"--prices", "СПИСОК", "LIST", "виды субконто, цены которых деноминировать, через запятую",
     "subconto kinds whose prices are denominated, comma list"},
    {"--parameters", "СПИСОК", "LIST", "параметры субконто для деноминации, b.m через запятую",
     "subconto parameters to denominate, b.m comma list"},
}};

// The texts of the help in one language.
struct HelpTexts {
  // Both language tables fill these fields by position. All are plain strings, so two swapped
  // texts compile without complaint: a field added or moved here must be added or moved in
  // kRussian and kEnglish alike.
  const char* title;
  const char* usage;
  // Stands in brackets on the usage line, while optionsGroup heads the list of options.
  const char* options;
  const char* optionsGroup;
  const char* help;
  const char* helpEn;
  const char* version;
  const char* batch;
  const char* byTotals;
  const char* yes;
  const char* no;
  const char* dryRun;
  const char* check;
  const char* repeat;
  const char* defaultIs;    // followed by the default in quotes
  const char* defaultNone;  // for an empty default
  // Added to the help as it is, without wrapping, so its line breaks are set by hand in the texts.
  const char* footer;
};

// Neighbouring literals without a comma between them join into one field. A comma lost here would
// shift every later text by one field and leave `footer` null.
constexpr HelpTexts kRussian = {
    "Ведомир. Свертка остатков и деноминация.",
    "Запуск",
    "ПАРАМЕТРЫ",
    "Параметры",
    "показать эту справку и выйти",
    "показать эту справку по-английски и выйти",
    "показать версию программы и выйти",
    "работать в консоли без диалога (также без дисплея); параметры по умолчанию берутся из "
    "файла настроек, который не записывается",
    "свертка по итогам (как ключ /R)",
    "отвечать \"Да\" на вопросы (исключает --no)",
    "отвечать \"Нет\" на вопросы (исключает --yes)",
    "просмотр: анализ и расчет остатков без записи новой базы, затем сводка и отчет "
    "(в стандартный вывод); исключает --check",
    "проверить готовую пару баз (--path-from, --path-to, --date и параметры свертки), "
    "ничего не записывая; исключает --dry-run",
    "только с --check: проверить пару после повторной свертки, когда в новой базе уже "
    "работали: входящие остатки, итоговый период и операции существующей базы с даты "
    "свертки",
    "по умолчанию",
    "по умолчанию пусто",
    "Дата: ДД.ММ.ГГГГ или ДД.ММ.ГГ (годы 00-39 - это 2000-2039, 40-99 - 1940-1999).\n"
    "Параметр, не заданный в командной строке, берется из файла настроек ZEBWRAP.INI,\n"
    "а при его отсутствии - значение по умолчанию.\n"
    "Вопросы без --yes или --no задаются на терминале; без терминала ответ - \"Нет\".\n"
    "Коды завершения: 0 - выполнено успешно (проверка пройдена), 1 - задание\n"
    "остановлено или проверка не пройдена, 2 - ошибка в командной строке.\n"
    "Справка по-английски: --help-en или LANG=C.",
};

constexpr HelpTexts kEnglish = {
    "Vedomir. Roll-up of balances and denomination.",
    "Usage",
    "OPTIONS",
    "Options",
    "print this help and exit",
    "print this help in English and exit",
    "print the program's version and exit",
    "run in the console without the dialog (also without a display); defaults come from the "
    "settings file, which is not written",
    "roll up by totals (as the /R switch)",
    "answer \"Да\" (Yes) to the questions (excludes --no)",
    "answer \"Нет\" (No) to the questions (excludes --yes)",
    "preview: the analysis and the balances without writing the new base, then a summary and "
    "the report (to standard output); excludes --check",
    "check a finished pair of bases (--path-from, --path-to, --date and the roll-up "
    "parameters), writing nothing; excludes --dry-run",
    "only with --check: check a pair after a repeat roll-up, when the new base has been "
    "worked in: the opening balances, the totals period and the existing base's operations "
    "from the roll-up date",
    "default",
    "default empty",
    "Date: DD.MM.YYYY or DD.MM.YY (years 00-39 are 2000-2039, 40-99 are 1940-1999).\n"
    "A parameter not given on the command line is taken from the settings file\n"
    "ZEBWRAP.INI, or when it is not there, its default.\n"
    "Without --yes or --no questions are asked on the terminal; without one the\n"
    "answer is \"Нет\" (No).\n"
    "Exit status: 0 done (check passed), 1 the job stopped or the check failed,\n"
    "2 a wrong command line.",
};

// English when asked for, or when the messages locale (LC_ALL, else
// LC_MESSAGES, else LANG) is the C locale or an English one.
bool WantsEnglish(bool helpEn) {
  if (helpEn) {
    return true;
  }
  // The first variable that is not empty decides alone: with LC_ALL=ru_RU.UTF-8 and LANG=C the
  // answer is Russian, and LANG is not looked at. An empty variable counts as unset.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      const std::string locale = value;
      // "C." takes in names such as C.UTF-8, and "en" names such as en_US.UTF-8.
      return locale == "C" || locale == "POSIX" || locale.starts_with("C.") ||
             locale.starts_with("en");
    }
  }
  // With none of the three set, the language is Russian.
  return false;
}

// Characters (not bytes) of an UTF-8 text.
std::size_t Width(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. "Да" is the four bytes
    // D0 94 D0 B0; 94 and B0 are skipped, which gives a width of 2.
    width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return width;
}

constexpr std::size_t kHelpIndent = 2;
// Counted from zero: 30 characters stand before a description.
constexpr std::size_t kHelpColumn = 30;  // where descriptions begin
constexpr std::size_t kHelpWidth = 79;

// One option of the help: its words, then its description wrapped at the
// help's width under its column.
void AppendEntry(std::string& help, const std::string& words, const std::string& description) {
  std::string line(kHelpIndent, ' ');
  line += words;
  std::size_t width = kHelpIndent + Width(words);
  // At least one blank must part the words from the description, so up to 27 characters fit beside
  // it. "--difference-account ACCOUNT" has 28: 2 + 28 + 1 is over 30, and its description begins
  // on the next line. With the Russian value name it has 25 and stays on one line.
  if (width + 1 > kHelpColumn) {
    help += line + "\n";
    line.assign(kHelpColumn, ' ');
  } else {
    line.append(kHelpColumn - width, ' ');
  }
  width = kHelpColumn;
  // Reading word by word turns any run of blanks or line breaks in a description into a single
  // blank.
  std::istringstream in(description);
  bool first = true;
  for (std::string word; in >> word;) {
    // The 1 is the blank before the word. At width 70 a word of 8 characters still fits, ending at
    // exactly 79, and one of 9 goes to the next line. `first` keeps a word too long for the column
    // from leaving an empty line before it.
    if (!first && width + 1 + Width(word) > kHelpWidth) {
      help += line + "\n";
      line.assign(kHelpColumn, ' ');
      width = kHelpColumn;
      first = true;
    }
    if (!first) {
      line += ' ';
      ++width;
    }
    line += word;
    width += Width(word);
    first = false;
  }
  // The loop writes only lines that are full, so the last one is still to be written here.
  help += line + "\n";
}

// The whole help in one language, laid out by characters (CLI11 lays out by
// bytes, which puts Cyrillic texts out of line).
std::string HelpText(const HelpTexts& texts, bool english) {
  std::string help = std::string(texts.title) + "\n" + texts.usage + ": zebwrap [" + texts.options +
                     "]\n\n" + texts.optionsGroup + ":\n";
  AppendEntry(help, "-h, --help", texts.help);
  AppendEntry(help, "--help-en", texts.helpEn);
  AppendEntry(help, "--version", texts.version);
  AppendEntry(help, "--batch", texts.batch);
  const auto& keys = SettingsKeys();
  // The loop is bounded by kParamOptions, so SettingsKeys() must have at least as many entries, in
  // the same order; otherwise an option would show another key's name and default.
  for (std::size_t i = 0; i < kParamOptions.size(); ++i) {
    const ParamOption& option = kParamOptions[i];
    const std::string fallback = keys[i].defaultValue;
    // Gives, for example, "--date DATE" with the description "roll-up date", followed in brackets
    // by the key's name and either its default in quotes or the text for an empty one.
    AppendEntry(
        help, std::string(option.option) + " " + (english ? option.valueEn : option.valueRu),
        std::string(english ? option.english : option.russian) + " (" + keys[i].name + "; " +
            (fallback.empty() ? std::string(texts.defaultNone)
                              : std::string(texts.defaultIs) + " \"" + fallback + "\"") +
            ")");
  }
  AppendEntry(help, "--by-totals", texts.byTotals);
  AppendEntry(help, "--yes", texts.yes);
  AppendEntry(help, "--no", texts.no);
  AppendEntry(help, "--dry-run", texts.dryRun);
  AppendEntry(help, "--check", texts.check);
  AppendEntry(help, "--repeat", texts.repeat);
  return help + "\n" + texts.footer + "\n";
}

// "--name=" with nothing after the sign gives the option an empty value, as
// "--name ''" does; left whole, the parser would take the next word for it.
std::vector<std::string> SplitEmptyValues(const std::vector<std::string>& words) {
  std::vector<std::string> split;
  for (const std::string& word : words) {
    // The first "=" must also be the last character: "--date=" becomes "--date" and an empty word,
    // while "--path-from=a=" stays whole because its value is "a=". The length test leaves "--="
    // alone, which has no name.
    if (word.size() > 3 && word.starts_with("--") && word.back() == '=' &&
        word.find('=') == word.size() - 1) {
      split.push_back(word.substr(0, word.size() - 1));
      split.emplace_back();
    } else {
      split.push_back(word);
    }
  }
  return split;
}

std::string UnknownWord(const std::string& word, bool english) {
  return (english ? "unknown option: " : "Неизвестный параметр: ") + word;
}

// The option a CLI11 message names before its first ":" ("--date: 1
// required TEXT missing"), or empty.
std::string OptionNamed(const std::string& message) {
  const std::size_t colon = message.find(':');
  const std::string name = colon == std::string::npos ? std::string() : message.substr(0, colon);
  // Text before the colon that does not begin with "-" is not an option name; the empty result
  // sends ParseErrorText to its general wording.
  return name.starts_with("-") ? name : std::string();
}

// A parse error of CLI11 in the language of the help.
std::string ParseErrorText(const CLI::ParseError& error, bool english) {
  // The error arrives as a reference to the base class, so its kind is found by casting. A message
  // that does not have the expected form falls through to the last line, which keeps CLI11's own
  // English words behind a prefix in the chosen language.
  const std::string what = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && !OptionNamed(what).empty()) {
    return english ? "option " + OptionNamed(what) + " needs a value"
                   : "Параметру " + OptionNamed(what) + " не задано значение";
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
    // "--yes excludes --no"
    const std::size_t at = what.find(" excludes ");
    if (at != std::string::npos) {
      const std::string first = what.substr(0, at);
      // 10 is the length of " excludes " with both blanks. In "--yes excludes --no" the match is
      // at 5, so the second name starts at 15.
      const std::string second = what.substr(at + 10);
      return english ? "options " + first + " and " + second + " exclude each other"
                     : "Параметры " + first + " и " + second + " несовместимы";
    }
  }
  if (dynamic_cast<const CLI::RequiresError*>(&error) != nullptr) {
    // "--repeat requires --check"
    const std::size_t at = what.find(" requires ");
    if (at != std::string::npos) {
      const std::string first = what.substr(0, at);
      // " requires " is 10 characters long as well.
      const std::string second = what.substr(at + 10);
      return english ? "option " + first + " needs " + second
                     : "Параметр " + first + " задается только вместе с " + second;
    }
  }
  return english ? "wrong command line: " + what : "Ошибка в командной строке: " + what;
}

bool IsEnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to an empty text counts as not set.
  return value != nullptr && *value != '\0';
}

}  // namespace

// The original searched its whole command line as one text; its words were
// separated by blanks, which cannot be part of the switch, so searching word
// by word finds the same.
bool HasByTotalsSwitch(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    // Written as i + 1 < size() because size() - 1 would wrap round to a huge number for an empty
    // word.
    for (std::size_t i = 0; i + 1 < word.size(); ++i) {
      // The cast matters for UTF-8 words: toupper is undefined for negative values, which bytes
      // above 0x7F become where char is signed.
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
  // Looked for in the raw words because the language is needed before parsing: for the texts given
  // to CLI11, and for an error thrown before `helpEn` can be relied on.
  const bool english =
      WantsEnglish(std::find(words.begin(), words.end(), "--help-en") != words.end());
  const HelpTexts& texts = english ? kEnglish : kRussian;
  parsed.english = english;
  CLI::App app{texts.title, "zebwrap"};
  app.set_help_flag("-h,--help", texts.help);
  // Words CLI11 does not know are collected instead of raising an error, which lets "/R" through
  // to the search below. Mistyped options get through as well and are caught by the loop over
  // otherWords.
  app.allow_extras();
  bool helpEn = false;
  app.add_flag("--help-en", helpEn, texts.helpEn);
  bool version = false;
  app.add_flag("--version", version, texts.version);
  app.add_flag("--batch", line.batch, texts.batch);
  std::array<std::string, 10> values;
  // Kept for their count() after the parse, which tells an option given with an empty value from
  // one not given; the strings in `values` look the same in both cases.
  std::array<CLI::Option*, 10> options{};
  for (std::size_t i = 0; i < kParamOptions.size(); ++i) {
    options[i] = app.add_option(kParamOptions[i].option, values[i]);
  }
  bool byTotalsOption = false;
  app.add_flag("--by-totals", byTotalsOption, texts.byTotals);
  bool yes = false;
  bool no = false;
  CLI::Option* yesOption = app.add_flag("--yes", yes, texts.yes);
  CLI::Option* noOption = app.add_flag("--no", no, texts.no);
  // Giving both makes the parse throw ExcludesError, which ParseErrorText puts into words; the
  // same holds for --dry-run with --check.
  yesOption->excludes(noOption);
  CLI::Option* dryRunOption = app.add_flag("--dry-run", line.dryRun, texts.dryRun);
  CLI::Option* checkOption = app.add_flag("--check", line.check, texts.check);
  dryRunOption->excludes(checkOption);
  // Without --check the parse throws RequiresError.
  app.add_flag("--repeat", line.repeat, texts.repeat)->needs(checkOption);

  const std::vector<std::string> split = SplitEmptyValues(words);
  // The overload of parse that takes a vector expects the words last to first, since it takes them
  // off the back. In plain order a value would be read before its option.
  std::vector<std::string> reversed(split.rbegin(), split.rend());
  try {
    // CallForHelp derives from ParseError, so its handler has to come first; the other way round
    // --help would end as a usage error.
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    parsed.status = ParseStatus::PS_HELP;
    parsed.text = HelpText(texts, english);
    return parsed;
  } catch (const CLI::ParseError& error) {
    parsed.status = ParseStatus::PS_USAGE_ERROR;
    parsed.text = ParseErrorText(error, english);
    return parsed;
  }

  // To CLI11 --help-en and --version are ordinary flags, so they take effect only when the whole
  // line has parsed without an error. With both given, the help wins.
  if (helpEn) {
    parsed.status = ParseStatus::PS_HELP;
    parsed.text = HelpText(texts, english);
    return parsed;
  }
  if (version) {
    parsed.status = ParseStatus::PS_VERSION;
    parsed.text = ProgramVersionLine() + "\n";
    return parsed;
  }
  line.otherWords = app.remaining();
  // Stops at the first word beginning with "-" and names it in the message. Other words, such as
  // "/R" or a path, pass here; whether they are allowed is left to RejectWordsBesideTheSwitch.
  for (const std::string& word : line.otherWords) {
    // Options of the port begin with "--"; a word with a single "-" is a
    // mistyped option ("-y"), never the program's own switch.
    if (word.starts_with("-")) {
      parsed.status = ParseStatus::PS_USAGE_ERROR;
      parsed.text = UnknownWord(word, english);
      return parsed;
    }
  }
  for (std::size_t i = 0; i < options.size(); ++i) {
    // Tests the count and not the text, so that "--date=" replaces the date of the settings by an
    // empty one. An option not given leaves its entry without a value, and the setting stands.
    if (options[i]->count() > 0)
      line.params[i] = values[i];
  }
  // Neither option leaves answerYes without a value, which is a third state: no answer was given
  // beforehand.
  if (yesOption->count() > 0)
    line.answerYes = true;
  if (noOption->count() > 0)
    line.answerYes = false;
  line.byTotals = byTotalsOption || HasByTotalsSwitch(line.otherWords);
  return parsed;
}

void RejectWordsBesideTheSwitch(ParsedCommandLine& parsed) {
  // A help, version or error result already has its text, which must not be overwritten.
  if (parsed.status != ParseStatus::PS_RUN) {
    return;
  }
  for (const std::string& word : parsed.commandLine.otherWords) {
    // Each word is tested in a list of its own, so that one "/R" does not excuse its neighbours:
    // "/R stray" fails at "stray".
    if (!HasByTotalsSwitch({word})) {
      parsed.status = ParseStatus::PS_USAGE_ERROR;
      parsed.text = UnknownWord(word, parsed.english);
      return;
    }
  }
}

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> words;
  // Starts at 1 to leave out the program's name.
  for (int i = 1; i < argc; ++i)
    words.emplace_back(argv[i]);
  return ParseCommandLine(words);
}

// Call it after the settings have been read into `params`, or reading them would overwrite the
// options. Only entries that have a value are copied, each through the key's pointer to member.
void ApplyCommandLineParams(const CommandLine& commandLine, WrapParams& params) {
  const auto& keys = SettingsKeys();
  // Bounded by the keys, so there may be no more of them than the ten entries of
  // CommandLine::params.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (commandLine.params[i])
      params.*keys[i].member = *commandLine.params[i];
  }
}

// Like the usage error's text, it has no line break at the end, whereas the help and version texts
// carry their own.
std::string UsageHint(const ParsedCommandLine& parsed) {
  return parsed.english ? "list of options: zebwrap --help" : "Список параметров: zebwrap --help";
}

// Works on the raw words without a parse, so the choice of front end can be made first and does
// not depend on the command line being right.
bool WantsConsoleFrontEnd(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    for (const char* option : {"--batch", "--dry-run", "--check"}) {
      if (std::strcmp(argv[i], option) == 0)
        return true;
    }
  }
  // One variable that is not empty is enough. QT_QPA_PLATFORM counts by being set, whichever
  // platform it names.
  const bool display = IsEnvironmentSet("DISPLAY") || IsEnvironmentSet("WAYLAND_DISPLAY") ||
                       IsEnvironmentSet("QT_QPA_PLATFORM");
  return !display;
}
