#include "xbase_test_util.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace xbase_test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "xbase-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string FixturePath(const std::string& name) {
  return std::string(ZEB_FIXTURE_DIR) + "/xbase/" + name;
}

std::string CopyFixture(const std::string& name, const TempDir& dir) {
  std::string copy = dir.Path(name);
  std::filesystem::copy_file(FixturePath(name), copy,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(
      copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return copy;
}

std::string ScriptPath(const std::string& name) {
  return std::string(ZEB_SOURCE_DIR) + "/tests/xbase/" + name;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

CommandResult RunCommand(const std::vector<std::string>& argv) {
  CommandResult result;
  TempDir scratch;
  std::string out_path = scratch.Path("out");
  std::string err_path = scratch.Path("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.err = "cannot run " + argv[0];
    return result;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadWholeFile(out_path);
  result.err = ReadWholeFile(err_path);
  return result;
}

namespace {

bool WriteInt(int fd, int value) {
  return ::write(fd, &value, sizeof value) == sizeof value;
}

bool ReadInt(int fd, int* value) {
  return ::read(fd, value, sizeof *value) == sizeof *value;
}

constexpr int kFinish = -1000000;

}  // namespace

Peer::Peer(std::function<int(int command)> serve) {
  int down[2];
  int up[2];
  if (::pipe(down) != 0 || ::pipe(up) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_ = ::fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    ::close(down[1]);
    ::close(up[0]);
    int command = 0;
    while (ReadInt(down[0], &command) && command != kFinish) {
      if (!WriteInt(up[1], serve(command))) {
        break;
      }
    }
    ::_exit(0);
  }
  ::close(down[0]);
  ::close(up[1]);
  to_child_ = down[1];
  from_child_ = up[0];
}

Peer::~Peer() {
  Finish();
}

int Peer::Ask(int command) {
  int answer = -1;
  if (pid_ < 0 || !WriteInt(to_child_, command) || !ReadInt(from_child_, &answer)) {
    return -1;
  }
  return answer;
}

int Peer::Finish() {
  if (pid_ < 0) {
    return -1;
  }
  WriteInt(to_child_, kFinish);
  ::close(to_child_);
  ::close(from_child_);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace xbase_test
