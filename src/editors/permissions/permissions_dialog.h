#pragma once

// The "%s permissions" dialog over a PermissionsEditor, and the whole edit of one item's
// permissions (EditPermissions).

#include <array>
#include <memory>
#include <string>

#include "editors/permissions/entry_rights_boxes.h"
#include "editors/permissions/permissions_editor.h"

namespace pelorin {

class TPwdItem;

namespace gui {
class Button;
class CheckBox;
class Form;
class GroupBox;
class Label;
class ListView;
class Panel;
class ShellServices;
}  // namespace gui

struct TPermissionsDialog {
  std::unique_ptr<gui::Form> Form;
  gui::ListView* EntriesList = nullptr;
  gui::Button* AddButton = nullptr;
  gui::Button* RemoveButton = nullptr;
  gui::Panel* RowsPanel = nullptr;
  std::array<gui::CheckBox*, editors::kItemRightRows> Allow{};
  std::array<gui::CheckBox*, editors::kItemRightRows> Deny{};
  gui::CheckBox* InheritBox = nullptr;
  gui::CheckBox* ResetBox = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  std::unique_ptr<editors::PermissionsEditor> Editor;
  bool Refreshing = false;

  ~TPermissionsDialog();
  // The controls from the editor's state.
  void Refresh();
  // "Add...": the "Select users" dialog over the users without an entry.
  void AddUsers();
};

// The dialog for `item`, filled and not shown; the caption names `name`.
std::unique_ptr<TPermissionsDialog> ShowPermissionsDialog(gui::Form* parent, TPwdItem& item,
                                                          const std::string& name, bool read_only);

// Runs the dialog and applies an OK inside the lock of the item's database (see
// ApplyPermissionsInLock). True only when the lock was taken and the change applied; the
// caller then saves and unlocks. Errors are shown in the error box and give false.
bool EditPermissions(TPwdItem& item, const std::string& name, bool read_only,
                     gui::ShellServices& shell, gui::Form* parent = nullptr);

}  // namespace pelorin
