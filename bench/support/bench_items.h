// Building the item trees of the benchmarks' databases.
#pragma once

#include <string>

#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"

namespace pelorin::bench {

// A posted folder of that name in `parent`.
inline TPwdFolder* NewFolder(TPwdFolder& parent, const std::string& name) {
  auto* folder =
      static_cast<TPwdFolder*>(parent.GetItems()->AddNew(kItemTypeFolder, false, nullptr));
  folder->SetName(name);
  folder->Post();
  return folder;
}

}  // namespace pelorin::bench
