// TaskCrew: a few threads kept for a pass that hands them many small
// batches of work one after another. RunTasks starts its threads afresh at
// every call, which costs more than a batch of a fraction of a millisecond
// is worth; a crew's threads sleep between batches, woken by the next one,
// so that an idle crew takes no processor time from the caller or from
// other programs.
//
// A batch is `parts` calls work(0) to work(parts - 1), each made once, on
// the crew's threads or the caller's. Run makes them all and returns when
// every one has ended. A caller that takes the results part by part, in
// order, starts the batch instead, awaits each part as it needs it (doing
// it itself when no helper has taken it yet, so that it never waits for a
// part nobody works on) and finishes the batch, while the helpers work on
// the later parts from the last one down: where a helper is held up, the
// caller meets its part once at most, and does the others itself. What each part writes is the
// caller's to read once the part has ended. An exception a part throws is thrown again when the
// batch is finished, after every other part ended. One thread at a time hands the crew its batches.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TaskCrew {
 public:
  // A crew of `threads` threads, the caller's among them: so none is
  // started for one. When no thread can be started the caller works alone.
  explicit TaskCrew(unsigned threads);
  ~TaskCrew();
  TaskCrew(const TaskCrew&) = delete;
  TaskCrew& operator=(const TaskCrew&) = delete;

  // The threads that work on a batch, the caller's included.
  unsigned size() const { return static_cast<unsigned>(helpers_.size()) + 1; }

  // Starts, awaits every part of, and finishes a batch.
  void Run(size_t parts, const std::function<void(size_t)>& work);

  // Starts a batch; `work` must live until it is finished.
  void Start(size_t parts, const std::function<void(size_t)>& work);
  // Part `part` of the started batch has ended when this returns: done on
  // this thread when no helper has taken it. False when it threw.
  bool Await(size_t part);
  // Every part of the started batch has ended (those not awaited are done
  // or waited for); then the exception of a part that threw is thrown.
  void Finish();

 private:
  // Each part's word: the batch's number above, its state in the low bits,
  // so that a helper late for a batch can never take a part of the next.
  enum PartState : uint64_t { kFree, kTaken, kEnded, kFailed, kLeft };
  static constexpr int kStateBits = 3;
  static uint64_t Word(uint64_t batch, PartState state) { return batch << kStateBits | state; }

  // What a helper works on: one batch, as it was started.
  struct Batch {
    uint64_t number = 0;
    size_t parts = 0;
    std::atomic<uint64_t>* words = nullptr;
    const std::function<void(size_t)>* work = nullptr;
  };

  void Serve();
  // Sets up the batch's words and makes it the current one; under lock_.
  void Publish(size_t parts, const std::function<void(size_t)>& work);
  // Does `part` of `batch` when it is still free; false when another
  // thread has taken it (or the batch has gone).
  bool TakeAndDo(const Batch& batch, size_t part);
  // The state of `part` of the current batch, after waiting while another
  // thread does it.
  uint64_t WaitFor(size_t part);

  std::vector<std::thread> helpers_;
  std::mutex lock_;
  std::condition_variable wake_;
  Batch current_;                     // written by the caller under lock_
  std::atomic<uint64_t> started_{0};  // the number of the last batch started
  // The parts' words; those outgrown stay until the crew goes, as a late
  // helper may still look at them.
  std::vector<std::unique_ptr<std::atomic<uint64_t>[]>> words_;
  size_t room_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;  // under lock_
};
