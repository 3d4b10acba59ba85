// Waiting for a lock that someone else holds. Locks are tried once at a
// time (File::Lock); between two tries the waiter sleeps, first for a
// millisecond and then for twice as long each time up to a short ceiling,
// so that a wait of seconds costs next to no processor time and a lock let
// go soon is still taken soon. Deadlines are kept on the steady clock, so a
// change of the wall clock neither cuts a wait short nor stretches it.
#pragma once

#include <chrono>

namespace xbase {

class LockRetry {
 public:
  using Clock = std::chrono::steady_clock;

  // The longest sleep between two tries.
  static constexpr std::chrono::milliseconds kLongestPause{20};

  // A wait that gives up `limit` after now.
  explicit LockRetry(Clock::duration limit);

  // After a refused try: false when the deadline has passed, so that no
  // other try is due; otherwise sleeps until the next try is due (never past
  // the deadline, so one last try comes at it) and returns true.
  bool PauseBeforeNextTry();

  Clock::time_point deadline() const { return deadline_; }

 private:
  Clock::time_point deadline_;
  Clock::duration pause_;
};

}  // namespace xbase
