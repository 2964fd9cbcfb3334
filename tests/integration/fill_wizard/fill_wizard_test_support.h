#pragma once

// Databases, web forms and a shell for the fill wizard's tests.

#include <memory>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/auto_fill_data.h"
#include "database/items/pwd_items_list.h"
#include "database/support/model_test_support.h"
#include "database/users/pwd_users.h"
#include "gui/controls/tree_view.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "integration/forms/form_data.h"

namespace pelorin::wizard_testing {

using model_testing::AddFolder;
using model_testing::AddRecord;

// An open database with a name.
inline std::unique_ptr<TPwdBase> NamedDatabase(const std::string& name) {
  auto database = model_testing::NewOpenBase();
  database->SetName(name);
  return database;
}

// Logs a new user on with these rights only.
inline void LogOnWithRights(TPwdBase& database, const std::string& rights) {
  TPwdBaseUser* user = database.Users().AddNew();
  user->SetName("clerk");
  user->SetRights(rights);
  database.Login(user->Guid());
}

// A stored form of the record for the address, binding input names to field ids.
inline TAutoFillFieldsList& StoreForm(TPwdPassword& record, const std::string& url,
                                      std::vector<std::pair<std::string, int32_t>> bindings) {
  TAutoFillFieldsList& form = record.AutoFill().Add();
  form.SetUrl(url);
  for (auto& [name, id] : bindings) form.Add() = TAutoFillField{id, name};
  return form;
}

struct InputSpec {
  std::string name;
  std::string value;
  bool password = false;
  bool skip = false;
};

// A web form with its inputs, 120 x 20 each, one below the other.
inline void FillPage(TFormData& form, const std::string& url, std::vector<InputSpec> inputs) {
  form.Url = url;
  form.Title = "Page";
  int top = 20;
  for (const InputSpec& spec : inputs) {
    TEditFieldInfo& input = form.AddField();
    input.Name = spec.name;
    input.Value = spec.value;
    input.IsPassword = spec.password;
    input.Skip = spec.skip;
    input.Rect = {20, top, 140, top + 20};
    top += 30;
  }
}

// The shell as the wizard sees it: a list of databases, the program's windows hidden and
// brought forward (counted), opening a closed database by a scripted answer, and the folder
// tree of a database.
class WizardShell : public gui::ShellServices {
 public:
  WizardShell() : slot_(gui::Services().shell, this) {}

  std::vector<TPwdBase*> DatabaseList() override { return databases; }
  void HideAllForms() override { ++hides; }
  void ActivateAppHandshake(bool) override { ++activations; }
  bool OpenDatabase(TPwdBase& database, std::string_view /*password*/, bool need_write,
                    std::string_view prompt) override {
    opened.push_back(&database);
    last_need_write = need_write;
    last_prompt = std::string(prompt);
    if (open_succeeds) database.SetPassword(model_testing::kPassword);
    return open_succeeds;
  }
  bool AddFolderNodes(gui::TreeView& tree, gui::TreeNode& node, bool show_expired,
                      bool expand_all) override {
    auto* folder = dynamic_cast<TPwdFolder*>(reinterpret_cast<TPwdItem*>(node.Data()));
    bool added = false;
    for (int32_t i = 0; folder != nullptr && i < folder->GetItems()->Count(); ++i) {
      auto* sub = dynamic_cast<TPwdFolder*>(folder->GetItems()->GetItem(i));
      if (sub == nullptr) continue;
      gui::TreeNode* child = tree.AddNode(&node, sub->Name(), 1,
                                          reinterpret_cast<intptr_t>(static_cast<TPwdItem*>(sub)));
      AddFolderNodes(tree, *child, show_expired, expand_all);
      added = true;
    }
    return added;
  }

  std::vector<TPwdBase*> databases;
  std::vector<TPwdBase*> opened;
  bool open_succeeds = true;
  bool last_need_write = false;
  std::string last_prompt;
  int hides = 0;
  int activations = 0;

 private:
  gui::ServiceSlot<gui::ShellServices> slot_;
};

}  // namespace pelorin::wizard_testing
