#pragma once

// The database the scenarios start from: "Vault" with the top folders "Mail" and "Bank", both
// empty or "Mail" holding the record "webmail".

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"

namespace pelorin::e2e {

// A folder named `name` added to `items` and posted.
inline TPwdFolder* AddFolder(TPwdItemsList* items, const std::string& name) {
  auto* folder = static_cast<TPwdFolder*>(items->AddNew(kItemTypeFolder, false, nullptr));
  folder->SetName(name);
  folder->Post();
  return folder;
}

// A record added to `items` with these texts by field id (0 the title, 1 the user name, 8 the
// password), not posted yet, so that a caller can set more first.
inline TPwdPassword* NewRecord(TPwdItemsList* items,
                               std::initializer_list<std::pair<int, std::string>> texts) {
  auto* record = static_cast<TPwdPassword*>(items->AddNew(kItemTypeRecord, false, nullptr));
  for (const auto& [id, text] : texts) record->GetFields()->FindById(id)->SetAsText(text);
  return record;
}

// What the folder "Mail" of the vault holds.
enum class MailFolder {
  kEmpty,
  kWebmailRecord,  // the record "webmail"
};

// A new database named `name` to be written to `file` (its folder made) with `password`.
inline void BeginDatabase(TPwdBase& base, const std::string& file, const std::string& password,
                          const std::string& name) {
  RegisterDefaultCryptAlgorithms();
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  base.SetFileName(file);
  base.SetPassword(password);
  base.SetName(name);
}

inline void WriteVault(const std::string& file, const std::string& password,
                       MailFolder mail = MailFolder::kEmpty) {
  TPwdBase base;
  BeginDatabase(base, file, password, "Vault");
  for (const char* name : {"Mail", "Bank"}) {
    TPwdFolder* folder = AddFolder(base.GetItems(), name);
    if (mail == MailFolder::kWebmailRecord && std::string(name) == "Mail") {
      NewRecord(folder->GetItems(), {{0, "webmail"}})->Post();
    }
  }
  base.Save();
  base.Close();
}

}  // namespace pelorin::e2e
