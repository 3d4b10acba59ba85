/*
 * Runs a function in a forked child and hands its result back through the exit status.
 */
#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zeb_test {

pid_t StartChild(const std::function<int()>& body) {
  // Output still buffered at the fork would be written by both processes.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // This value stands if body throws before the assignment.
    int result = kChildThrew;
    try {
      result = body();
    } catch (...) {
    }
    std::fflush(nullptr);
    ::_exit(result);
  }
  return pid;
}

int WaitChild(pid_t pid) {
  // A failed fork gives -1, which waitpid would take as any child.
  if (pid < 0)
    return -1;
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

int RunInChild(const std::function<int()>& body) {
  return WaitChild(StartChild(body));
}

}  // namespace zeb_test
