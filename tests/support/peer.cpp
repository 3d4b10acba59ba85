/*
 * Drives a forked child over two pipes, one for commands and one for answers. Ask sends one int
 * and blocks until one int comes back, so the two processes move in step. Finish sends a reserved
 * command, closes the pipes and collects the child.
 */
#include "peer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace zeb_test {

namespace {

bool WriteInt(int fd, int value) {
  return ::write(fd, &value, sizeof value) == sizeof value;
}

bool ReadInt(int fd, int* value) {
  return ::read(fd, value, sizeof *value) == sizeof *value;
}

// Ends the child's loop without reaching serve, so it cannot be used as an ordinary command.
constexpr int kFinish = -1000000;

}  // namespace

Peer::Peer(std::function<int(int command)> serve) {
  std::fflush(nullptr);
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
    // The loop also ends when the read fails or meets the end of the pipe.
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
  // Marks the child as collected, so the destructor's call after an explicit Finish does nothing.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zeb_test
