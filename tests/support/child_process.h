// Work done in another process, for tests of locks, sharing and limits that
// must not touch the test's own process.
#pragma once

#include <sys/types.h>

#include <functional>

namespace zeb_test {

// The exit status of a child whose body threw.
inline constexpr int kChildThrew = 97;

// Forks; the child runs `body` and ends with its result as exit status (it
// never returns into the test framework). Buffered output is flushed before
// the fork and before the child ends. Returns the child's process id.
pid_t StartChild(const std::function<int()>& body);
// Waits for a child; its exit status, or -1 when it did not end normally.
int WaitChild(pid_t pid);
// StartChild and WaitChild in one.
int RunInChild(const std::function<int()>& body);

}  // namespace zeb_test
