#pragma once

#include <cstdint>
#include <string>

#include "platform/system/guid.h"
#include "platform/text_time/date_time.h"

namespace pelorin {

// Action values of the change-log filter: the local actions 0..2 (insert, update, delete), and
// the server's own action codes shifted by this much.
inline constexpr uint8_t kServerActionOffset = 10;

// What the change-log window lists: a date range of whole days, one user or group, one action
// and a computer name or address prefix. The index fields say whether a user or an action was
// chosen at all (0 = any); the value beside an index is meaningful only when its index is above
// 0, so every test goes through the index.
struct TChangesLogFilterValues {
  TDateTime DateFrom = 0;  // 0 = no lower limit; entries after this day's 00:00
  TDateTime DateTo = 0;    // 0 = no upper limit; the whole of this day included
  TGuid UserGuid{};
  int32_t UserIndex = 0;
  uint8_t Action = 0;
  int32_t ActionIndex = 0;
  std::string Computer;  // empty = any

  bool UserChosen() const { return UserIndex > 0; }
  bool ActionChosen() const { return ActionIndex > 0; }
};

}  // namespace pelorin
