/*
 * Throttles progress reports by time and counts the bytes passing through a stream. A
 * TProgressStream callback can feed AddProgressBytes, which turns the running total into a
 * position for DoProgress. A max_ of 0 means nothing is running, and positions are then ignored.
 */
#include "database/streams/progress.h"

#include <limits>

#include "platform/text_time/clock.h"

namespace pelorin {

void TPwdProgress::BeginProgress(int32_t max, const std::string& caption) {
  if (max_ == 0) {
    lastTick_ = GetTickCount();
  }
  max_ = max;
  byteTotal_ = 0;
  caption_ = caption;
  captionPending_ = true;
  itemText_.clear();
}

void TPwdProgress::DoProgress(int32_t position) {
  if (max_ == 0 || !OnProgress) {
    return;
  }
  const uint32_t now = GetTickCount();
  // Begun at tick 1000, a position at 2500 is dropped; one at 4500 sends the caption and a move,
  // and the shorter interval then counts from 4500.
  if (!TickElapsed(now, lastTick_, captionPending_ ? kShowDelay : kMoveInterval)) {
    return;
  }
  lastTick_ = now;
  try {
    if (captionPending_) {
      OnProgress(max_, caption_, ProgressMode::kStart);
      captionPending_ = false;
    }
    OnProgress(position < max_ ? position : max_, itemText_, ProgressMode::kMove);
  } catch (...) {
    try {
      // This sets max_ to 0 before calling the receiver again, so the progress is over even if
      // that call throws too.
      EndProgress();
    } catch (...) {
      // The first exception (the cancel) is the one that counts.
    }
    throw;
  }
}

void TPwdProgress::EndProgress() {
  max_ = 0;
  if (OnProgress) {
    OnProgress(0, std::string(), ProgressMode::kEnd);
  }
}

void TPwdProgress::AddProgressBytes(int32_t count) {
  // The total is kept in bytes so that small transfers add up: three of 500 make 1500, reported as
  // 1 KB.
  byteTotal_ += count;
  int64_t kb = byteTotal_ / 1024;
  if (kb > max_) {
    kb = max_;
  }
  if (kb < std::numeric_limits<int32_t>::min()) {
    kb = std::numeric_limits<int32_t>::min();
  }
  DoProgress(static_cast<int32_t>(kb));
}

TProgressStream::TProgressStream(TStream& inner, TCountEvent onProgress)
    : inner_(inner), onProgress_(std::move(onProgress)) {}

size_t TProgressStream::Read(void* buffer, size_t count) {
  const size_t n = inner_.Read(buffer, count);
  // The bytes have already moved when the callback runs; if it throws to cancel, the caller does
  // not get the count.
  onProgress_(static_cast<int32_t>(n));
  return n;
}

size_t TProgressStream::Write(const void* buffer, size_t count) {
  const size_t n = inner_.Write(buffer, count);
  onProgress_(static_cast<int32_t>(n));
  return n;
}

int64_t TProgressStream::Seek(int64_t offset, TSeekOrigin origin) {
  return inner_.Seek(offset, origin);
}

}  // namespace pelorin
