/*
 * Fills the main window's right side for the selected tree node, either with a folder's records or
 * with the start-up panel. The rows are not copied: the database collects the matching records,
 * the list gets only their count, and its tag holds the folder's address. Text and icons are then
 * looked up by row through that tag, so a zero tag makes every row resolve to no record. A
 * folder's records must be collected before they are sorted. The workspace's current folder names
 * the one shown before until the switch is done, which decides whether columns are rebuilt and the
 * selection dropped.
 */
#include "shell/databases/folder_contents.h"

#include "database/file/pwd_base.h"
#include "database/items/field_value_format.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/users/pwd_users.h"
#include "gui/columns/column_model.h"
#include "gui/controls/gradient_panel.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/controls/splitter.h"
#include "gui/controls/tree_view.h"
#include "gui/menus_keys/action.h"
#include "platform/settings/policies.h"
#include "platform/text_time/text.h"
#include "shell/databases/custom_icons.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/edit_record.h"
#include "shell/databases/expired_records.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_init.h"
#include "shell/mainwindow/record_list_header.h"
#include "shell/program/app_globals.h"
#include "shell/program/shell_state.h"

namespace pelorin::shell {

namespace {

// Turns each CR LF pair into one space, so "a\r\nb" becomes "a b". A lone CR or LF is copied
// unchanged.
std::string OneLine(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The field holds the user's GUID as raw bytes. An unreadable or null GUID, or one that matches no
// user of the database, gives an empty name.
std::string UserNameOf(TPwdBase& db, TPwdField& field) {
  TGuid guid;
  if (!field.ReadValue(guid.bytes.data(), guid.bytes.size()) || guid.IsNull()) {
    return {};
  }
  const TPwdBaseUser* user = db.Users().FindByGuid(guid);
  return user != nullptr ? user->Name() : std::string();
}

void ShowStartupPanel(TMainForm& mf, TPwdBase* db) {
  const bool no_backup = GetPolicyBool("DisableBackup", false);
  const bool no_restore = GetPolicyBool("DisableRestore", false);
  mf.Ui().StartupLink3->SetText("Restore database from backup");
  // The second link offers the backup if there is a database to back up, and the restore moves to
  // the third. With no database, or with only backup disabled, the restore takes the second link
  // so that no gap is left above it. With both disabled, neither link shows.
  if (db == nullptr || (no_backup && !no_restore)) {
    mf.Ui().StartupLink2->SetText("Restore database from backup");
    mf.Ui().StartupLink2->SetVisible(!no_restore);
    mf.Ui().StartupLink3->Hide();
  } else {
    mf.Ui().StartupLink2->SetText("Backup database");
    mf.Ui().StartupLink2->SetVisible(!no_backup);
    mf.Ui().StartupLink3->SetVisible(!no_restore);
  }
  if (db != nullptr) {
    mf.Ui().StartupTitle->SetText(db->Name());
    mf.Ui().StartupLink1->SetText("Open database");
    mf.Ui().StartupLink1->Show();
    const std::string modified =
        "Last modified: " + (db->FileDate() != 0 ? DateTimeToStr(db->FileDate()) : std::string());
    // Trimming serves only the test for a blank description; the text shown keeps its original
    // spacing.
    const std::string_view description = TrimAscii(db->Description());
    mf.Ui().StartupText->SetText(description.empty() ? modified
                                                     : db->Description() + "\r\n\r\n" + modified);
  } else {
    mf.Ui().StartupTitle->SetText("There are no databases in selected folder.");
    mf.Ui().StartupLink1->SetText("Create database");
    mf.Ui().StartupLink1->SetVisible(mf.Ui().actNewDatabase->Enabled());
    mf.Ui().StartupText->SetText("");
  }
  LayOutStartupPanel(mf);
  mf.Ui().StartupFrame->Show();
  mf.Ui().DescriptionPanel->Hide();
  mf.Ui().DescriptionSplitter->Hide();
  mf.Ui().RecordList->Hide();
  // Empties the hidden list and zeroes its tag, so no row can still lead to a record of the folder
  // shown before.
  ShowFolderRecords(nullptr, *mf.Ui().RecordList);
  mf.Workspace().CurrentDatabase = nullptr;
  mf.Workspace().CurrentFolder = nullptr;
}

}  // namespace

// The row indexes the database's latest collection, not the folder's own children, so it is
// checked against the current count at each call.
TPwdPassword* RecordAtRow(gui::ListView& list, int row) {
  auto* folder = reinterpret_cast<TPwdFolder*>(list.Tag());
  if (folder == nullptr || row < 0) {
    return nullptr;
  }
  TPwdBase* db = folder->GetBase();
  if (db == nullptr || !db->IsOpen() || row >= db->Records().Count()) {
    return nullptr;
  }
  return dynamic_cast<TPwdPassword*>(db->Records().GetItem(row));
}

bool RecordExpired(TPwdPassword& record, TDateTime now) {
  TPwdField* expires = record.GetFields()->FindByKind(kKindExpires);
  if (expires == nullptr) {
    return false;
  }
  TFieldBypass bypass(*expires);
  const double when = expires->GetAsDateTime();
  // Zero means no date and must be ruled out first, since it would also be less than `now`. A
  // value equal to `now` has not expired yet.
  return when != 0 && when < now;
}

TzqColumnsList& RecordListColumns() {
  static TzqColumnsList columns;
  return columns;
}

void ShowFolderRecords(TPwdFolder* folder, gui::ListView& list) {
  list.SetTag(0);
  if (folder == nullptr || folder->GetBase() == nullptr) {
    list.ClearSelection();
    list.SetRowCount(0);
    return;
  }
  TPwdBase& db = *folder->GetBase();
  // Only direct children match; records in subfolders have another parent.
  db.CollectRecords([folder](TPwdPassword& record) { return record.GetParent() == folder; });
  const int count = db.Records().Count();
  // Selection goes by row number and must fit the new count. With rows 2 and 7 selected and 5
  // records left, the whole selection is dropped, not just row 7.
  for (const int row : list.SelectedRows()) {
    if (row >= count) {
      list.ClearSelection();
      break;
    }
  }
  list.SetRowCount(count);
  list.SetTag(reinterpret_cast<intptr_t>(folder));
}

void SortFolderRecords(TPwdFolder& folder) {
  int32_t sort = folder.GetSortColumn();
  // -1 stands for no sort column. The fallback is a field's id, not its position, and a folder
  // with no visible column stays unsorted.
  if (sort == -1) {
    const TPwdField* first = folder.GetFields()->GetVisibleColumn(0);
    sort = first != nullptr ? first->Id() : -1;
  }
  if (sort != -1) {
    folder.SortRecords(sort, 255);
  }
}

void ShowFolderContents(TMainForm& mf, bool from_tree) {
  if (from_tree && mf.Ui().Tree->Tag() != 0) {
    return;  // the tree is being refilled
  }
  TMainFormWorkspace& workspace = mf.Workspace();
  const intptr_t item = GetSelectedTreeItem(*mf.Ui().Tree, false);
  TPwdBase* db = GetSelectedDatabase(mf.Ui().Tree);
  mf.Ui().RecordList->SetTag(0);
  // Either way the window's title names the user logged on to the database shown, and the
  // header's arrow marks the sort column of the folder shown (none with the start-up panel).
  struct ViewFollows {
    TMainForm& mf;
    // Runs at every return below, after the workspace has its new current folder or none.
    ~ViewFollows() {
      UpdateSortArrow(mf);
      if (mf.Workspace().UpdateTitle) mf.Workspace().UpdateTitle();
    }
  } view_follows{mf};
  if (item == 0 || db == nullptr || !db->IsOpen()) {
    ShowStartupPanel(mf, db);
    return;
  }
  // The expired-records node stands for the folder it lies in (the database or a folder with
  // fields of its own).
  const bool expired = item == kExpiredRecordsMarker;
  auto* folder = dynamic_cast<TPwdFolder*>(expired ? NodeItem(mf.Ui().Tree->Selected()->Parent())
                                                   : NodeItem(mf.Ui().Tree->Selected()));
  if (folder == nullptr) {
    ShowStartupPanel(mf, db);
    return;
  }
  // The remembered folder may have been freed meanwhile, so its address is looked up in the tree
  // before anything is read through it.
  if (workspace.CurrentFolder != nullptr &&
      FindTreeNode(*mf.Ui().Tree, workspace.CurrentFolder) == nullptr) {
    workspace.CurrentFolder = nullptr;
  }
  // Columns follow the field list; folders sharing one keep widths and order.
  if (workspace.CurrentFolder == nullptr ||
      workspace.CurrentFolder->GetFields() != folder->GetFields()) {
    // The old layout must be saved before the sync, because both folders go through the same
    // shared column list.
    if (workspace.CurrentFolder != nullptr) {
      SaveColumnLayout(mf, workspace.CurrentFolder);
    }
    RecordListColumns().SyncWithFields(*folder, false);
    RecordListColumns().BuildListViewColumns(*mf.Ui().RecordList);
  }
  // Row numbers mean nothing in another folder. A folder and its expired-records node count as the
  // same folder here.
  if (folder != workspace.CurrentFolder) {
    mf.Ui().RecordList->ClearSelection();
  }
  if (!expired) {
    ShowFolderRecords(folder, *mf.Ui().RecordList);
    SortFolderRecords(*folder);
  } else {
    ShowExpiredRecords(*folder, *mf.Ui().RecordList);
  }
  if (GlobalsMade()) {
    mf.Ui().RecordList->SetSmallImages(&AppImages());
  }
  mf.Ui().RecordList->Show();
  const bool preview = mf.Ui().actDescriptionPreview->Checked();
  mf.Ui().DescriptionPanel->SetVisible(preview);
  mf.Ui().DescriptionSplitter->SetVisible(preview);
  mf.Ui().StartupFrame->Hide();
  // Set last, because the comparisons above need the previous folder.
  workspace.CurrentDatabase = db;
  workspace.CurrentFolder = folder;
  mf.Ui().RecordList->Invalidate();
}

std::string GetListItemText(TMainForm& mf, int row, int column) {
  // While a record's values are laid out for the record window the field objects are its.
  TPwdPassword* record =
      ShellRunState().RecordValuesBusy ? nullptr : RecordAtRow(*mf.Ui().RecordList, row);
  if (record == nullptr) {
    return {};
  }
  TPwdField* field = record->GetFields()->GetVisibleColumn(column);
  if (field == nullptr) {
    return {};
  }
  // The stored value is a GUID, so the user's name is shown in place of the field's own display
  // text.
  if (field->Kind() == kKindModifiedBy) {
    return UserNameOf(*record->GetBase(), *field);
  }
  // The display text masks what the session may not see.
  std::string text = field->GetDisplayText();
  return field->Kind() == kKindMultiline ? OneLine(std::move(text)) : text;
}

int GetListItemImage(TMainForm& mf, int row) {
  TPwdPassword* record =
      ShellRunState().RecordValuesBusy ? nullptr : RecordAtRow(*mf.Ui().RecordList, row);
  if (record == nullptr) {
    return -1;
  }
  // No icon shows the first built-in one.
  return ItemIconImage(record->GetBase(), record->GetIcon(), kFirstRecordIconIndex);
}

void SaveColumnLayout(TMainForm& mf, TPwdFolder* folder) {
  if (folder == nullptr) {
    return;
  }
  TPwdBase* db = folder->GetBase();
  // Widths and order live in the database's field definitions, so with a closed or read-only
  // database the changes are not stored.
  if (db == nullptr || !db->IsOpen() || db->ReadOnly()) {
    return;
  }
  TzqColumnsList& columns = RecordListColumns();
  // The list is read first, since it holds what the user dragged; rebuilding before that would
  // lose the changes.
  columns.ReadFromListView(*mf.Ui().RecordList);
  columns.ApplyToFields(*folder);
  // Rebuilding the columns drops the list's selection and current row; the user's stay.
  const std::vector<int> selected = mf.Ui().RecordList->SelectedRows();
  const int current = mf.Ui().RecordList->CurrentRow();
  columns.BuildListViewColumns(*mf.Ui().RecordList);
  mf.Ui().RecordList->SetCurrentRow(current);
  mf.Ui().RecordList->SelectRows(selected);
}

}  // namespace pelorin::shell
