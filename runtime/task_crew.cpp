#include "runtime/task_crew.h"

#include <malloc.h>

#include <system_error>

namespace {

// How often a helper looks for the next batch before it sleeps: the pass
// between two batches is short, and a sleeping thread wakes late.
constexpr int kSpins = 20000;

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
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    batch_.fetch_add(1);
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_)
    helper.join();
}

void TaskCrew::Work() {
  for (size_t n = next_++; n < parts_; n = next_++) {
    try {
      (*work_)(n);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(lock_);
      if (!failure_)
        failure_ = std::current_exception();
    }
  }
}

void TaskCrew::Serve() {
  uint64_t seen = 0;
  for (;;) {
    for (int spin = 0; spin < kSpins && batch_.load(std::memory_order_acquire) == seen; ++spin) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    std::unique_lock<std::mutex> hold(lock_);
    wake_.wait(hold, [&] { return batch_.load() != seen; });
    seen = batch_.load();
    if (stopping_)
      return;
    // Joined under the lock, so that Run cannot end the batch without this
    // thread, nor this thread take parts of a batch that has ended.
    if (next_.load() >= parts_)
      continue;
    ++busy_;
    hold.unlock();
    Work();
    hold.lock();
    if (--busy_ == 0)
      ended_.notify_one();
  }
}

void TaskCrew::Run(size_t parts, const std::function<void(size_t)>& work) {
  if (parts == 0)
    return;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    parts_ = parts;
    work_ = &work;
    next_.store(0);
    failure_ = nullptr;
    batch_.fetch_add(1, std::memory_order_release);
  }
  if (parts > 1)
    wake_.notify_all();
  Work();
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
