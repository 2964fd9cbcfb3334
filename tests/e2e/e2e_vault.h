#pragma once

// The database the scenarios start from: "Vault" with the top folders "Mail" and "Bank", both
// empty or "Mail" holding the record "webmail".

#include <filesystem>
#include <string>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"

namespace pelorin::e2e {

// What the folder "Mail" of the vault holds.
enum class MailFolder {
  kEmpty,
  kWebmailRecord,  // the record "webmail"
};

inline void WriteVault(const std::string& file, const std::string& password,
                       MailFolder mail = MailFolder::kEmpty) {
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
    if (mail == MailFolder::kWebmailRecord && std::string(name) == "Mail") {
      auto* record =
          static_cast<TPwdPassword*>(folder->GetItems()->AddNew(kItemTypeRecord, false, nullptr));
      record->GetFields()->FindById(0)->SetAsText("webmail");
      record->Post();
    }
  }
  base.Save();
  base.Close();
}

}  // namespace pelorin::e2e
