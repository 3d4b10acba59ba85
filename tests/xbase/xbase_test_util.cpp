#include "xbase_test_util.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "support/source_paths.h"

namespace xbase_test {

std::string FixturePath(const std::string& name) {
  return zeb_test::FixturePath("xbase/" + name);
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
  return zeb_test::SourcePath("tests/xbase/" + name);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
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
