#pragma once

// The database the scenarios start from: "Vault" with the empty top folders "Mail" and "Bank".

#include <filesystem>
#include <string>

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/streams/crypt_algorithms.h"

namespace pelorin::e2e {

inline void WriteVault(const std::string& file, const std::string& password) {
  RegisterDefaultCryptAlgorithms();
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  TPwdBase base;
  base.SetFileName(file);
  base.SetPassword(password);
  base.SetName("Vault");
  for (const char* name : {"Mail", "Bank"}) {
    auto* folder =
        static_cast<TPwdFolder*>(base.GetItems()->AddNew(kItemTypeFolder, false, nullptr));
    folder->SetName(name);
    folder->Post();
  }
  base.Save();
  base.Close();
}

}  // namespace pelorin::e2e
