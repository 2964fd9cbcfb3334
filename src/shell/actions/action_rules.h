#pragma once

#include "shell/actions/action_inputs.h"

namespace pelorin::shell {

// What the rules of the commands' states read: the inputs, with the facts most rules share.
struct RuleFacts {
  explicit RuleFacts(const ActionInputs& inputs);

  const ActionInputs& in;
  bool open;      // the current database exists and is open
  bool marker;    // the selected node stands for no item
  bool db_node;   // a database's own node, also when nothing is selected
  bool writable;  // open and not read-only
  bool w;         // writable, and the node is not a marker
  bool tree;      // the tree has the keyboard focus
  bool list;      // the record list has the keyboard focus
  // The tree item is a database or a folder (the rights on it exist only then).
  bool item_is_folder_or_db;
  bool item_is_folder;
  int rows;  // selected rows of the record list
};

// The rule of one command's enabled state; each is a function of the facts alone, so that the
// rules can be evaluated in any order (a rule that follows another calls it).
using StateRule = bool (*)(const RuleFacts& facts);
// The action's own code gives its state; without a handler it stays disabled.
inline constexpr StateRule Unruled = nullptr;

bool BackupRule(const RuleFacts& f);
bool UndoRule(const RuleFacts& f);
bool DescriptionPreviewRule(const RuleFacts& f);
bool ChangePasswordRule(const RuleFacts& f);
bool OpenRule(const RuleFacts& f);
bool RepairRule(const RuleFacts& f);
bool FullActionLogRule(const RuleFacts& f);
bool CloseRule(const RuleFacts& f);
bool PropertiesRule(const RuleFacts& f);
bool PermissionsRule(const RuleFacts& f);
bool SynchronizeRule(const RuleFacts& f);
bool DeleteRule(const RuleFacts& f);
bool CustomizeFieldsRule(const RuleFacts& f);
bool NewRecordRule(const RuleFacts& f);
bool NewFolderRule(const RuleFacts& f);
bool RenameRule(const RuleFacts& f);
bool PasteRule(const RuleFacts& f);
bool CloneRecordRule(const RuleFacts& f);
bool ImportRule(const RuleFacts& f);
bool LogonRule(const RuleFacts& f);
bool LogoffRule(const RuleFacts& f);
bool SetupColumnsRule(const RuleFacts& f);
// Print, quick print, print preview and export.
bool PrintRule(const RuleFacts& f);
// Copy and cut.
bool CopyRule(const RuleFacts& f);
bool ActionLogRule(const RuleFacts& f);
bool EditRecordRule(const RuleFacts& f);
bool LocateRecordRule(const RuleFacts& f);
bool SaveRule(const RuleFacts& f);
bool SaveAllRule(const RuleFacts& f);
bool RestoreRule(const RuleFacts& f);
// Search and search again.
bool SearchRule(const RuleFacts& f);
// The removable-device wizard and its quick install.
bool RemovableWizardRule(const RuleFacts& f);

}  // namespace pelorin::shell
