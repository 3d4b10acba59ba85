/*
 * Runs programs as child processes for the end-to-end tests, captures what they write and how they
 * end, and reads back the files they leave. RunChild and BaseHolder both start a child through
 * Spawn and collect it through Wait; RunChild follows one child to its end in a poll loop, while
 * BaseHolder keeps one in the background until Stop closes its standard input. When a kill or
 * pause text is set, RunChild has a SyscallWatch hold the child's writes to standard error until
 * LineRules has judged them. The DBF helpers work on bytes already in memory, with ReadLayout
 * locating the columns.
 */
#include "e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/syscall_watch.h"

extern char** environ;

namespace fs = std::filesystem;

namespace e2e {

std::string SourceDir() {
  return ZEB_SOURCE_DIR;
}

std::string BinDir() {
  return ZEB_BIN_DIR;
}
std::string ProgramPath() {
  return BinDir() + "/zebwrap";
}

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zeb_e2e_XXXXXX";
  // mkdtemp replaces the six X in place, so `pattern` holds the real name only after this call. A
  // constructor has no result to report a failure with, hence the abort.
  if (::mkdtemp(pattern.data()) == nullptr)
    std::abort();
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  fs::remove_all(path_, error);
}

std::string ScratchDir::Sub(const std::string& name) const {
  return path_ + "/" + name;
}

std::string ChildResult::Describe() const {
  std::ostringstream text;
  if (exited)
    text << "exit status " << status;
  else if (signalled)
    text << "signal " << signal << (killedByTest ? " (sent by the test)" : "");
  else
    text << "not run";
  text << "\n--- standard output:\n" << out << "\n--- standard error:\n" << err;
  return text.str();
}

namespace {

// The test's environment with `extra` NAME=VALUE entries put in, and the
// sanitizers told to end with statuses of their own.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> vars;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Splitting at the first '=' keeps later ones in the value: "A=b=c" gives A the value "b=c".
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos)
      vars[text.substr(0, equals)] = text.substr(equals + 1);
  }
  // Adds to options the caller's environment already has instead of dropping them:
  // "halt_on_error=1" becomes "halt_on_error=1:exitcode=99", and an unset variable becomes
  // "exitcode=99" with no leading colon.
  auto append = [&vars](const std::string& name, const std::string& option) {
    std::string& value = vars[name];
    value += (value.empty() ? "" : ":") + option;
  };
  append("ASAN_OPTIONS", "exitcode=99");
  append("UBSAN_OPTIONS", "exitcode=98");
  // Applied last, so an entry here replaces the whole value of its variable. An entry without '='
  // sets the variable to empty.
  for (const std::string& text : extra) {
    const std::size_t equals = text.find('=');
    vars[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
  }
  std::vector<std::string> environment;
  for (const auto& [name, value] : vars)
    environment.push_back(name + "=" + value);
  return environment;
}

// The pointers lead into `texts`, which must outlive them and stay unchanged until execve. The
// closing null is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Forks and runs argv with the given descriptors as its standard streams;
// with `watch`, every write of the child to its standard error waits for the
// watcher's answer.
pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> environment, int in, int out,
            int err, zeb_test::SyscallWatch* watch = nullptr) {
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> env = Pointers(environment);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Standard error is already the child's own by now. Status 126 tells a watch that could not be
    // installed from 127, a program that could not be executed.
    if (watch != nullptr && !watch->InstallInChild(zeb_test::WatchedCalls::kStandardErrorWrites))
      ::_exit(126);
    // Descriptors the test opened without close-on-exec would otherwise leak into the program, and
    // an inherited pipe end could keep some reader from seeing its end of file.
    for (int fd = 3; fd < 256; ++fd)
      ::close(fd);
    ::execve(args[0], args.data(), env.data());
    std::fprintf(stderr, "exec %s: %s\n", args[0], std::strerror(errno));
    ::_exit(127);
  }
  return pid;
}

void Wait(pid_t pid, ChildResult& result) {
  int status = 0;
  // A signal to the test may interrupt the wait; without the retry the child would be left
  // unreaped and its status unread.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exited = true;
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signalled = true;
    result.signal = WTERMSIG(status);
  }
}

// The rules of ChildOptions, applied to the child's standard error line by
// line as the child writes it, before the write reaches the pipe.
class LineRules {
 public:
  enum class Action { kGoOn, kPause, kKill };

  explicit LineRules(const ChildOptions& options) : options_(options) {}

  // What to do with the write of `bytes`: a rule fires at the write that
  // ends its line.
  Action Take(const std::string& bytes) {
    // A write need not match a line. After "ab" and then "c\nd", the first call finds no line end,
    // the second judges "abc", and "d" stays here for the next write.
    pending_ += bytes;
    Action action = Action::kGoOn;
    for (std::size_t end;
         action == Action::kGoOn && (end = pending_.find('\n')) != std::string::npos;
         pending_.erase(0, end + 1)) {
      action = ActionFor(pending_.substr(0, end));
    }
    return action;
  }

 private:
  Action ActionFor(const std::string& line) {
    // The count goes up only on lines that contain the text, since && stops before it otherwise.
    // With killAtCount 2 the first such line makes it 1 and falls through to the pause rule, and
    // the second kills. A line that meets both rules kills.
    if (!options_.killAtText.empty() && line.find(options_.killAtText) != std::string::npos &&
        ++matches_ == options_.killAtCount) {
      return Action::kKill;
    }
    if (!options_.pauseAtText.empty() && !paused_ &&
        line.find(options_.pauseAtText) != std::string::npos) {
      paused_ = true;
      return Action::kPause;
    }
    return Action::kGoOn;
  }

  // Held by reference, so the options must outlive this object; in RunChild they last for the
  // whole call.
  const ChildOptions& options_;
  std::string pending_;  // the line not ended yet
  int matches_ = 0;
  bool paused_ = false;
};

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  ChildResult result;
  int outPipe[2];
  int errPipe[2];
  // On failure the result keeps its defaults, neither exited nor signalled, which Describe shows
  // as "not run".
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
    return result;
  const bool held = !options.killAtText.empty() || !options.pauseAtText.empty();
  zeb_test::SyscallWatch watch;
  const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The parent's copies of the write ends are closed right after this. While one stayed open, read
  // would not report the end of the stream and the loop below would not finish.
  const pid_t pid = Spawn(argv, ChildEnvironment(options.env), devNull, outPipe[1], errPipe[1],
                          held ? &watch : nullptr);
  ::close(devNull);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  const bool watched = held && watch.Attach(pid);
  if (held && !watched) {
    // Run unwatched, the rules would hold it nowhere.
    ::kill(pid, SIGKILL);
  }

  LineRules rules(options);
  // poll skips entries with a negative descriptor, so -1 marks a finished or unused slot, and the
  // loop ends when all three are -1. Slots 0 and 1 match the order of `sinks`.
  pollfd fds[3] = {{outPipe[0], POLLIN, 0},
                   {errPipe[0], POLLIN, 0},
                   {watched ? watch.Descriptor() : -1, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0 || fds[2].fd >= 0) {
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      char buffer[4096];
      // Both pipes are drained in the same loop, because a child blocked on one full pipe would
      // not get as far as closing the other. A hang-up without data also comes here, reads 0 and
      // retires the slot.
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        continue;
      }
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
    }
    if (fds[2].fd < 0 || fds[2].revents == 0)
      continue;
    if ((fds[2].revents & POLLIN) == 0) {
      fds[2].fd = -1;  // no thread of the child is left
      continue;
    }
    const std::optional<zeb_test::WatchedCall> call = watch.Receive();
    if (!call)
      continue;
    switch (rules.Take(call->text)) {
      case LineRules::Action::kKill:
        // The write never happens: the child dies in it.
        ::kill(pid, SIGKILL);
        result.killedByTest = true;
        break;
      case LineRules::Action::kPause:
        // Runs inside this loop, so neither pipe is read until it returns. It must not wait for
        // the held thread to go on, as LetGo comes after it.
        if (options.whilePaused)
          options.whilePaused();
        watch.LetGo(*call);
        break;
      case LineRules::Action::kGoOn:
        watch.LetGo(*call);
        break;
    }
  }
  // Comes after the streams have been read to their end: waiting first could block for good on a
  // child stuck in a write to a full pipe.
  Wait(pid, result);
  if (held && !watched)
    result.err += "\n(the test could not watch the child's writes to standard error)\n";
  return result;
}

std::vector<std::string> JobCommand(const std::string& program, const std::string& from,
                                    const std::string& to, const std::string& date,
                                    const std::vector<std::string>& extra) {
  // The divisor and both accounts are repeated in CheckRollUp; change them together, or the check
  // judges the job by other parameters.
  std::vector<std::string> command = {program,
                                      "--batch",
                                      "--path-from",
                                      from,
                                      "--path-to",
                                      to,
                                      "--date",
                                      date,
                                      "--divisor",
                                      "1000",
                                      "--base-currency",
                                      "",
                                      "--account",
                                      "00",
                                      "--difference-account",
                                      "91",
                                      "--no-denominate",
                                      "",
                                      "--prices",
                                      "",
                                      "--parameters",
                                      ""};
  command.insert(command.end(), extra.begin(), extra.end());
  return command;
}

bool MakeSampleBase(const std::string& dir, const std::vector<std::string>& options,
                    std::string* why) {
  std::vector<std::string> command = {BinDir() + "/zebwrap-sample", "--dir", dir};
  command.insert(command.end(), options.begin(), options.end());
  const ChildResult result = RunChild(command);
  // A sample program ended by a signal has `exited` false and counts as a failure. `why` is
  // written on failure alone.
  if (result.exited && result.status == 0)
    return true;
  *why = "zebwrap-sample failed: " + result.Describe();
  return false;
}

// The interpreter is given by its full path because execve does not search PATH.
ChildResult CheckRollUp(const std::string& from, const std::string& to, const std::string& date) {
  return RunChild({"/usr/bin/python3",
                   std::string(ZEB_SOURCE_DIR) + "/tests/rollup/check_rollup.py", "--old", from,
                   "--new", to, "--date", date, "--divisor", "1000", "--account", "00",
                   "--difference-account", "91"});
}

std::string CopyProgramTo(const std::string& dir) {
  fs::create_directories(dir);
  for (const char* name : {"zebwrap", "libtabula.so", "zebwrap.dd"})
    fs::copy_file(BinDir() + "/" + name, dir + "/" + name, fs::copy_options::overwrite_existing);
  return dir + "/zebwrap";
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

DirectoryFiles ReadDirectoryFiles(const std::string& dir) {
  DirectoryFiles files;
  // With the error_code form, a directory that cannot be opened gives an empty map instead of an
  // exception.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    if (entry.is_regular_file())
      files[entry.path().filename().string()] = ReadFile(entry.path().string());
  }
  return files;
}

std::string FindFileNoCase(const std::string& dir, const std::string& name) {
  auto lower = [](std::string text) {
    for (char& c : text)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    // The spelling found on disk is what is returned, so that callers can build a path that opens
    // on a case-sensitive filesystem.
    const std::string found = entry.path().filename().string();
    if (lower(found) == lower(name))
      return found;
  }
  return {};
}

namespace {

struct DbfColumnPlace {
  std::size_t offset = 0;  // within the record, after the deletion flag
  std::size_t length = 0;
};

struct DbfLayout {
  std::size_t headerLength = 0;
  std::size_t recordLength = 0;
  uint32_t records = 0;
  std::map<std::string, DbfColumnPlace> columns;
};

// Goes from the highest byte down: bytes 0x10 0x27 give 0x27, then 0x2710, which is 10000. The
// cast keeps bytes from 0x80 up from being sign-extended. The caller makes sure that `size` bytes
// exist at `at`.
uint32_t LittleEndian(const std::string& bytes, std::size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool ReadLayout(const std::string& dbf, DbfLayout* layout) {
  if (dbf.size() < 32)
    return false;
  layout->records = LittleEndian(dbf, 4, 4);
  layout->headerLength = LittleEndian(dbf, 8, 2);
  layout->recordLength = LittleEndian(dbf, 10, 2);
  // Byte 0 of a record is the deletion flag, so columns of lengths 8 and 20 get offsets 1 and 9.
  std::size_t offset = 1;
  // Descriptors take 32 bytes each and end at a carriage return or the header's end. A header of
  // 97 bytes yields those at 32 and 64, and the loop stops at 96.
  for (std::size_t at = 32; at + 32 <= layout->headerLength && dbf[at] != '\r'; at += 32) {
    std::string name = dbf.substr(at, 11);
    // The name field is padded with zero bytes; cutting at the first one lets a plain column name
    // match in the map.
    name.resize(std::strlen(name.c_str()));
    const std::size_t length = static_cast<unsigned char>(dbf[at + 16]);
    layout->columns[name] = {offset, length};
    offset += length;
  }
  return true;
}

}  // namespace

std::string DbfColumnText(const std::string& dbf, const std::string& column, int record) {
  DbfLayout layout;
  if (!ReadLayout(dbf, &layout) || record < 1 || static_cast<uint32_t>(record) > layout.records)
    return {};
  const auto place = layout.columns.find(column);
  if (place == layout.columns.end())
    return {};
  // Records count from 1 here. With a header of 97, a record length of 29 and a column at offset
  // 9, record 3 gives 97 + 2 * 29 + 9 = 164. The text comes back with its padding.
  const std::size_t at =
      layout.headerLength + (record - 1) * layout.recordLength + place->second.offset;
  if (at + place->second.length > dbf.size())
    return {};
  return dbf.substr(at, place->second.length);
}

std::string DbfWithout(const std::string& dbf, const std::vector<std::string>& columns) {
  DbfLayout layout;
  if (!ReadLayout(dbf, &layout))
    return dbf;
  std::string bytes = dbf;
  // Records count from 0 here, unlike in DbfColumnText. Each column is overwritten by as many
  // spaces as it is long, so the size and all other offsets stay as they were.
  for (uint32_t record = 0; record < layout.records; ++record) {
    for (const std::string& column : columns) {
      const auto place = layout.columns.find(column);
      if (place == layout.columns.end())
        continue;
      const std::size_t at =
          layout.headerLength + record * layout.recordLength + place->second.offset;
      if (at + place->second.length <= bytes.size())
        bytes.replace(at, place->second.length, place->second.length, ' ');
    }
  }
  return bytes;
}

BaseHolder::~BaseHolder() {
  Stop();
}

bool BaseHolder::Start(const std::string& baseDir, const std::string& mode,
                       const std::vector<int>& tables, std::string* why) {
  std::vector<std::string> command = {BinDir() + "/e2e_hold_base", BinDir(), baseDir, mode};
  for (const int table : tables)
    command.push_back(std::to_string(table));
  int inPipe[2];
  int outPipe[2];
  // Close-on-exec keeps the write end of inPipe out of other children; a copy left open there
  // would keep this child's input from ending when Stop closes ours.
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0) {
    *why = "pipe failed";
    return false;
  }
  pid_ = Spawn(command, ChildEnvironment({}), inPipe[0], outPipe[1], 2);
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  input_ = inPipe[1];
  std::string said;
  char c;
  // Blocks until the child has sent a whole line. If it ends first, read returns 0 and the
  // incomplete text fails the comparison below.
  while (said.find('\n') == std::string::npos && ::read(outPipe[0], &c, 1) == 1)
    said += c;
  ::close(outPipe[0]);
  if (said == "held\n")
    return true;
  *why = "e2e_hold_base did not hold the base (see its standard error above)";
  Stop();
  return false;
}

// The input is closed before the wait, since its end is what tells the child to finish; the other
// way round both would wait for each other. Resetting both members to -1 makes a second call, such
// as the destructor's, do nothing.
void BaseHolder::Stop() {
  if (input_ >= 0)
    ::close(input_);
  input_ = -1;
  if (pid_ > 0) {
    ChildResult ignored;
    Wait(pid_, ignored);
  }
  pid_ = -1;
}

}  // namespace e2e
