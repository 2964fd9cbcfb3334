#pragma once

#include <cstdint>

namespace pelorin {

// The wait cursor over every window of the program, nested: it shows from the first BeginWait
// until the EndWait that brings the level back to 0. The level never goes below 0.
void BeginWait();
void EndWait();
// Level 0 and the normal cursor, whatever the level was.
void ResetWait();

// The same operations under the names the shell and the engine's callbacks use.
inline void BeginBusy() { BeginWait(); }
inline void EndBusy() { EndWait(); }
inline void ResetBusy() { ResetWait(); }

// The nesting level (0 = the normal cursor).
int32_t WaitLevel();
// Sets the level without touching the cursor (message boxes put back the level they found).
void RestoreWaitLevel(int32_t level);
// True while the wait cursor is up.
bool WaitCursorShown();

// BeginBusy now, EndBusy when the scope ends, on every path.
class BusyScope {
 public:
  BusyScope() { BeginBusy(); }
  ~BusyScope() { EndBusy(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace pelorin
