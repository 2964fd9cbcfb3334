// Building the item trees of the benchmarks' databases.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"

namespace pelorin::bench {

// A posted folder of that name in `parent`.
inline TPwdFolder* NewFolder(TPwdFolder& parent, const std::string& name) {
  auto* folder =
      static_cast<TPwdFolder*>(parent.GetItems()->AddNew(kItemTypeFolder, false, nullptr));
  folder->SetName(name);
  folder->Post();
  return folder;
}

// A posted record numbered n: title, user name, URL (one of 97) and password, all distinct
// but the URL.
inline TPwdPassword* NewAccountRecord(TPwdFolder& folder, int n) {
  auto* record =
      static_cast<TPwdPassword*>(folder.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
  TPwdFieldsList* fields = record->GetFields();
  const std::string s = std::to_string(n);
  fields->FindById(0)->SetAsText("Account " + s);
  fields->FindById(1)->SetAsText("user" + s + "@example.org");
  fields->FindById(3)->SetAsText("https://service" + std::to_string(n % 97) + ".example.com/");
  fields->FindById(8)->SetAsText("pw-" + s + "-Xy7!q");
  record->Post();
  return record;
}

// An open database of `records` account records (NewAccountRecord) spread over `folders`
// folders of its root, without a change log, to be saved as `file`.
inline std::unique_ptr<TPwdBase> NewAccountsDatabase(const std::string& file, int folders,
                                                     int records) {
  auto base = std::make_unique<TPwdBase>();
  base->SetFileName(file);
  base->SetPassword("bench password");
  base->SetName("Benchmark");
  base->SetLogChanges(false);
  std::vector<TPwdFolder*> made;
  for (int i = 0; i < folders; ++i) made.push_back(NewFolder(*base, "Folder " + std::to_string(i)));
  for (int n = 0; n < records; ++n) {
    NewAccountRecord(*made[static_cast<size_t>(n) % made.size()], n);
  }
  return base;
}

}  // namespace pelorin::bench
