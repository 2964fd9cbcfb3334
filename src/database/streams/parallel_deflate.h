#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "database/streams/stream.h"

namespace pelorin {

// Deflates a long stream on several threads into one ordinary zlib stream. The data come in
// chunks (Write); each chunk is deflated on its own by a pool thread, primed with the last 32 KiB
// of the chunk before it (so it compresses about as well as one long deflate) and ended on a
// byte boundary (zlib's sync flush), and the results are written to the target in order by the
// thread that calls Write and Finish. Finish adds the final empty block and the Adler-32 of all
// the data. Any zlib reader inflates the result.
//
// The chunks and their compressed forms are clear text in effect: their buffers, and zlib's
// working memory, are wiped when released. Write and Finish are called from one thread; the
// destructor stops the pool (dropping what was not written) and does not throw.
class TParallelDeflate {
 public:
  static constexpr size_t kWindow = 32768;

  // level: 0..9 or -1 (zlib's default, 6). threads: the pool's size (at least 1). Raises
  // std::system_error when not even one thread can be started.
  TParallelDeflate(TStream& target, int level, unsigned threads);
  TParallelDeflate(const TParallelDeflate&) = delete;
  TParallelDeflate& operator=(const TParallelDeflate&) = delete;
  ~TParallelDeflate();

  // Takes a copy of the chunk; may wait while many chunks are in flight, and writes those that
  // are done. Raises ECompressionError (or the target's error).
  void Write(const uint8_t* data, size_t size);
  // Waits for every chunk, writes them and the end of the stream.
  void Finish();
  uint64_t TotalIn() const { return totalIn_; }

 private:
  struct Job;
  void Run();
  void WriteDone(bool all);
  void WriteHeader();

  TStream& target_;
  int level_;
  size_t poolSize_;
  std::vector<std::thread> pool_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Job>> jobs_;  // in stream order; the pool takes the first unstarted
  size_t nextToStart_ = 0;                 // index into jobs_
  bool stopping_ = false;
  std::unique_ptr<uint8_t[]> tail_;  // the last kWindow bytes written, the next chunk's dictionary
  size_t tailSize_ = 0;
  uint32_t adler_ = 1;
  uint64_t totalIn_ = 0;
  bool headerWritten_ = false;
  bool finished_ = false;
};

}  // namespace pelorin
