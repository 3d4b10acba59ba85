// zebwrap: the dialog program, or the console front end with --batch or
// without a display.
#include <unistd.h>

#include <QApplication>
#include <exception>
#include <iostream>

#include "app/command_line.h"
#include "app/console_front_end.h"
#include "app/wrap_app.h"
#include "rollup/cache_rooms.h"

namespace {

// The status for --help and for a wrong command line; -1 to go on.
int ReportCommandLine(const ParsedCommandLine& parsed) {
  switch (parsed.status) {
    case ParseStatus::PS_HELP:
    case ParseStatus::PS_VERSION:
      std::cout << parsed.text << std::flush;
      return kExitSucceeded;
    case ParseStatus::PS_USAGE_ERROR:
      std::cerr << "zebwrap: " << parsed.text << "\n" << UsageHint(parsed) << "\n";
      return kExitUsage;
    case ParseStatus::PS_RUN:
      break;
  }
  return -1;
}

int RunConsole(int argc, char** argv) {
  ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  RejectWordsBesideTheSwitch(parsed);
  if (const int status = ReportCommandLine(parsed); status >= 0)
    return status;
  return RunConsoleFrontEnd(parsed.commandLine, DefaultRollUpRunner(), std::cerr, std::cin,
                            ::isatty(STDERR_FILENO) == 1, ::isatty(STDIN_FILENO) == 1);
}

int RunDialog(int argc, char** argv) {
  // Qt takes its own options (-platform and the like) out of argv first.
  QApplication application(argc, argv);
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (const int status = ReportCommandLine(parsed); status >= 0)
    return status;
  theApp.InitInstance(parsed.commandLine);
  return theApp.m_nExitStatus;
}

}  // namespace

int main(int argc, char** argv) {
  UseRollUpCacheRooms();
  try {
    if (WantsConsoleFrontEnd(argc, argv))
      return RunConsole(argc, argv);
    return RunDialog(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "zebwrap: " << error.what() << "\n";
    return kExitStopped;
  }
}
