/*
 * Polls the mark, sleeping between loads; the acquire load lets a maker's release store carry its
 * earlier writes to the opener.
 */
#include "platform/shared_objects/shared_object_ready.h"

#include "platform/text_time/clock.h"

namespace pelorin {

bool AwaitReadyMark(const std::atomic<uint32_t>& ready, uint32_t mark) {
  Clock& clock = AppClock();
  const uint32_t start = clock.TickCount();
  while (ready.load(std::memory_order_acquire) != mark) {
    if (TickElapsed(clock.TickCount(), start, kSharedObjectReadyWait)) return false;
    clock.Sleep(1);
  }
  return true;
}

}  // namespace pelorin
