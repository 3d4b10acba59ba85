// What the end-to-end suites share: the built program and its tools run as
// child processes, scratch directories, generated bases, and the files of
// a base read back for comparison.
#ifndef ZEB_TESTS_E2E_E2E_SUPPORT_H_
#define ZEB_TESTS_E2E_E2E_SUPPORT_H_

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// The program directory of the build: zebwrap, libtabula.so, zebwrap.dd and
// zebwrap-sample.
std::string BinDir();
// The source tree, for the checking scripts.
std::string SourceDir();
std::string ProgramPath();

// A directory of its own under the system's temporary directory, removed
// with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string Sub(const std::string& name) const;

 private:
  std::string path_;
};

struct ChildResult {
  bool exited = false;  // ended by exit(); `status` is its exit status
  int status = -1;
  bool signalled = false;  // ended by a signal; `signal` is its number
  int signal = 0;
  bool killedByTest = false;  // the kill rule of ChildOptions fired
  std::string out;
  std::string err;
  // Everything about the run, for failure messages.
  std::string Describe() const;
};

struct ChildOptions {
  // NAME=VALUE entries added to (or replacing in) the test's environment.
  std::vector<std::string> env;
  // The rules below hold the child at a known point of its work: each write
  // of the child to its standard error waits until the test has seen it
  // (support/syscall_watch.h), so the child can never run on past the line
  // a rule names, however the machine's load delays the test.
  //
  // When set, the child gets SIGKILL in the write that ends the
  // `killAtCount`-th line of its standard error that contains `killAtText`:
  // that line never reaches the pipe, and nothing after it is done.
  std::string killAtText;
  int killAtCount = 1;
  // When set, the child is held in the write that ends the first line of its
  // standard error that contains `pauseAtText` while `whilePaused` runs, and
  // then goes on. (The thread that writes waits; any other thread of the
  // child goes on until it needs that one.)
  std::string pauseAtText;
  std::function<void()> whilePaused;
};

// Runs argv (argv[0] a path) with standard input from /dev/null and waits
// for it. The sanitizers' exit statuses are set apart from the program's own
// (99 for AddressSanitizer, 98 for UndefinedBehaviorSanitizer).
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// The batch job from `from` to `to` at `date`, denominating by 1000 with
// opening balances on account 00 and the difference on 91; `extra` words
// follow (--yes, --no, ...).
std::vector<std::string> JobCommand(const std::string& program, const std::string& from,
                                    const std::string& to, const std::string& date,
                                    const std::vector<std::string>& extra = {});

// Runs zebwrap-sample --dir dir with `options`; true when it succeeded.
bool MakeSampleBase(const std::string& dir, const std::vector<std::string>& options,
                    std::string* why);

// The independent check of a finished roll-up (tests/rollup/check_rollup.py
// through python3-dbfread) for JobCommand's parameters.
ChildResult CheckRollUp(const std::string& from, const std::string& to, const std::string& date);

// A copy of the program directory (program, engine library, dictionary) in
// `dir`, for runs with a changed dictionary; returns the program's path.
std::string CopyProgramTo(const std::string& dir);

// Every regular file of `dir` by name, with its bytes.
using DirectoryFiles = std::map<std::string, std::string>;
DirectoryFiles ReadDirectoryFiles(const std::string& dir);

// The name of the file of `dir` spelt like `name` regardless of case; empty
// when there is none.
std::string FindFileNoCase(const std::string& dir, const std::string& name);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// The text of column `column` of record `record` (from 1) of a DBF file's
// bytes; empty when there is no such column or record.
std::string DbfColumnText(const std::string& dbf, const std::string& column, int record);
// The bytes of a DBF file with the given columns of every record blanked,
// for comparisons that allow those columns to differ.
std::string DbfWithout(const std::string& dbf, const std::vector<std::string>& columns);

// Another program holding a base open (e2e_hold_base); started by Start,
// which waits until the tables are open, and ended by Stop or at
// destruction.
class BaseHolder {
 public:
  BaseHolder() = default;
  ~BaseHolder();
  BaseHolder(const BaseHolder&) = delete;
  BaseHolder& operator=(const BaseHolder&) = delete;
  // mode: "shared" or "exclusive"; tables: numbers, or all when empty.
  bool Start(const std::string& baseDir, const std::string& mode, const std::vector<int>& tables,
             std::string* why);
  void Stop();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

}  // namespace e2e

#endif  // ZEB_TESTS_E2E_E2E_SUPPORT_H_
