// Runs a program held at a known point of its work: the first file it
// creates in a given directory.
//
//   zebwrap_hold_at_creation DIRECTORY TELL_FD RELEASE_FD PROGRAM [ARGUMENT...]
//
// PROGRAM runs in this process (so its process id is the one the caller
// started) under a watch of the files it creates (tests/support/
// syscall_watch.h). A watcher process answers every creation at once but
// the first one of a file in DIRECTORY: it writes "held PATH\n" to TELL_FD
// and lets that creation go on when RELEASE_FD gives a byte or ends, while
// it goes on answering every other creation. The thread that creates the
// file waits meanwhile; the program's other threads run. Both descriptors
// belong to the watcher: PROGRAM has neither.
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/syscall_watch.h"

namespace {

// The directory, lexically normal and without a final separator.
std::filesystem::path Directory(const std::string& text) {
  std::filesystem::path path = std::filesystem::path(text).lexically_normal();
  return path.has_filename() ? path : path.parent_path();
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote <= 0)
      return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Answers the program's creations until it is gone.
int Watch(zeb_test::SyscallWatch& watch, const std::filesystem::path& directory, int tell,
          int release) {
  std::optional<zeb_test::WatchedCall> held;
  bool heldOnce = false;
  for (;;) {
    pollfd fds[2] = {{watch.Descriptor(), POLLIN, 0}, {held ? release : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0)
      continue;
    if (fds[1].revents != 0) {
      char byte;
      (void)!::read(release, &byte, 1);
      watch.LetGo(*held);
      held.reset();
    }
    if (fds[0].revents == 0)
      continue;
    if ((fds[0].revents & POLLIN) == 0)
      return 0;  // the program has ended
    std::optional<zeb_test::WatchedCall> call = watch.Receive();
    if (!call)
      continue;
    const std::filesystem::path created = std::filesystem::path(call->text).lexically_normal();
    if (!heldOnce && created.parent_path() == directory) {
      heldOnce = true;
      held = call;
      WriteAll(tell, "held " + call->text + "\n");
      continue;
    }
    watch.LetGo(*call);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: zebwrap_hold_at_creation DIRECTORY TELL_FD RELEASE_FD PROGRAM "
                 "[ARGUMENT...]\n");
    return 2;
  }
  const std::filesystem::path directory = Directory(argv[1]);
  const int tell = std::atoi(argv[2]);
  const int release = std::atoi(argv[3]);
  zeb_test::SyscallWatch watch;
  const pid_t program = ::getpid();
  const pid_t starter = ::fork();
  if (starter < 0) {
    std::perror("fork");
    return 2;
  }
  if (starter == 0) {
    // The watcher is made an orphan, not a child the program might see.
    const pid_t watcher = ::fork();
    if (watcher != 0)
      ::_exit(watcher > 0 ? 0 : 1);
    ::_exit(watch.Attach(program) ? Watch(watch, directory, tell, release) : 1);
  }
  int status = 0;
  ::waitpid(starter, &status, 0);
  ::close(tell);
  ::close(release);
  // The watcher reads the paths from this process's memory, and is no
  // ancestor of it: where Yama allows that to ancestors only, let it.
  (void)::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      !watch.InstallInChild(zeb_test::WatchedCalls::kFileCreations)) {
    std::fprintf(stderr, "zebwrap_hold_at_creation: the watch could not be set up\n");
    return 2;
  }
  std::vector<char*> arguments(argv + 4, argv + argc);
  arguments.push_back(nullptr);
  ::execv(arguments[0], arguments.data());
  std::perror(arguments[0]);
  return 127;
}
