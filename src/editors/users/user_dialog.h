#pragma once

// The user and group editor over the working users list of the database properties dialog (the
// dialog's add or edit of one entry runs it: EditUserEntry).

#include <array>
#include <memory>
#include <string>

#include "editors/users/user_rights_boxes.h"

namespace pelorin {

class TPwdBaseUser;
class TPwdBaseUsersList;

namespace gui {
class Button;
class CheckBox;
class Edit;
class Form;
class GroupBox;
class Label;
class ListView;
class TabControl;
}  // namespace gui

struct TUserDialog {
  std::unique_ptr<gui::Form> Form;
  gui::TabControl* Pages = nullptr;
  gui::GroupBox* GeneralGroup = nullptr;
  gui::Label* NameLabel = nullptr;
  gui::Edit* NameEdit = nullptr;
  gui::Button* BrowseButton = nullptr;
  gui::CheckBox* NtAuthBox = nullptr;
  gui::Label* PasswordLabel = nullptr;
  gui::Edit* PasswordEdit = nullptr;
  gui::Label* RetypeLabel = nullptr;
  gui::Edit* RetypeEdit = nullptr;
  gui::Label* DescriptionLabel = nullptr;
  gui::Edit* DescriptionEdit = nullptr;
  gui::CheckBox* DisabledBox = nullptr;
  gui::GroupBox* RightsGroup = nullptr;
  std::array<gui::CheckBox*, editors::kUserRights.size()> RightsBoxes{};
  gui::ListView* MembersList = nullptr;
  gui::Button* AddMemberButton = nullptr;
  gui::Button* RemoveMemberButton = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;

  TPwdBaseUsersList* Users = nullptr;
  std::string Rights;
  bool IsGroup = false;
  bool IsEdit = false;
  bool IsFirstEntry = false;
  ~TUserDialog();
};

// Builds the editor (caption "New user") with its first page; not shown.
std::unique_ptr<TUserDialog> ShowUserDialog(gui::Form* parent);
// The second build step: the rights boxes from Rights, the group shape, the members page.
void BuildUserRights(TUserDialog& d);
// The rule of "Use NT authentication": the password edits are for database accounts only, the
// account browser for operating-system ones.
void ApplyNtRule(TUserDialog& d);
// A row of the members page for the user or group.
void AddMemberRow(TUserDialog& d, TPwdBaseUser& user);

}  // namespace pelorin
