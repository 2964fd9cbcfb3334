#pragma once

#include <atomic>
#include <cstdint>

namespace pelorin {

// How long an opener waits for the maker of a named mutex or event to finish setting it up (it
// writes its ready mark last, microseconds after the block exists).
inline constexpr uint32_t kSharedObjectReadyWait = 100;

// Whether `ready` holds `mark`, waiting for it at most kSharedObjectReadyWait ms by the program's
// clock (AppClock).
[[nodiscard]] bool AwaitReadyMark(const std::atomic<uint32_t>& ready, uint32_t mark);

}  // namespace pelorin
