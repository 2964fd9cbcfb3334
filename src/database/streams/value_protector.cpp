#include "database/streams/value_protector.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/memory/stack_wipe.h"

namespace pelorin {

unsigned TValueProtector::DefaultWorkers() {
  static const unsigned workers =
      std::min(kMaxWorkers, std::max(1u, std::thread::hardware_concurrency()) - 1);
  return workers;
}

TValueProtector::TValueProtector(unsigned workers) : maxWorkers_(workers) {}

TValueProtector::~TValueProtector() { StopWorkers(true); }

void TValueProtector::CloseBatch() {
  std::vector<MemPiece> batch;
  batch.swap(current_);
  gatheredBytes_ += currentBytes_;
  currentBytes_ = 0;
  if (workers_.empty() && !startTried_ && gatheredBytes_ >= kMemParallelBatchBytes) {
    // The values made so far are worth threads: the key is made here, before any worker
    // could ask for it.
    MakeMemoryKey();
    StartWorkers();
  }
  if (workers_.empty() && startTried_) {
    // No thread to be had: the caller protects as it goes.
    MemEncryptManyHere(batch);
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(batch));
  }
  queued_.notify_one();
}

void TValueProtector::StartWorkers() {
  startTried_ = true;
  for (unsigned i = 0; i < maxWorkers_; ++i) {
    try {
      workers_.emplace_back(StackClearing([this] { Run(); }));
    } catch (const std::system_error&) {
      break;  // the caller and the workers started so far do the work
    }
  }
  workersStarted_ = !workers_.empty();
}

void TValueProtector::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, nothing left
    std::vector<MemPiece> batch = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    MemEncryptManyHere(batch);
    lock.lock();
    --running_;
    idle_.notify_all();
  }
}

void TValueProtector::Drain(std::unique_lock<std::mutex>& lock) {
  while (!queue_.empty()) {
    std::vector<MemPiece> batch = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    MemEncryptManyHere(batch);
    lock.lock();
  }
}

void TValueProtector::Finish() {
  if (workers_.empty()) {
    // Nothing went to a thread: the queued batches and the last one, here.
    std::unique_lock<std::mutex> lock(mutex_);
    Drain(lock);
    lock.unlock();
    MemEncryptMany(current_);
  } else {
    CloseBatch();
    std::unique_lock<std::mutex> lock(mutex_);
    Drain(lock);  // the caller helps rather than waits
    idle_.wait(lock, [this] { return running_ == 0; });
  }
  current_.clear();
  currentBytes_ = 0;
  StopWorkers(false);
}

void TValueProtector::StopWorkers(bool dropQueued) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (dropQueued) queue_.clear();
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

}  // namespace pelorin
