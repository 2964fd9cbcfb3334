#pragma once

// What the permissions dialog edits, without the form: a working copy of an item's permission
// entries, the entry whose boxes are shown, the inheritance and reset choices, and applying the
// result to the item inside the database lock. The form (permissions_dialog.*) mirrors it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/users/permissions.h"
#include "editors/permissions/entry_rights_boxes.h"

namespace pelorin {

class TPwdBase;
class TPwdBaseUser;
class TPwdItem;
class TPwdItemsList;

namespace editors {

inline constexpr const char* kUnknownPermissionUser = "<unknown>";

struct PermissionRow {
  std::string text;  // the user's or group's name, or "<unknown>"
  uint8_t kind = 0;  // the named entry's kind (0 when nobody), chooses the icon
};

class PermissionsEditor {
 public:
  // Starts from a copy of the item's effective permissions; the item must outlive the editor
  // until Apply.
  PermissionsEditor(TPwdItem& item, bool read_only);

  TPwdItem& Item() const { return *item_; }
  const TPwdPermissionsList& Entries() const { return entries_; }
  const std::vector<PermissionRow>& Rows() const { return rows_; }
  int32_t Selected() const { return selected_; }
  const EntryRightsBoxes& Boxes() const { return boxes_; }
  bool Inherit() const { return inherit_; }
  bool InheritEnabled() const { return inherit_enabled_; }
  bool ResetChildren() const { return reset_children_; }
  bool ResetEnabled() const { return reset_enabled_; }
  bool AddEnabled() const { return inherit_enabled_ && !inherit_; }
  bool RemoveEnabled() const { return AddEnabled() && selected_ >= 0; }

  // A box click of the user; ignored on a disabled box.
  void SetAllow(size_t row, bool checked);
  void SetDeny(size_t row, bool checked);
  // A selection change: the shown boxes are stored into their entry first.
  void Select(int32_t row);
  // The inheritance box clicked: the shown box states are dropped; checked, the entries become
  // a copy of the parent's effective permissions.
  void SetInherit(bool checked);
  // The reset box clicked; it shares the inheritance box's handler (the shown box states are
  // dropped and the entry is shown as stored).
  void SetResetChildren(bool checked);

  // The users and groups of the item's database that have no entry yet, in list order.
  [[nodiscard]] std::vector<TPwdBaseUser*> SelectableUsers() const;
  // One entry per user with its effective rights, nothing denied; the last row is selected.
  void Add(const std::vector<TPwdBaseUser*>& users);
  // Drops the selected entry (the shown box states with it); the row at the same index or the
  // last one is selected.
  void Remove();

  // OK: the shown boxes are stored.
  void Accept() { StoreEntryRights(); }

 private:
  void FillRows();
  void StoreEntryRights();
  void ShowEntryRights();
  bool BoxesEditable() const { return inherit_enabled_ && !inherit_; }

  TPwdItem* item_;
  TPwdPermissionsList entries_{nullptr};
  std::vector<PermissionRow> rows_;
  EntryRightsBoxes boxes_{};
  int32_t selected_ = -1;
  int32_t current_ = -1;
  bool inherit_ = false;
  bool inherit_enabled_ = false;
  bool reset_children_ = false;
  bool reset_enabled_ = false;
};

// Sets every item of the list, and of every folder below, to inherited permissions. Returns
// whether any item changed.
bool ResetChildPermissions(TPwdItemsList& items);

// Applies the accepted editor to `item` (the item of the same GUID after a reload): the
// inheritance, a copy of the entries when the item keeps its own list, and the reset of the
// children. The database is marked modified when anything differs. Needs right "A".
void ApplyPermissions(const PermissionsEditor& editor, TPwdItem& item);

}  // namespace editors
}  // namespace pelorin
