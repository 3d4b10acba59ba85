// Another process for tests of sharing and locks, driven step by step.
#pragma once

#include <functional>

namespace zeb_test {

// The constructor forks (buffered output flushed first); the child answers
// every Ask(command) with serve(command) until Finish(), and then ends
// without running destructors, so what it opened stays open to the last.
// What `serve` captures by reference is the child's own copy after the fork,
// so a file opened there belongs to the other process.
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

}  // namespace zeb_test
