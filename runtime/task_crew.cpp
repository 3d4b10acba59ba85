#include "runtime/task_crew.h"

#include <chrono>
#include <system_error>

#include "runtime/parallel_tasks.h"

namespace {

// How long the caller looks at a part under way before it sleeps until the
// part ends. A helper's part (32 records read and loaded) mostly ends
// within it, and the caller, who meets every record, is what the pass waits
// for: at 1,000,000 operations, under a load of 30, the analysis took a
// median 0.42 s when the caller slept at once, 0.35 s with 20 us and 0.33 s
// with 100 us. Idle helpers, in turn, sleep at once: a helper late for a
// batch costs it little, as the caller does the parts nobody took yet, and
// spinning for the next batch cost the job more processor time than it
// saved (no spin 0.96 s of processor time, 500 us of it 1.13 s, the wall
// times within the noise of the load).
constexpr std::chrono::microseconds kWaitSpin{100};

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Looks at `done` until it holds or `limit` has passed, pausing in
// between.
template <typename Condition>
void SpinUntil(std::chrono::microseconds limit, Condition&& done) {
  constexpr int kLooksPerClockReading = 64;
  const auto until = std::chrono::steady_clock::now() + limit;
  do {
    for (int look = 0; look < kLooksPerClockReading; ++look) {
      if (done()) {
        return;
      }
      Pause();
    }
  } while (std::chrono::steady_clock::now() < until);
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
  // The caller may sleep on the word (WaitFor); the words outlive every
  // helper, so that the address is still the crew's here.
  batch.words[part].notify_all();
  return true;
}

uint64_t TaskCrew::WaitFor(size_t part) {
  std::atomic<uint64_t>& word = current_.words[part];
  const uint64_t taken = Word(current_.number, kTaken);
  SpinUntil(kWaitSpin, [&] { return word.load(std::memory_order_acquire) != taken; });
  uint64_t state = word.load(std::memory_order_acquire);
  while (state == taken) {
    word.wait(taken, std::memory_order_acquire);
    state = word.load(std::memory_order_acquire);
  }
  return state;
}

void TaskCrew::Serve() {
  uint64_t seen = 0;
  for (;;) {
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
  {
    const std::lock_guard<std::mutex> hold(lock_);
    Publish(parts, work);
  }
  // After the lock is let go, so that a helper woken takes it at once.
  if (parts > 1)
    wake_.notify_all();
}

void TaskCrew::Publish(size_t parts, const std::function<void(size_t)>& work) {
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
