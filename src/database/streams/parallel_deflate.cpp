#include "database/streams/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "crypto/secure_wipe.h"
#include "database/streams/zlib_streams.h"
#include "database/streams/zlib_wiping_memory.h"
#include "platform/memory/stack_wipe.h"

namespace pelorin {

namespace {

// The largest chunk one job takes; longer writes are split.
constexpr size_t kMaxChunk = size_t{1} << 20;

// A buffer that is wiped when it goes.
struct Wiped {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  void Reset(size_t n) {
    Clear();
    data.reset(new uint8_t[n]);
    size = n;
  }
  void Clear() {
    if (data) {
      SecureZero(data.get(), size);
    }
    data.reset();
    size = 0;
  }
  ~Wiped() { Clear(); }
};

}  // namespace

struct TParallelDeflate::Job {
  Wiped input;  // the dictionary, then the chunk
  size_t dictSize = 0;
  Wiped output;
  size_t outputSize = 0;
  bool done = false;
  std::exception_ptr error;
};

TParallelDeflate::TParallelDeflate(TStream& target, int level, unsigned threads)
    : target_(target),
      level_(level),
      poolSize_(std::max(1u, threads)),
      tail_(new uint8_t[kWindow]) {
  pool_.reserve(poolSize_);
  // One thread at once (a failure to start it raises here, before any data move); the others
  // join as the chunks come.
  pool_.emplace_back(StackClearing([this] { Run(); }));
}

TParallelDeflate::~TParallelDeflate() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : pool_) {
    t.join();
  }
  SecureZero(tail_.get(), kWindow);
}

namespace {

void Compress(z_stream& z, uint8_t* input, size_t dictSize, size_t size, Wiped& output,
              size_t& outputSize) {
  int rc = deflateReset(&z);
  if (rc == Z_OK && dictSize != 0) {
    rc = deflateSetDictionary(&z, input, static_cast<uInt>(dictSize));
  }
  if (rc != Z_OK) {
    throw ECompressionError(rc, ZlibErrorText(rc));
  }
  // Room for text that compresses to a quarter; the buffer doubles for data that compress less.
  output.Reset(size / 4 + 4096);
  z.next_in = input + dictSize;
  z.avail_in = static_cast<uInt>(size);
  z.next_out = output.data.get();
  z.avail_out = static_cast<uInt>(output.size);
  // A sync flush ends the chunk on a byte boundary with everything written out; it is complete
  // once deflate returns with output room left.
  for (;;) {
    rc = deflate(&z, Z_SYNC_FLUSH);
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      throw ECompressionError(rc, ZlibErrorText(rc));
    }
    if (z.avail_in == 0 && z.avail_out != 0) {
      break;
    }
    if (z.avail_out == 0) {
      const size_t used = output.size;
      Wiped larger;
      larger.Reset(output.size * 2);
      std::memcpy(larger.data.get(), output.data.get(), used);
      std::swap(larger.data, output.data);
      std::swap(larger.size, output.size);
      z.next_out = output.data.get() + used;
      z.avail_out = static_cast<uInt>(output.size - used);
    }
  }
  outputSize = output.size - z.avail_out;
  z.next_in = Z_NULL;
  z.next_out = Z_NULL;
}

}  // namespace

void TParallelDeflate::Run() {
  z_stream z{};
  z.zalloc = ZlibWipingAlloc;
  z.zfree = ZlibWipingFree;
  z.opaque = Z_NULL;
  const int init = deflateInit2(&z, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  for (;;) {
    Job* job = nullptr;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || nextToStart_ < jobs_.size(); });
      if (stopping_) {
        break;
      }
      job = jobs_[nextToStart_++].get();
    }
    try {
      if (init != Z_OK) {
        throw ECompressionError(init, ZlibErrorText(init));
      }
      Compress(z, job->input.data.get(), job->dictSize, job->input.size - job->dictSize,
               job->output, job->outputSize);
    } catch (...) {
      job->error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      job->done = true;
    }
    changed_.notify_all();
  }
  if (init == Z_OK) {
    deflateEnd(&z);
  }
}

void TParallelDeflate::WriteHeader() {
  if (headerWritten_) {
    return;
  }
  // CMF: deflate with a 32 KiB window; FLG: the level class, no dictionary, check bits.
  const int flevel = level_ < 0 ? 2 : level_ < 2 ? 0 : level_ < 6 ? 1 : level_ == 6 ? 2 : 3;
  unsigned header = (0x78u << 8) | (static_cast<unsigned>(flevel) << 6);
  header += 31 - header % 31;
  const uint8_t bytes[2] = {static_cast<uint8_t>(header >> 8), static_cast<uint8_t>(header)};
  target_.WriteBuffer(bytes, 2);
  headerWritten_ = true;
}

void TParallelDeflate::WriteDone(bool all) {
  const size_t maxInFlight = 2 * poolSize_ + 2;
  for (;;) {
    std::unique_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      if (jobs_.empty()) {
        return;
      }
      if (!jobs_.front()->done) {
        if (!all && jobs_.size() <= maxInFlight) {
          return;
        }
        changed_.wait(lock, [this] { return jobs_.front()->done; });
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
      --nextToStart_;
    }
    if (job->error) {
      std::rethrow_exception(job->error);
    }
    WriteHeader();
    target_.WriteBuffer(job->output.data.get(), job->outputSize);
  }
}

void TParallelDeflate::Write(const uint8_t* data, size_t size) {
  if (finished_) {
    throw ECompressionError(Z_STREAM_ERROR, ZlibErrorText(Z_STREAM_ERROR));
  }
  while (size > 0) {
    const size_t chunk = std::min(size, kMaxChunk);
    auto job = std::make_unique<Job>();
    job->dictSize = tailSize_;
    job->input.Reset(tailSize_ + chunk);
    std::memcpy(job->input.data.get(), tail_.get(), tailSize_);
    std::memcpy(job->input.data.get() + tailSize_, data, chunk);
    adler_ = static_cast<uint32_t>(adler32_z(adler_, data, chunk));
    totalIn_ += chunk;
    // The next chunk's dictionary: the last 32 KiB of the data so far.
    if (chunk >= kWindow) {
      std::memcpy(tail_.get(), data + chunk - kWindow, kWindow);
      tailSize_ = kWindow;
    } else {
      const size_t keep = std::min(tailSize_, kWindow - chunk);
      std::memmove(tail_.get(), tail_.get() + tailSize_ - keep, keep);
      std::memcpy(tail_.get() + keep, data, chunk);
      tailSize_ = keep + chunk;
    }
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    // The pool grows with the work, up to its size.
    if (pool_.size() < poolSize_) {
      try {
        pool_.emplace_back(StackClearing([this] { Run(); }));
      } catch (const std::system_error&) {
        poolSize_ = pool_.size();  // the threads there are do the work
      }
    }
    changed_.notify_all();
    WriteDone(false);
    data += chunk;
    size -= chunk;
  }
}

void TParallelDeflate::Finish() {
  if (finished_) {
    return;
  }
  finished_ = true;
  WriteDone(true);
  WriteHeader();
  // The final block: empty, fixed codes (after the last sync flush the stream is on a byte
  // boundary), then the check value, most significant byte first.
  const uint8_t end[6] = {0x03,
                          0x00,
                          static_cast<uint8_t>(adler_ >> 24),
                          static_cast<uint8_t>(adler_ >> 16),
                          static_cast<uint8_t>(adler_ >> 8),
                          static_cast<uint8_t>(adler_)};
  target_.WriteBuffer(end, sizeof(end));
}

}  // namespace pelorin
