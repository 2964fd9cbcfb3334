#pragma once

// A database for the change-log tests: users with different rights on its folders and records
// whose changes the tests add to its log.

#include <string>
#include <vector>

#include "database/changes/change_log.h"
#include "database/support/model_test_support.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"
#include "editors/changes_log/changes_log_texts.h"

namespace pelorin {

inline constexpr int32_t kTitleId = 0;
inline constexpr int32_t kPasswordId = 8;

// Users: the administrator, reader (V and M on the database, only V on Locked) and blind (V).
// Tree: Open (inherits) with the record Mail; Locked with the record Bank; Custom with fields of
// its own, where id 50 is a plain text field, holding the record Note.
struct ChangesLogWorld {
  std::unique_ptr<TPwdBase> base = model_testing::NewOpenBase();
  TPwdBaseUser* reader = nullptr;
  TPwdBaseUser* blind = nullptr;
  TPwdFolder* open = nullptr;
  TPwdFolder* locked = nullptr;
  TPwdFolder* custom = nullptr;
  TPwdPassword* mail = nullptr;
  TPwdPassword* bank = nullptr;
  TPwdPassword* note = nullptr;
  std::vector<std::string> looked_up;
  std::vector<std::string> action_names{"Insert", "Update", "Delete", "", "Open database"};

  ChangesLogWorld() {
    TPwdBase& b = *base;
    b.Login(b.Users().GetItem(0)->Guid());
    reader = b.Users().AddNew();
    reader->SetName("reader");
    reader->SetRights("VM");
    blind = b.Users().AddNew();
    blind->SetName("blind");
    blind->SetRights("V");
    open = model_testing::AddFolder(b, "Open");
    mail = model_testing::AddRecord(*open, {{kTitleId, "Mail"}, {kPasswordId, "m41l"}});
    locked = model_testing::AddFolder(b, "Locked");
    bank = model_testing::AddRecord(*locked, {{kTitleId, "Bank"}, {kPasswordId, "b4nk"}});
    locked->SetInheritPermissions(false);
    locked->Permissions()->Clear();
    locked->Permissions()->AddNew(b.Users().GetItem(0)->Guid(), "V", "");
    locked->Permissions()->AddNew(reader->Guid(), "V", "");
    locked->Permissions()->AddNew(blind->Guid(), "V", "");
    custom = model_testing::AddFolder(b, "Custom");
    custom->CreateOwnFields(0);
    custom->OwnFields()->AddNew("Name", kDataTypeString, -1, kKindRegular);
    custom->OwnFields()->AddNew("Remark", kDataTypeString, 50, kKindRegular);
    note = model_testing::AddRecord(*custom, {});
  }

  TChangesLogTexts Texts(bool show_values) {
    TChangesLogTexts::Services services;
    services.action_names = [this]() -> const std::vector<std::string>& { return action_names; };
    services.sid_to_name = [this](std::string_view sid) {
      looked_up.emplace_back(sid);
      return std::string("HOST\\alice");
    };
    return TChangesLogTexts(*base, show_values, nullptr, std::move(services));
  }

  // A change of the item; `parent`: the folder the entry names as the item's.
  TChangesLogEntry Change(const TGuid& item, int32_t field, const std::string& old_value,
                          const std::string& new_value, const TGuid* parent = nullptr) {
    TPwdBaseChangeRec& c = base->ChangesLog().Add();
    c.ItemGuid = item;
    if (parent != nullptr) c.ParentGuid = *parent;
    c.FieldId = field;
    c.Action = kActionUpdate;
    c.SetOldValue(old_value);
    c.SetNewValue(new_value);
    return TChangesLogEntry{&c, -1, 1};
  }
};

}  // namespace pelorin
