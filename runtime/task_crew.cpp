#include "runtime/task_crew.h"

#include <malloc.h>

#include <system_error>

namespace {

// How often a waiting thread looks again before it sleeps or yields: the
// pass between two batches is short, and a sleeping thread wakes late.
constexpr int kSpins = 20000;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// As RunTasks: the threads allocate from the process's one heap, so that
// what one lets go serves the others and the caches' byte bounds bound what
// the process keeps.
void UseOneHeap() {
  static const bool once = [] { return mallopt(M_ARENA_MAX, 1) == 1; }();
  (void)once;
}

}  // namespace

TaskCrew::TaskCrew(unsigned threads) {
  UseOneHeap();
  for (unsigned n = 1; n < threads; ++n) {
    try {
      helpers_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      break;  // the threads started, and the caller, do the work
    }
  }
}

TaskCrew::~TaskCrew() {
  {
    // Left on the way out of an error with a batch unfinished: the parts
    // not yet taken are left, and those under way end before the work they
    // use goes.
    std::unique_lock<std::mutex> hold(lock_);
    left_.store(0);
    ended_.wait(hold, [&] { return busy_ == 0; });
    stopping_ = true;
    batch_.fetch_add(1);
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_)
    helper.join();
}

bool TaskCrew::TakeAndDo(size_t part) {
  uint8_t free = kFree;
  if (!states_[part].compare_exchange_strong(free, kTaken, std::memory_order_acq_rel))
    return false;
  uint8_t end = kEnded;
  try {
    (*work_)(part);
  } catch (...) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!failure_)
      failure_ = std::current_exception();
    end = kFailed;
  }
  states_[part].store(end, std::memory_order_release);
  return true;
}

void TaskCrew::WorkAhead() {
  // From the last part down: the caller awaits them from the first up, and
  // does those it reaches before anyone took them, so that it waits for a
  // part under way at most where the two meet.
  for (int64_t n = --left_; n >= 0; n = --left_)
    TakeAndDo(static_cast<size_t>(n));
}

void TaskCrew::Serve() {
  uint64_t seen = 0;
  for (;;) {
    for (int spin = 0; spin < kSpins && batch_.load(std::memory_order_acquire) == seen; ++spin)
      Pause();
    std::unique_lock<std::mutex> hold(lock_);
    wake_.wait(hold, [&] { return batch_.load() != seen; });
    seen = batch_.load();
    if (stopping_)
      return;
    // Joined under the lock, so that Finish cannot end the batch without
    // this thread, nor this thread take parts of a batch that has ended.
    if (left_.load() <= 0)
      continue;
    ++busy_;
    hold.unlock();
    WorkAhead();
    hold.lock();
    if (--busy_ == 0)
      ended_.notify_one();
  }
}

void TaskCrew::Start(size_t parts, const std::function<void(size_t)>& work) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (room_ < parts) {
    states_ = std::make_unique<std::atomic<uint8_t>[]>(parts);
    room_ = parts;
  }
  for (size_t n = 0; n < parts; ++n)
    states_[n].store(kFree, std::memory_order_relaxed);
  parts_ = parts;
  work_ = &work;
  left_.store(static_cast<int64_t>(parts));
  failure_ = nullptr;
  batch_.fetch_add(1, std::memory_order_release);
  if (parts > 1)
    wake_.notify_all();
}

bool TaskCrew::Await(size_t part) {
  if (!TakeAndDo(part)) {
    for (int spin = 0; states_[part].load(std::memory_order_acquire) == kTaken; ++spin) {
      if (spin < kSpins)
        Pause();
      else
        std::this_thread::yield();
    }
  }
  return states_[part].load(std::memory_order_acquire) == kEnded;
}

void TaskCrew::Finish() {
  WorkAhead();
  std::exception_ptr failure;
  {
    std::unique_lock<std::mutex> hold(lock_);
    ended_.wait(hold, [&] { return busy_ == 0; });
    // No helper takes a part of this batch from now on.
    parts_ = 0;
    work_ = nullptr;
    failure = failure_;
    failure_ = nullptr;
  }
  if (failure)
    std::rethrow_exception(failure);
}

void TaskCrew::Run(size_t parts, const std::function<void(size_t)>& work) {
  Start(parts, work);
  Finish();
}
