/*
 * Spreads a list of tasks over a few threads through one shared counter: each thread, the caller's
 * included, claims the next index until the list runs out. The first exception caught is kept
 * under a mutex and rethrown only after the joins.
 */
#include "runtime/parallel_tasks.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

unsigned TaskThreads() {
  const unsigned processors = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
  return std::clamp(processors, 1u, 4u);
}

void UseOneHeap() {
  static const bool once = [] { return mallopt(M_ARENA_MAX, 1) == 1; }();
  (void)once;
}

void RunTasks(const std::vector<std::function<void()>>& tasks) {
  UseOneHeap();
  std::atomic<size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  const auto work = [&] {
    for (size_t n = next++; n < tasks.size(); n = next++) {
      try {
        tasks[n]();
      } catch (...) {
        const std::lock_guard<std::mutex> hold(failureLock);
        if (!failure)
          failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers;
  const size_t wanted = std::min<size_t>(TaskThreads(), tasks.size());
  for (size_t n = 1; n < wanted; ++n) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads started, and this one, do the rest
    }
  }
  work();
  // The helpers use the counter, the mutex and the task list by reference, so they must end before
  // this frame goes.
  for (std::thread& helper : helpers)
    helper.join();
  if (failure)
    std::rethrow_exception(failure);
}
