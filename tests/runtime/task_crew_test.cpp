// A crew of threads kept for many small batches: every part of every batch
// runs once, all of a batch's parts have ended when Run returns (so that
// the next batch never meets a part of the one before), at most the crew's
// threads work at once, and a part's exception reaches the caller after
// the other parts ran, the crew still serving.
#include "runtime/task_crew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(TaskCrew, EveryPartOfEveryBatchRunsOnceWithinItsBatch) {
  for (const unsigned threads : {1u, 2u, 4u}) {
    TaskCrew crew(threads);
    EXPECT_GE(crew.size(), 1u);
    EXPECT_LE(crew.size(), threads);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    for (int batch = 0; batch < 2000; ++batch) {
      const size_t parts = static_cast<size_t>(batch % 7);
      std::vector<int> runs(parts, 0);
      crew.Run(parts, [&](size_t part) {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        ++runs[part];
        --running;
      });
      EXPECT_EQ(running.load(), 0);
      ASSERT_EQ(runs, std::vector<int>(parts, 1)) << threads << " threads, batch " << batch;
    }
    EXPECT_LE(most.load(), static_cast<int>(crew.size()));
  }
}

TEST(TaskCrew, PartsRunSideBySide) {
  TaskCrew crew(4);
  if (crew.size() < 2) {
    GTEST_SKIP() << "no second thread could be started";
  }
  // Each part waits until another has started: they can only end together.
  std::atomic<int> started{0};
  crew.Run(2, [&](size_t) {
    ++started;
    while (started.load() < 2) {
      std::this_thread::yield();
    }
  });
  EXPECT_EQ(started.load(), 2);
}

TEST(TaskCrew, AnExceptionIsThrownAfterTheOtherPartsRan) {
  TaskCrew crew(3);
  std::atomic<int> ran{0};
  EXPECT_THROW(crew.Run(20,
                        [&](size_t part) {
                          if (part == 3)
                            throw std::runtime_error("part 3");
                          std::this_thread::sleep_for(std::chrono::microseconds(100));
                          ++ran;
                        }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 19);
  // The crew serves the next batch, without the failure of the last.
  ran = 0;
  EXPECT_NO_THROW(crew.Run(5, [&](size_t) { ++ran; }));
  EXPECT_EQ(ran.load(), 5);
}

// A caller that takes the parts in their order as it needs them: each part
// has ended when awaited, whoever did it, and the parts it never awaits
// are done by the end of the batch.
TEST(TaskCrew, PartsAwaitedInOrderHaveEndedAndFinishDoesTheRest) {
  TaskCrew crew(4);
  for (int batch = 0; batch < 500; ++batch) {
    const size_t parts = static_cast<size_t>(1 + batch % 17);
    std::vector<std::atomic<int>> runs(parts);
    const std::function<void(size_t)> work = [&](size_t part) {
      if (part % 5 == 1) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      ++runs[part];
    };
    crew.Start(parts, work);
    // Some batches leave their last parts to Finish.
    const size_t left = std::min(parts, static_cast<size_t>(batch % 3));
    const size_t awaited = parts - left;
    for (size_t part = 0; part < awaited; ++part) {
      ASSERT_TRUE(crew.Await(part));
      ASSERT_EQ(runs[part].load(), 1) << "batch " << batch << ", part " << part;
    }
    crew.Finish();
    for (size_t part = 0; part < parts; ++part) {
      ASSERT_EQ(runs[part].load(), 1) << "batch " << batch << ", part " << part;
    }
  }
}

// The caller awaits a part a helper holds for longer than any spin: it
// sleeps until the part ends and is woken then. Part 0 keeps the caller
// until a helper has taken part 1, which ends only when a third thread
// lets it, well after the caller began to await it.
TEST(TaskCrew, ACallerAwaitingAPartUnderWayIsWokenWhenItEnds) {
  TaskCrew crew(2);
  if (crew.size() < 2) {
    GTEST_SKIP() << "no second thread could be started";
  }
  for (int batch = 0; batch < 3; ++batch) {
    std::atomic<bool> taken{false};
    std::atomic<bool> release{false};
    std::thread::id holder;
    const std::function<void(size_t)> work = [&](size_t part) {
      if (part == 0) {
        while (!taken.load()) {
          std::this_thread::yield();
        }
        return;
      }
      holder = std::this_thread::get_id();
      taken = true;
      while (!release.load()) {
        std::this_thread::yield();
      }
    };
    crew.Start(2, work);
    ASSERT_TRUE(crew.Await(0));
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      release = true;
    });
    EXPECT_TRUE(crew.Await(1));
    EXPECT_TRUE(release.load());
    EXPECT_NE(holder, std::this_thread::get_id());
    crew.Finish();
    releaser.join();
  }
}

TEST(TaskCrew, AnAwaitedPartThatThrewIsToldAndThrownByFinish) {
  TaskCrew crew(3);
  std::atomic<int> ran{0};
  const std::function<void(size_t)> work = [&](size_t part) {
    if (part == 2)
      throw std::runtime_error("part 2");
    ++ran;
  };
  crew.Start(6, work);
  EXPECT_TRUE(crew.Await(0));
  EXPECT_TRUE(crew.Await(1));
  EXPECT_FALSE(crew.Await(2));
  EXPECT_THROW(crew.Finish(), std::runtime_error);
  EXPECT_EQ(ran.load(), 5);
}

// Left with a batch started and not finished (an error on the caller's
// way): the parts under way end before the crew goes, and no part runs
// after. The helpers' first parts are held until the caller leaves, so
// that the caller cannot fall behind them: then each part takes a while,
// far longer than the caller needs to leave the crew, so that the helpers
// could run the batch to its end only if the crew ran on without its caller.
TEST(TaskCrew, ACrewLeftMidBatchEndsThePartsUnderWay) {
  constexpr size_t kParts = 400;
  std::atomic<bool> leaving{false};
  std::atomic<int> under{0};
  std::atomic<int> ran{0};
  {
    const std::function<void(size_t)> work = [&](size_t part) {
      ++under;
      if (part != 0) {
        while (!leaving.load())
          std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ++ran;
      --under;
    };
    TaskCrew crew(4);
    crew.Start(kParts, work);
    // The helpers are held in the parts they took first, from the last
    // part down: part 0 is still free, and the caller does it.
    EXPECT_TRUE(crew.Await(0));
    leaving = true;
  }
  EXPECT_EQ(under.load(), 0);
  const int atEnd = ran.load();
  EXPECT_GE(atEnd, 1);
  EXPECT_LT(atEnd, static_cast<int>(kParts));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ran.load(), atEnd);
}

}  // namespace
