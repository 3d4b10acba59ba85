// Another program run from a test and driven line by line: a peer that
// shares no code with what is tested (a script of its own), for tests of
// sharing with other programs.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zeb_test {

class ProgramPeer {
 public:
  // Starts argv[0] (looked up on the PATH) with `argv`.
  explicit ProgramPeer(const std::vector<std::string>& argv);
  // Closes its input, which ends it, and waits for it.
  ~ProgramPeer();
  ProgramPeer(const ProgramPeer&) = delete;
  ProgramPeer& operator=(const ProgramPeer&) = delete;

  // Writes `line` and a newline to its standard input and returns the next
  // line of its standard output without the newline; "" when it is gone.
  std::string Ask(const std::string& line);
  // Closes its input and returns its exit status (-1 when it did not end
  // normally or never started).
  int Finish();

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

}  // namespace zeb_test
