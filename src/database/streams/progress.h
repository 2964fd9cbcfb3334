#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "database/streams/stream.h"

namespace pelorin {

// What a progress report does: kStart shows the progress (value = maximum, text = caption),
// kMove moves it (value = position, text = the current item), kEnd ends it (value 0, empty
// text).
enum class ProgressMode : int32_t { kStart = 0, kMove = 1, kEnd = 2 };

// Progress of a long operation as the application receives it. The receiver cancels the
// operation by throwing.
using TPwdProgressEvent =
    std::function<void(int32_t value, const std::string& text, ProgressMode mode)>;

// The progress throttle of a database: operations under three seconds show nothing but the end
// report, and a visible progress is moved at most every 100 ms. Time comes from AppClock().
class TPwdProgress {
 public:
  static constexpr uint32_t kShowDelay = 3000;    // ms before the caption is shown
  static constexpr uint32_t kMoveInterval = 100;  // ms between two moves

  TPwdProgressEvent OnProgress;

  // Starts a progress with its maximum (in the unit of the positions; KB for byte counts) and
  // caption. A progress that is already running keeps its time base.
  void BeginProgress(int32_t max, const std::string& caption);
  // Reports the position, throttled. When the receiver throws, the progress is ended and the
  // exception passes on.
  void DoProgress(int32_t position);
  // Ends the progress: maximum 0 and, with a receiver, the end report (0, "", kEnd).
  void EndProgress();
  // Adds transferred bytes and reports the total in KB, at most the maximum.
  void AddProgressBytes(int32_t count);
  // The item the next move reports (an attachment's name).
  void SetProgressItem(const std::string& text) { itemText_ = text; }

  bool Running() const { return max_ != 0; }
  int32_t Max() const { return max_; }

 private:
  uint32_t lastTick_ = 0;
  int32_t max_ = 0;
  int64_t byteTotal_ = 0;
  std::string itemText_;
  std::string caption_;
  bool captionPending_ = false;
};

// Counts the bytes that pass through to an inner stream (not owned): after every Read or Write
// the callback gets the number of bytes moved. Seek passes through.
class TProgressStream : public TStream {
 public:
  using TCountEvent = std::function<void(int32_t count)>;

  TProgressStream(TStream& inner, TCountEvent onProgress);

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return inner_.Size(); }

 private:
  TStream& inner_;
  TCountEvent onProgress_;
};

}  // namespace pelorin
