#include "runtime/task_crew.h"

#include <system_error>

#include "runtime/parallel_tasks.h"

namespace {

// How often a helper looks for the next batch before it sleeps: the pass
// between two batches is short, and a sleeping thread wakes late.
constexpr int kSpins = 20000;
// How often the caller looks at a part under way before it yields.
constexpr int kWaitSpins = 4000;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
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
  // Left on the way out of an error with a batch unfinished: the parts not
  // yet taken are left, and those under way end before the work they use
  // goes.
  for (size_t n = 0; n < current_.parts; ++n) {
    uint64_t free = Word(current_.number, kFree);
    current_.words[n].compare_exchange_strong(free, Word(current_.number, kLeft));
  }
  for (size_t n = 0; n < current_.parts; ++n)
    WaitFor(n);
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    started_.fetch_add(1);
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_)
    helper.join();
}

bool TaskCrew::TakeAndDo(const Batch& batch, size_t part) {
  uint64_t free = Word(batch.number, kFree);
  if (!batch.words[part].compare_exchange_strong(free, Word(batch.number, kTaken),
                                                 std::memory_order_acq_rel)) {
    return false;
  }
  PartState end = kEnded;
  try {
    (*batch.work)(part);
  } catch (...) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!failure_)
      failure_ = std::current_exception();
    end = kFailed;
  }
  batch.words[part].store(Word(batch.number, end), std::memory_order_release);
  return true;
}

uint64_t TaskCrew::WaitFor(size_t part) {
  const uint64_t taken = Word(current_.number, kTaken);
  uint64_t word = current_.words[part].load(std::memory_order_acquire);
  for (int spin = 0; word == taken; ++spin) {
    if (spin < kWaitSpins)
      Pause();
    else
      std::this_thread::yield();
    word = current_.words[part].load(std::memory_order_acquire);
  }
  return word;
}

void TaskCrew::Serve() {
  uint64_t seen = 0;
  for (;;) {
    for (int spin = 0; spin < kSpins && started_.load(std::memory_order_acquire) == seen; ++spin)
      Pause();
    Batch batch;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [&] { return started_.load() != seen; });
      if (stopping_)
        return;
      seen = started_.load();
      batch = current_;
    }
    // From the last part down: the caller awaits them from the first up,
    // and does those it reaches before anyone took them, so that it waits
    // for a part under way at most where the two meet. A batch that ended
    // meanwhile has no free part left.
    for (size_t n = batch.parts; n > 0; --n)
      TakeAndDo(batch, n - 1);
  }
}

void TaskCrew::Start(size_t parts, const std::function<void(size_t)>& work) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (room_ < parts) {
    words_.push_back(std::make_unique<std::atomic<uint64_t>[]>(parts));
    room_ = parts;
  }
  const uint64_t number = started_.load() + 1;
  std::atomic<uint64_t>* words = words_.empty() ? nullptr : words_.back().get();
  for (size_t n = 0; n < parts; ++n)
    words[n].store(Word(number, kFree), std::memory_order_relaxed);
  current_ = {number, parts, words, &work};
  failure_ = nullptr;
  started_.store(number, std::memory_order_release);
  if (parts > 1)
    wake_.notify_all();
}

bool TaskCrew::Await(size_t part) {
  if (TakeAndDo(current_, part))
    return current_.words[part].load(std::memory_order_acquire) == Word(current_.number, kEnded);
  return WaitFor(part) == Word(current_.number, kEnded);
}

void TaskCrew::Finish() {
  for (size_t n = 0; n < current_.parts; ++n) {
    if (!TakeAndDo(current_, n))
      WaitFor(n);
  }
  std::exception_ptr failure;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    // No part of this batch is free any more: no helper takes one.
    current_.parts = 0;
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
