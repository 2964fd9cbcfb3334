// Splitting many small steps over a few threads.
#include "platform/system/parallel_runs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace pelorin {
namespace {

struct RunsCase {
  size_t count;
  size_t min_run;
  unsigned max_threads;
  size_t most_runs;  // with enough processors
};

// Every step is run exactly once, by runs that do not overlap, and never by more runs than the
// length and the thread limit allow.
TEST(ForEachRunInParallelTest, EveryStepRunsOnceInAtMostTheAllowedRuns) {
  const RunsCase cases[] = {
      {0, 128, 4, 1},   {1, 128, 4, 1},    {127, 128, 4, 1},  {255, 128, 4, 1},
      {256, 128, 4, 2}, {1000, 128, 4, 4}, {1000, 128, 1, 1}, {7, 1, 3, 3},
      {1000, 0, 2, 2},  {3, 1, 8, 3},      {5, 1, 0, 1},
  };
  for (const RunsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " steps, runs of " << c.min_run << ", "
                                    << c.max_threads << " threads");
    const auto visits = std::make_unique<std::atomic<int>[]>(c.count + 1);
    std::mutex mutex;
    std::vector<std::pair<size_t, size_t>> runs;
    ForEachRunInParallel(c.count, c.min_run, c.max_threads, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) {
        ++visits[i];
      }
      const std::lock_guard lock(mutex);
      runs.emplace_back(begin, end);
    });
    for (size_t i = 0; i < c.count; ++i) {
      ASSERT_EQ(visits[i].load(), 1) << "step " << i;
    }
    EXPECT_LE(runs.size(), c.most_runs);
    if (c.count == 0) {
      EXPECT_TRUE(runs.empty());
    }
    for (const auto& [begin, end] : runs) {
      EXPECT_LT(begin, end);
    }
  }
}

// A long list is shared out: the caller takes one run, other threads the rest.
TEST(ForEachRunInParallelTest, ALongListRunsOnSeveralThreads) {
  if (std::thread::hardware_concurrency() < 2) {
    GTEST_SKIP() << "one processor";
  }
  std::mutex mutex;
  std::set<std::thread::id> threads;
  ForEachRunInParallel(1000, 100, 4, [&](size_t, size_t) {
    const std::lock_guard lock(mutex);
    threads.insert(std::this_thread::get_id());
  });
  EXPECT_GE(threads.size(), 2u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u);
}

}  // namespace
}  // namespace pelorin
