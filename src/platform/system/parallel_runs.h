#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace pelorin {

// Work of many small independent steps (one system call each, say) that a few threads finish
// sooner than one: the steps [0, count) are split into runs of about equal length, one per
// thread, on at most count / min_run threads, `max_threads` and the processors; the calling
// thread takes the last run. fn(begin, end) is called once per run and must be safe to call from
// several threads at once for different runs. A thread that cannot be started leaves its run
// to the caller. Returns when every run is done.
template <typename Fn>
void ForEachRunInParallel(size_t count, size_t min_run, unsigned max_threads, Fn fn) {
  // The processors do not change while the program runs, and asking reads a file of the
  // system each time: the count is taken once.
  static const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const size_t by_length = min_run == 0 ? count : count / min_run;
  const size_t threads =
      std::max<size_t>(1, std::min({by_length, size_t{max_threads}, size_t{processors}}));
  if (threads < 2) {
    if (count > 0) fn(size_t{0}, count);
    return;
  }
  const size_t run = (count + threads - 1) / threads;
  std::vector<std::jthread> workers;
  workers.reserve(threads - 1);
  size_t begin = 0;
  for (; begin + run < count; begin += run) {
    try {
      workers.emplace_back([fn, begin, end = begin + run] { fn(begin, end); });
    } catch (const std::exception&) {
      fn(begin, begin + run);
    }
  }
  fn(begin, count);
  // The jthreads join here.
}

}  // namespace pelorin
