/*
 * Spawns a program with its standard input and output joined to two pipes and talks to it a line
 * at a time. When a pipe or the spawn fails, the constructor leaves both streams null and Ask
 * answers with an empty string. Finish resets whatever it releases, so the destructor can call it
 * again after a test did.
 */
#include "program_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace zeb_test {

ProgramPeer::ProgramPeer(const std::vector<std::string>& argv) {
  // A peer that died must show as an empty answer, not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2];
  int out[2];
  // Close-on-exec keeps the parent's pipe ends out of the program, which would otherwise hold its
  // own input open and never see its end. The copies made at 0 and 1 lose the flag.
  if (::pipe2(in, O_CLOEXEC) != 0)
    return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    pid_ = -1;
    ::close(in[1]);
    ::close(out[0]);
    return;
  }
  to_ = ::fdopen(in[1], "w");
  from_ = ::fdopen(out[0], "r");
}

ProgramPeer::~ProgramPeer() {
  Finish();
}

std::string ProgramPeer::Ask(const std::string& line) {
  if (to_ == nullptr || from_ == nullptr)
    return "";
  if (std::fprintf(to_, "%s\n", line.c_str()) < 0 || std::fflush(to_) != 0)
    return "";
  std::string answer;
  for (int c; (c = std::fgetc(from_)) != EOF && c != '\n';)
    answer += static_cast<char>(c);
  return answer;
}

int ProgramPeer::Finish() {
  if (to_ != nullptr) {
    std::fclose(to_);
    to_ = nullptr;
  }
  if (from_ != nullptr) {
    std::fclose(from_);
    from_ = nullptr;
  }
  if (pid_ < 0)
    return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zeb_test
