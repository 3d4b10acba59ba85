// Helpers shared by the xbase suites: temporary directories, the reference
// fixtures, running a helper program, and a forked peer process for tests of
// locks and sharing between processes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace xbase_test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the directory.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A reference file of ../shared/fixtures/xbase (read-only).
std::string FixturePath(const std::string& name);
// Copies a reference file into `dir` (writable) and returns the copy's path.
std::string CopyFixture(const std::string& name, const TempDir& dir);
// A helper script of tests/xbase.
std::string ScriptPath(const std::string& name);

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

struct CommandResult {
  int exit_code = -1;  // -1 when it could not be run or was killed
  std::string out;
  std::string err;
};
// Runs a program (no shell) and collects its output.
CommandResult RunCommand(const std::vector<std::string>& argv);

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
