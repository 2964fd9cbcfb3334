#pragma once

// The "Select users" dialog: a list of users and groups of which the user picks one or more.

#include <memory>
#include <string>
#include <vector>

namespace pelorin {

class TPwdBaseUser;

namespace gui {
class Button;
class Form;
class ListView;
}  // namespace gui

struct TSelectUsersDialog {
  std::unique_ptr<gui::Form> Form;
  gui::ListView* List = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  bool Shown = false;
  ~TSelectUsersDialog();
};

// Builds the dialog (caption "Select users"), not shown. At the first show the first row is
// selected, or OK disabled when there is none.
std::unique_ptr<TSelectUsersDialog> ShowSelectUsers(gui::Form* parent);
// A row for the user: its name and description, the user as the row's data.
int AddSelectableUser(TSelectUsersDialog& dialog, TPwdBaseUser& user);
// The users of the selected rows, in row order.
std::vector<TPwdBaseUser*> SelectedUsers(const TSelectUsersDialog& dialog);

}  // namespace pelorin
