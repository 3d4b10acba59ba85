// TaskCrew: a few threads kept for a pass that hands them many small
// batches of work one after another. RunTasks starts its threads afresh at
// every call, which costs more than a batch of a fraction of a millisecond
// is worth; a crew's threads wait between batches, spinning a little
// before they sleep.
//
// Run(parts, work) calls work(0) to work(parts - 1), each once, on the
// crew's threads and the calling one, and returns when every call has
// ended; what each part writes is the caller's to read then, in its own
// order. An exception a part throws is thrown again by Run after the other
// parts ended. One thread at a time calls Run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TaskCrew {
 public:
  // A crew of `threads` threads, the caller of Run among them: so none is
  // started for one. When no thread can be started the caller works alone.
  explicit TaskCrew(unsigned threads);
  ~TaskCrew();
  TaskCrew(const TaskCrew&) = delete;
  TaskCrew& operator=(const TaskCrew&) = delete;

  // The threads that work on a batch, the caller's included.
  unsigned size() const { return static_cast<unsigned>(helpers_.size()) + 1; }

  void Run(size_t parts, const std::function<void(size_t)>& work);

 private:
  void Serve();
  // Takes parts of the batch until none is left.
  void Work();

  std::vector<std::thread> helpers_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  // The batch: its number (0 before the first), its parts and its work.
  std::atomic<uint64_t> batch_{0};
  size_t parts_ = 0;
  const std::function<void(size_t)>* work_ = nullptr;
  std::atomic<size_t> next_{0};
  // Helpers working on the batch now, under lock_.
  unsigned busy_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
};
