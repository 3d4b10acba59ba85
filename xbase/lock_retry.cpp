/*
 * Keeps one deadline, fixed at construction, and a growing pause between the caller's tries, so
 * each new wait needs a new object.
 */
#include "xbase/lock_retry.h"

#include <algorithm>
#include <thread>

namespace xbase {

namespace {

constexpr std::chrono::milliseconds kFirstPause{1};

}  // namespace

LockRetry::LockRetry(Clock::duration limit)
    : deadline_(Clock::now() + limit), pause_(kFirstPause) {}

bool LockRetry::PauseBeforeNextTry() {
  const Clock::time_point now = Clock::now();
  if (now >= deadline_)
    return false;
  std::this_thread::sleep_for(std::min<Clock::duration>(pause_, deadline_ - now));
  // Sleeps run 1, 2, 4, 8, 16, then 20 ms, since 32 is capped.
  pause_ = std::min<Clock::duration>(pause_ * 2, kLongestPause);
  return true;
}

}  // namespace xbase
