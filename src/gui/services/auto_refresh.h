#pragma once

#include <cstdint>

namespace pelorin {

// While the lock is above 0 the main window's timer neither refreshes the databases view nor
// closes databases (around the program's own saves and other changes of database files).
void LockAutoRefresh();
// Never goes below 0.
void UnlockAutoRefresh();
int32_t AutoRefreshLock();

// LockAutoRefresh for the life of the object, UnlockAutoRefresh on every path out.
class AutoRefreshHold {
 public:
  AutoRefreshHold() { LockAutoRefresh(); }
  ~AutoRefreshHold() { UnlockAutoRefresh(); }
  AutoRefreshHold(const AutoRefreshHold&) = delete;
  AutoRefreshHold& operator=(const AutoRefreshHold&) = delete;
};

}  // namespace pelorin
