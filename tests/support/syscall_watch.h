// Holding a child process at a known point of its work, whatever the speed
// or the load of the machine: the child is watched, through seccomp's user
// notification, at a few kinds of system call, and every thread of the child
// that makes one waits in the kernel until the watcher lets the call go on
// (or kills the child). What the call does is read from the child's memory
// first, so the watcher knows where the child stands (a line it writes, a
// file it creates) before the child goes any further.
//
//   SyscallWatch watch;              // before fork
//   child:  watch.InstallInChild(...) then exec
//   parent: watch.Attach(); poll(watch.Descriptor()); Receive(); LetGo()
//
// Every call the child makes of the watched kinds waits for an answer, for
// as long as the child lives: a watcher must keep answering until the
// descriptor reports the child gone (POLLHUP).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace zeb_test {

enum class WatchedCalls {
  kStandardErrorWrites,  // write and writev on descriptor 2
  kFileCreations,        // open, openat and creat that may create a file
};

// One watched call of the child, waiting for its answer.
struct WatchedCall {
  uint64_t id = 0;
  pid_t thread = 0;
  // The bytes a write hands over, or the path a creation names, resolved
  // against the child's working directory or the directory descriptor it
  // gave (empty when it could not be read).
  std::string text;
};

class SyscallWatch {
 public:
  SyscallWatch();
  ~SyscallWatch();
  SyscallWatch(const SyscallWatch&) = delete;
  SyscallWatch& operator=(const SyscallWatch&) = delete;

  // In the child, between fork and exec: puts the watch on this process
  // and what it execs. Makes system calls only, so it may follow a fork of
  // a process with threads. False when the kernel refuses the watch.
  bool InstallInChild(WatchedCalls calls);

  // In the parent, after the fork: receives the watch of `child`. False
  // when the child could not install it.
  bool Attach(pid_t child);

  // Readable when a call waits; POLLHUP once no thread of the child is left.
  int Descriptor() const { return listener_; }

  // The waiting call (call only when Descriptor() is readable); nullopt
  // when it went with its thread before it could be read.
  std::optional<WatchedCall> Receive();

  // The call goes on as the child made it.
  void LetGo(const WatchedCall& call);

 private:
  int childEnd_ = -1;   // the socket end the child sends its watch over
  int parentEnd_ = -1;  // the end the parent receives it on
  int listener_ = -1;
};

}  // namespace zeb_test
