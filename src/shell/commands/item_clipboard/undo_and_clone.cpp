/*
 * Takes back the current database's last change and opens a new record prefilled from an existing
 * one. The undo reloads before and again under the lock, drops the pointers that the tree and list
 * views hold into the database, undoes and saves, and then brings the views to the restored item.
 * Cloning hands over no object: the source record becomes one text of values, which the record
 * window receives as the start of a new record.
 */
#include <string>

#include "database/changes/undo_list.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/services/auto_refresh.h"
#include "shell/commands/database_folder/command_support.h"
#include "shell/commands/database_folder/database_commands.h"
#include "shell/commands/item_clipboard/item_clipboard.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/edit_record.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/tree_workspace.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

namespace {

constexpr char kLineBreakMark = '\x01';

// Enclosed in double quotes, each quote inside doubled.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    out += c;
    if (c == '"') {
      out += '"';
    }
  }
  return out + "\"";
}

// Only the pair CR LF becomes a mark; a lone CR or LF is copied unchanged. "a\r\nb" has four
// characters and comes out as three: a, the mark, b.
std::string WithLineBreaksMarked(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += kLineBreakMark;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string FieldText(const TPwdField& field, bool reveal) {
  if (reveal) {
    // The bypass object lives until the return value is built, so the text is read while it is in
    // force.
    TFieldBypass bypass(field);
    return field.GetDisplayText();
  }
  return field.GetDisplayText();
}

}  // namespace

std::string CloneText(TPwdPassword& record) {
  const bool may_view = record.HasRight("V", true);
  std::string text = "@icon@=" + std::to_string(record.GetIcon()) + ",";
  TPwdFieldsList& fields = *record.GetFields();
  for (int32_t i = 0; i < fields.Count(); ++i) {
    const TPwdField& field = *fields.GetItem(i);
    // Without the right the field is left out altogether, so the text holds no entry for its id.
    if (field.Kind() == kKindPassword && !may_view) {
      continue;
    }
    // A field with id 3 and the text say "hi" adds @#3="say ""hi""", including the closing comma.
    text += "@#" + std::to_string(field.Id()) + "=" +
            Quoted(WithLineBreaksMarked(FieldText(field, may_view))) + ",";
  }
  return text;
}

void CloneRecord(TMainForm& mf) {
  TPwdPassword* record = FirstSelectedRecord(mf);
  if (record == nullptr) {
    return;
  }
  const std::string values = CloneText(*record);
  (void)EditRecord(EditMode::kCreate, values, SelectedTreeFolder(mf), nullptr,
                   DialogChoice::kShowDialog, nullptr, mf.Ui().RecordList, mf.Ui().Tree);
  if (Handlers().RecordListSelectionChange) {
    Handlers().RecordListSelectionChange(mf);
  }
}

void UndoCommand(TMainForm& mf, TreeWorkspace& workspace) {
  AutoRefreshHold hold;
  BusyScope busy;
  TPwdBase* db = CurrentDatabase(mf);
  if (db == nullptr || !db->IsOpen() || !db->UndoList().CanUndo()) {
    return;
  }
  workspace.ReloadIfChangedByOthers(*db);
  TPwdItem* restored = nullptr;
  {
    DatabaseLockScope lock(workspace, *db);
    if (!lock.Locked()) {
      return;
    }
    // Another program may have saved while the lock was awaited: the undo is applied to what it
    // stored, not over it.
    workspace.ReloadIfChangedByOthers(*db);
    RememberExpandedNodes(*mf.Ui().Tree);
    TMainFormWorkspace& view = mf.Workspace();
    // A folder that no longer has a node in the tree gets no layout saved.
    if (view.CurrentFolder != nullptr &&
        FindTreeNode(*mf.Ui().Tree, view.CurrentFolder) != nullptr) {
      SaveColumnLayout(mf, view.CurrentFolder);
    }
    view.CurrentFolder = nullptr;
    // The list must not paint records the undo may free.
    mf.Ui().RecordList->SetTag(0);
    restored = db->UndoList().Undo();
    // Saved inside the lock scope, so no other program can write between the undo and the save.
    workspace.SaveIfModified(*db);
  }
  // The current folder and the list's tag were cleared above, so the view is filled again even
  // when no item came back.
  if (restored == nullptr) {
    ShowFolderContents(mf, false);
    return;
  }
  const TGuid guid = restored->Guid();
  if (restored->IsFolder()) {
    gui::TreeNode* node = FindTreeNode(*mf.Ui().Tree, restored);
    // A folder that has just come back may have no node yet. The database's node is selected
    // meanwhile, and the refill below selects the folder by its GUID.
    if (node == nullptr) {
      node = FindTreeNode(*mf.Ui().Tree, db);
    }
    mf.Ui().Tree->Select(node);
    FillDatabasesTree(
        *mf.Ui().Tree,
        {.show_expired = true, .select_database = db->FileName(), .select_guid = guid});
    ShowFolderContents(mf, false);
    return;
  }
  // Selecting the record's folder collects and sorts its records again (by the folder's sort
  // column, direction kept) before the record is made the current row.
  (void)LocateItem(mf, guid);
}

}  // namespace pelorin::shell
