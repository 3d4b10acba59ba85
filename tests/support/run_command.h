// Running another program from a test and collecting what it printed.
#pragma once

#include <string>
#include <vector>

namespace zeb_test {

struct CommandResult {
  int exit_code = -1;  // -1 when it could not be run or was killed
  std::string out;
  std::string err;
};
// Runs a program found on the PATH with these arguments (no shell, standard
// input from /dev/null) and collects its standard output and error apart.
CommandResult RunCommand(const std::vector<std::string>& argv);

struct ShellResult {
  int exit_code = -1;  // -1 when it could not be run or was killed
  std::string output;  // standard output and standard error together
};
// Runs a command line through /bin/sh and collects standard output and
// standard error as one text.
ShellResult RunShell(const std::string& command);

}  // namespace zeb_test
