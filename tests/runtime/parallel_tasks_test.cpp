// Tasks run side by side: each exactly once, all ended when RunTasks
// returns, and a task's exception reaches the caller after the others ran.
#include "runtime/parallel_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(ParallelTasks, EveryTaskRunsOnceAndHasEndedOnReturn) {
  // A count of 0 is tested too: RunTasks must return from an empty list.
  for (const size_t count : {0, 1, 2, 3, 50}) {
    std::vector<int> runs(count, 0);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::vector<std::function<void()>> tasks;
    for (size_t n = 0; n < count; ++n) {
      tasks.push_back([&, n] {
        const int now = ++running;
        int seen = most.load();
        // A failed exchange reloads seen, so the loop ends as soon as most is at least now, even
        // if another task raised it.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // The sleep keeps tasks overlapping, so that most shows how many ran at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Each task writes just its own element, so the plain ints need no lock.
        ++runs[n];
        --running;
      });
    }
    RunTasks(tasks);
    EXPECT_EQ(running.load(), 0);
    EXPECT_EQ(runs, std::vector<int>(count, 1)) << count;
    EXPECT_LE(most.load(), static_cast<int>(TaskThreads()));
  }
}

TEST(ParallelTasks, AnExceptionIsThrownAfterTheOtherTasksRan) {
  std::atomic<int> ran{0};
  std::vector<std::function<void()>> tasks;
  for (int n = 0; n < 20; ++n) {
    tasks.push_back([&, n] {
      if (n == 3)
        throw std::runtime_error("task 3");
      ++ran;
    });
  }
  EXPECT_THROW(RunTasks(tasks), std::runtime_error);
  // Task 3 throws before it counts itself, which leaves 20 - 1 = 19.
  EXPECT_EQ(ran.load(), 19);
}

}  // namespace
