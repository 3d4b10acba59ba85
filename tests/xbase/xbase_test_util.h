// Helpers shared by the xbase suites: the reference fixtures and helper
// scripts, and a forked peer process for tests of locks and sharing between
// processes. Temporary directories, whole files and running a program come
// from the shared test support.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace xbase_test {

using zeb_test::CommandResult;
using zeb_test::ReadWholeFile;
using zeb_test::RunCommand;
using zeb_test::TempDir;
using zeb_test::WriteWholeFile;

// A reference file of ../shared/fixtures/xbase (read-only).
std::string FixturePath(const std::string& name);
// Copies a reference file into `dir` (writable) and returns the copy's path.
std::string CopyFixture(const std::string& name, const TempDir& dir);
// A helper script of tests/xbase.
std::string ScriptPath(const std::string& name);
// The lines of a program's output, without their line feeds.
std::vector<std::string> SplitLines(const std::string& text);

// Another process for tests of sharing and locks. The constructor forks; the
// child answers every Ask(command) with serve(command) until Finish(). What
// `serve` captures by reference is the child's own copy after the fork, so a
// File opened there belongs to the other process.
class Peer {
 public:
  explicit Peer(std::function<int(int command)> serve);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Runs `command` in the child and returns its answer (-1 if the child is
  // gone).
  int Ask(int command);
  // Ends the child and returns its exit status.
  int Finish();

 private:
  int pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

}  // namespace xbase_test
