#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "database/streams/protected_string.h"

namespace pelorin {

// Protects (MemEncrypt) many values in place on a few worker threads while the caller goes on
// with other work: a database's records, read in clear, are protected as the rest of the tree
// is read instead of all together after it. The values are gathered in batches of about
// kBatchBytes; the workers start once kMemParallelBatchBytes are gathered (a small database is
// protected on the calling thread alone, in Finish, like any small batch), each takes one
// batch at a time, and Finish protects what is left with them and waits for them.
//
// The caller hands over the bytes of each value and touches them no more (nor frees or moves
// them) until Finish has returned. Destroying the protector without Finish (a read that failed)
// waits for the batches the workers have started and drops the rest, which stay clear: they
// belong to a tree that is about to be freed. Add and Finish are called from one thread, the one
// that protects values everywhere else.
class TValueProtector {
 public:
  static constexpr size_t kBatchBytes = 256 * 1024;
  static constexpr unsigned kMaxWorkers = 3;

  // workers: at most this many threads (0: everything on the calling thread).
  explicit TValueProtector(unsigned workers = DefaultWorkers());
  TValueProtector(const TValueProtector&) = delete;
  TValueProtector& operator=(const TValueProtector&) = delete;
  ~TValueProtector();

  // Takes `size` bytes at `data` to protect (nothing for 0).
  void Add(void* data, size_t size) {
    if (size == 0) return;
    current_.push_back(MemPiece{data, size});
    currentBytes_ += size;
    if (currentBytes_ >= kBatchBytes) CloseBatch();
  }
  // Every value added is protected when it returns; called once, after the last Add.
  void Finish();

  // Whether worker threads took part (for tests).
  bool WorkersStarted() const { return workersStarted_; }
  // The processors but the caller's, at most kMaxWorkers.
  static unsigned DefaultWorkers();

 private:
  void CloseBatch();
  void StartWorkers();
  void Run();
  // Takes and protects queued batches on the calling thread until none is queued.
  void Drain(std::unique_lock<std::mutex>& lock);
  void StopWorkers(bool dropQueued);

  const unsigned maxWorkers_;
  std::vector<MemPiece> current_;
  size_t currentBytes_ = 0;
  size_t gatheredBytes_ = 0;  // of the batches closed so far
  bool startTried_ = false;
  bool workersStarted_ = false;

  std::mutex mutex_;
  std::condition_variable queued_;  // a batch was queued, or the workers stop
  std::condition_variable idle_;    // a worker finished a batch
  std::deque<std::vector<MemPiece>> queue_;
  size_t running_ = 0;  // batches the workers are protecting
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace pelorin
