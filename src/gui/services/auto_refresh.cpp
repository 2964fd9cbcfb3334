/*
 * Keeps one shared count, so with nested holds the lock lasts until the last ends.
 */
#include "gui/services/auto_refresh.h"

namespace pelorin {

namespace {
int32_t auto_refresh_lock = 0;
}  // namespace

void LockAutoRefresh() { ++auto_refresh_lock; }

void UnlockAutoRefresh() {
  if (auto_refresh_lock > 0) {
    --auto_refresh_lock;
  }
}

int32_t AutoRefreshLock() { return auto_refresh_lock; }

}  // namespace pelorin
