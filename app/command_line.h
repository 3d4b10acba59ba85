// The command line of the program.
//
// Options of the port:
//   --batch                 run the console front end instead of the dialog
//   --path-from, --path-to, --date, --base-currency, --divisor, --account,
//   --difference-account, --no-denominate, --prices, --parameters
//                           the ten parameters, in place of the settings file's
//   --by-totals             roll-up by totals
//   --yes, --no             the answer to every question of the job
//   --dry-run               a preview: the job on the existing base only
//   --check                 checks an existing pair of bases, writes nothing
//   --repeat                with --check: the pair as a repeat roll-up left it
//   --version               the program's version
//   --help                  the list of options
// An option written "--name=" takes the empty value. A word beginning with a
// single "-" is a wrong option. Any other word is left to the program's own
// switch: "/R" anywhere in those words, in either case, sets roll-up by
// totals. Words that are the port's
// options or their values are never searched, so a path such as /root/base
// cannot switch it on.
#ifndef ZEB_APP_COMMAND_LINE_H_
#define ZEB_APP_COMMAND_LINE_H_

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "rollup/wrap_params.h"

struct CommandLine {
  bool batch = false;
  bool byTotals = false;
  std::optional<bool> answerYes;  // set by --yes (true) or --no (false)
  bool dryRun = false;            // --dry-run
  bool check = false;             // --check
  bool repeat = false;            // --repeat (only with --check)
  // The parameters given as options, in the order of SettingsKeys().
  std::array<std::optional<std::string>, 10> params;
  // The words that are not the port's options.
  std::vector<std::string> otherWords;
};

enum class ParseStatus {
  PS_RUN,          // go on with `commandLine`
  PS_HELP,         // --help: the help text is in `text`
  PS_VERSION,      // --version: the version line is in `text`
  PS_USAGE_ERROR,  // the message is in `text`
};

struct ParsedCommandLine {
  ParseStatus status = ParseStatus::PS_RUN;
  CommandLine commandLine;
  std::string text;
  // The language of the help and of every message about the command line:
  // English with --help-en or when the messages locale (LC_ALL, else
  // LC_MESSAGES, else LANG) is the C locale or an English one, else Russian.
  bool english = false;
};

// The line after a usage error that points to the help, in the language of
// the parse.
std::string UsageHint(const ParsedCommandLine& parsed);

// Reads the words after the program name (argv[1] onwards).
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& words);
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

// The console front end has no use for words beside the options but the
// "/R" switch: any other word (a mistyped option, a stray path) makes the
// command line wrong, rather than letting the job run on the settings'
// parameters.
void RejectWordsBesideTheSwitch(ParsedCommandLine& parsed);

// True when the upper-cased text of `words` holds "/R".
bool HasByTotalsSwitch(const std::vector<std::string>& words);

// `params` with every parameter given on the command line put in.
void ApplyCommandLineParams(const CommandLine& commandLine, WrapParams& params);

// True when --batch, --dry-run or --check is among the words (a preview and
// a check are console runs: they print their report or result) or when
// there is no display to show the dialog on (no X11 or Wayland display and
// no Qt platform named).
bool WantsConsoleFrontEnd(int argc, const char* const* argv);

#endif  // ZEB_APP_COMMAND_LINE_H_
