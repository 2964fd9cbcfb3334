#include "shell/databases/edit_record.h"

#include <exception>
#include <memory>
#include <utility>

#include "crypto/exception.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "gui/application/application.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "platform/memory/secure_buffer.h"
#include "platform/text_time/date_time.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/open_database.h"
#include "shell/databases/save_database.h"
#include "shell/databases/shared_database_lock.h"
#include "shell/databases/tree_workspace.h"
#include "shell/databases/values_text.h"
#include "shell/mainwindow/applet.h"
#include "shell/program/shell_state.h"

namespace pelorin::shell {

namespace {

constexpr char kRecordDeleted[] = "Record was deleted by other user.";
constexpr char kFolderDeleted[] = "Folder was deleted by other user.";
constexpr char kRecordProperties[] = "Record properties";
// Values the program stored without OK's checks (it ended the window) and left as they were.
constexpr char kKeptValues[] =
    "The record was stored, but these values were not valid and keep their stored value:";
// Attachments another user removed while the record window was open.
constexpr char kLostFiles[] =
    "These attached files were removed by another user meanwhile; their content could not be "
    "kept:";

RecordEditingWorkspace DefaultWorkspace() {
  RecordEditingWorkspace ws;
  ws.Lock = [](TPwdBase& db, int32_t seconds) {
    if (!db.ConcurrentWrite()) return true;
    if (TreeWorkspace* workspace = CurrentTreeWorkspace()) {
      return workspace->LockDatabase(db, seconds, false);
    }
    return db.LockDatabase(seconds);
  };
  ws.Unlock = [](TPwdBase& db) {
    if (!db.ConcurrentWrite() && !db.IsLocked()) return;
    if (TreeWorkspace* workspace = CurrentTreeWorkspace()) {
      workspace->UnlockDatabase(db);
    } else {
      db.UnlockDatabase(false);
    }
  };
  ws.SaveWithBackup = [](TPwdBase& db) { SaveDatabase(db, BackupChoice::kWithBackup); };
  ws.Reread = [](TPwdBase& db, gui::TreeView* tree, gui::ListView* list) {
    if (tree == nullptr) return db.ReloadIfChangedByOthers();
    return ReadAgainIfChangedByOthers(db, *tree, list);
  };
  ws.Open = [](TPwdBase& db, gui::TreeView* tree, std::string_view password,
               std::string_view prompt) {
    return OpenDatabase(db, tree, true, password, true, prompt);
  };
  return ws;
}

RecordEditingWorkspace& Workspace() {
  static RecordEditingWorkspace workspace = DefaultWorkspace();
  return workspace;
}

// RecordValuesBusy for the life of the object.
struct ValuesBusyScope {
  ValuesBusyScope() { ShellRunState().RecordValuesBusy = true; }
  ~ValuesBusyScope() { ShellRunState().RecordValuesBusy = false; }
  ValuesBusyScope(const ValuesBusyScope&) = delete;
  ValuesBusyScope& operator=(const ValuesBusyScope&) = delete;
};

TPwdPassword* AsRecord(TPwdItem* item) {
  return item != nullptr && !item->IsFolder() ? static_cast<TPwdPassword*>(item) : nullptr;
}
TPwdFolder* AsFolder(TPwdItem* item) {
  return item != nullptr && item->IsFolder() ? static_cast<TPwdFolder*>(item) : nullptr;
}

TPwdPassword* NewRecordIn(TPwdFolder& folder) {
  return AsRecord(folder.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
}

// The database of `file` after a re-read that may have freed objects; tests that keep their
// databases outside the list keep the object they had.
TPwdBase* DatabaseAfterReread(TPwdBase* db, const std::string& file, gui::TreeView* tree) {
  if (tree == nullptr) return db;
  return FindDatabaseByFileName(file);
}

// The record at the first selected row of the list, in the tree's selected database.
TPwdPassword* SelectedListRecord(gui::ListView* list, gui::TreeView* tree) {
  if (list == nullptr || tree == nullptr) return nullptr;
  TPwdBase* db = GetSelectedDatabase(tree);
  const std::vector<int> rows = list->SelectedRows();
  if (db == nullptr || !db->IsOpen() || rows.empty()) return nullptr;
  if (rows.front() < 0 || rows.front() >= db->Records().Count()) return nullptr;
  return AsRecord(db->Records().GetItem(rows.front()));
}

void SetNow(TPwdFieldsList& fields, uint8_t kind) {
  if (TPwdField* field = fields.FindByKind(kind)) field->SetAsDateTime(Now());
}

// "Modified by": the logged-on user's GUID as 16 raw bytes, then the logon's account name.
void SetModifiedBy(TPwdFieldsList& fields, TPwdBase& db) {
  TPwdField* field = fields.FindByKind(kKindModifiedBy);
  if (field == nullptr) return;
  TGuid user;
  db.GetUserGuid(user);
  std::string mark(reinterpret_cast<const char*>(user.bytes.data()), user.bytes.size());
  mark += db.LoginName();
  field->WriteValue(mark.data(), mark.size());
}

// One run of EditRecord.
class RecordEdit {
 public:
  RecordEdit(EditMode mode, std::string_view values, TPwdFolder* folder,
             const std::vector<std::string>* files, DialogChoice dialog, gui::ListView* list,
             gui::TreeView* tree)
      : edit_(mode == EditMode::kEdit),
        values_(values),
        folder_(folder),
        files_(files),
        no_dialog_(dialog == DialogChoice::kNoDialog),
        list_(list),
        tree_(tree),
        ws_(Workspace()) {}

  TPwdPassword* Run(TPwdPassword* record);
  // Names the values a store without OK's checks kept and the attachments that could not be
  // kept (none: nothing is shown).
  void ReportWhatWasNotStored() const;

 private:
  void Prepare();
  void BuildWindow();
  bool Store();
  void Cancel();
  // The record found again (or made again) after the database was read anew under the lock.
  void FindAgainAfterReread();
  // Reads the database again when another program saved it; true when it did. A read that
  // fails has closed the database and freed its items: they are forgotten before the failure
  // goes on.
  bool Reread();
  void ShowStoredRow();
  void EndBusy() {
    if (busy_) {
      busy_ = false;
      pelorin::EndBusy();
    }
  }

  const bool edit_;
  const std::string_view values_;
  TPwdFolder* folder_;
  const std::vector<std::string>* files_;
  const bool no_dialog_;
  gui::ListView* list_;
  gui::TreeView* tree_;
  RecordEditingWorkspace ws_;

  gui::EditorServices* editors_ = nullptr;
  std::unique_ptr<gui::RecordWindowCommon> window_;
  TPwdBase* db_ = nullptr;
  // The record while it exists: nullptr once a re-read or a cancelled insert freed it.
  TPwdPassword* record_ = nullptr;
  SecureBuffer saved_values_;
  int32_t saved_icon_ = 0;
  bool saved_ = false;
  bool was_modified_ = false;
  bool modified_before_ = false;
  bool flag_kept_ = false;  // modified_before_ holds the flag from before any change
  std::vector<std::string> kept_values_;
  std::vector<std::string> lost_files_;
  bool busy_ = false;
};

TPwdPassword* RecordEdit::Run(TPwdPassword* record) {
  AutoRefreshHold hold;
  TPwdPassword* result = nullptr;
  try {
    BeginBusy();
    busy_ = true;
    record_ = record;
    Prepare();
    if (edit_ && record_ == nullptr) {
      EndBusy();
      return nullptr;
    }
    BuildWindow();
    EndBusy();
    bool accepted = true;
    if (!no_dialog_) {
      accepted = window_->Form->ShowModal() == 1;
      window_->Form->Hide();
    }
    // The window may have replaced its record (a reload while custom images were edited) or
    // lost it (deleted meanwhile).
    record_ = window_->Record;
    if (accepted && record_ != nullptr && Store()) {
      result = record_;
    } else {
      Cancel();
    }
    if (window_->IconsChanged && db_ != nullptr && !db_->ConcurrentWrite() && tree_ != nullptr) {
      RebuildTreeAndList(*tree_, list_,
                         {.keep_list_selection = true,
                          .changed_only = false,
                          .reset_current = true,
                          .rescan = true});
    }
  } catch (...) {
    ResetBusy();
    busy_ = false;
    ShellRunState().RecordValuesBusy = false;
    // A record still being inserted or edited is given up, so that no half-made record stays;
    // a record already posted keeps its change and the database its modified flag.
    if (record_ != nullptr && (record_->State() == isInserting || record_->State() == isEditing)) {
      try {
        Cancel();
      } catch (...) {
      }
    }
    result = nullptr;
    ShowError(std::string(), std::current_exception());
  }
  if (window_ != nullptr) {
    if (gui::Application* app = gui::Application::Current()) app->ProcessMessages();
    window_.reset();
  }
  return result;
}

void RecordEdit::Prepare() {
  if (edit_) {
    if (record_ == nullptr) record_ = SelectedListRecord(list_, tree_);
    if (record_ == nullptr) return;
    db_ = record_->GetBase();
    if (db_->ConcurrentWrite()) {
      const TGuid guid = record_->Guid();
      const std::string file = db_->FileName();
      if (Reread()) {
        record_ = nullptr;
        db_ = DatabaseAfterReread(db_, file, tree_);
        if (db_ != nullptr) record_ = AsRecord(db_->FindByGuid(guid, true));
        if (record_ == nullptr) throw Exception(LoadResString(kRecordDeleted));
      }
    }
    record_->GetFields();
    saved_values_ = record_->GetPackedValues();
    saved_icon_ = record_->Icon();
    saved_ = true;
  } else {
    if (folder_ == nullptr) throw Exception(LoadResString(kFolderDeleted));
    db_ = folder_->GetBase();
  }
  // Before anything changed: what a cancel puts back (the new record, the given values and the
  // defaults are all undone then). The flag taken after the preparation serves the OK path.
  modified_before_ = db_->Modified();
  flag_kept_ = true;
}

void RecordEdit::BuildWindow() {
  editors_ = gui::Services().editors;
  if (editors_ == nullptr) throw Exception(LoadResString("The record window is not available."));
  window_ = editors_->BuildRecordWindow(Applet() != nullptr ? Applet()->AppWindow() : nullptr);
  window_->ExistingRecord = edit_;
  if (edit_) {
    window_->CaptionBase = LoadResString(kRecordProperties);
    if (!record_->HasRight("U", true) && window_->OkButton != nullptr) {
      window_->OkButton->SetEnabled(false);
    }
  } else {
    window_->CaptionBase = window_->Form->Caption();
    record_ = NewRecordIn(*folder_);
  }
  window_->Record = record_;
  TPwdFieldsList* fields = record_->GetFields();
  if (!edit_ && fields != nullptr) {
    for (const TPwdFieldRef& field : fields->Fields()) {
      if (field->DefaultValue().empty()) continue;
      record_->Edit();
      field->SetAsText(field->GetDefaultValue());
    }
  }
  if (!values_.empty()) {
    record_->Edit();
    ApplyValuesText(*record_, values_);
  }
  was_modified_ = db_->Modified();
  {
    ValuesBusyScope values_busy;
    editors_->BuildFieldEditors(*window_, *record_);
  }
  if (files_ != nullptr && !files_->empty()) editors_->AddAttachmentFiles(*window_, *files_);
}

void RecordEdit::FindAgainAfterReread() {
  const TGuid guid = edit_ ? record_->Guid() : folder_->Guid();
  const std::string file = db_->FileName();
  SecureBuffer values = record_->GetPackedValues();
  const int32_t icon = record_->Icon();
  if (!Reread()) return;
  // Every item of the database was replaced: the record (a new one too) and the folder are gone.
  record_ = nullptr;
  window_->Record = nullptr;
  db_ = DatabaseAfterReread(db_, file, tree_);
  TPwdItem* found = db_ != nullptr ? db_->FindByGuid(guid, true) : nullptr;
  if (edit_) {
    record_ = AsRecord(found);
    if (record_ == nullptr) throw Exception(LoadResString(kRecordDeleted));
    record_->Edit();
  } else {
    folder_ = AsFolder(found);
    if (folder_ == nullptr) throw Exception(LoadResString(kFolderDeleted));
    record_ = NewRecordIn(*folder_);
  }
  record_->SetPackedValues(values);
  record_->SetIcon(icon);
  window_->Record = record_;
  editors_->RebindFieldEditors(*window_, *record_);
}

bool RecordEdit::Store() {
  BeginBusy();
  busy_ = true;
  db_ = record_->GetBase();
  if (!ws_.Lock(*db_, gui::kLockWaitSeconds)) {
    EndBusy();
    return false;
  }
  TPwdBase* locked = db_;
  struct Unlock {
    RecordEdit& edit;
    TPwdBase*& locked;
    ~Unlock() {
      if (locked != nullptr) edit.ws_.Unlock(*locked);
      edit.EndBusy();
    }
  } unlock{*this, locked};
  if (db_->ConcurrentWrite()) {
    FindAgainAfterReread();
    locked = db_;
  }
  TPwdFieldsList* fields = record_->GetFields();
  if (edit_) {
    record_->Edit();
  } else if (fields != nullptr) {
    SetNow(*fields, kKindCreated);
  }
  // The gate of a change made without the window too: "I" for a new record, "U" for an edit.
  record_->CheckModifyRight();
  // A new record always changes the database; an edit only when a value changes.
  db_->SetModified(!edit_);
  {
    ValuesBusyScope values_busy;
    static_cast<void>(editors_->StoreFieldValues(*window_, *record_, false));
    kept_values_ = window_->KeptValues;
    editors_->MergePendingAttachments(*window_, *record_);
    lost_files_ = window_->LostFiles;
    if (db_->Modified() && fields != nullptr) {
      SetNow(*fields, kKindModified);
      SetModifiedBy(*fields, *db_);
    }
  }
  if (!db_->Modified()) db_->SetModified(was_modified_ || window_->IconsChanged);
  record_->Post();
  ShowStoredRow();
  if (db_->ConcurrentWrite() && db_->Modified()) ws_.SaveWithBackup(*db_);
  return true;
}

void RecordEdit::ReportWhatWasNotStored() const {
  std::string text;
  auto add = [&text](const char* heading, const std::vector<std::string>& names) {
    if (names.empty()) return;
    if (!text.empty()) text += "\r\r";
    text += LoadResString(heading);
    text += "\r";
    for (const std::string& name : names) text += "\r" + name;
  };
  add(kKeptValues, kept_values_);
  add(kLostFiles, lost_files_);
  if (text.empty()) return;
  // After the command that edited the record has returned: the database is unlocked and may
  // close while the message waits for the user, and no caller works on with a record that
  // went meanwhile.
  if (gui::Application* app = gui::Application::Current()) {
    app->PostCall([text] { MsgBox(text, MB_ICONWARNING); });
  }
}

bool RecordEdit::Reread() {
  try {
    return ws_.Reread(*db_, tree_, list_);
  } catch (...) {
    record_ = nullptr;
    folder_ = nullptr;
    if (window_ != nullptr) window_->Record = nullptr;
    flag_kept_ = false;
    throw;
  }
}

void RecordEdit::ShowStoredRow() {
  if (list_ == nullptr) return;
  const std::vector<int> rows = list_->SelectedRows();
  const int row = rows.empty() ? -1 : rows.front();
  if (tree_ != nullptr && tree_->OnSelectionChange) tree_->OnSelectionChange(*tree_);
  // The rebuilt list may have lost its selection: the stored record is selected again.
  const int stored = db_->Records().IndexOf(record_);
  if (stored >= 0 && (stored != row || !list_->Selected(stored))) {
    list_->ClearSelection();
    list_->SetSelected(stored, true);
    list_->SetCurrentRow(stored);
    list_->EnsureVisible(stored);
    list_->Invalidate();
  }
}

void RecordEdit::Cancel() {
  if (record_ != nullptr) {
    TPwdPassword* record = record_;
    const TPwdItemState state = record->State();
    if (edit_ && !values_.empty() && saved_ && state == isEditing) {
      record->SetPackedValues(saved_values_);
      record->SetIcon(saved_icon_);
    }
    if (state == isInserting) {
      // Cancel frees a new record.
      record_ = nullptr;
      if (window_ != nullptr && window_->Record == record) window_->Record = nullptr;
    }
    record->Cancel();
  }
  if (db_ != nullptr && flag_kept_) {
    db_->SetModified(modified_before_ || (window_ != nullptr && window_->IconsChanged));
  }
}

}  // namespace

RecordEditingWorkspace& CurrentRecordEditingWorkspace() { return Workspace(); }

RecordEditingScope::RecordEditingScope(RecordEditingWorkspace workspace)
    : previous_(std::exchange(Workspace(), std::move(workspace))) {}
RecordEditingScope::~RecordEditingScope() { Workspace() = std::move(previous_); }

TPwdPassword* EditRecord(EditMode mode, std::string_view values, TPwdFolder* folder,
                         const std::vector<std::string>* files, DialogChoice dialog,
                         TPwdPassword* record, gui::ListView* list, gui::TreeView* tree) {
  RecordEdit edit(mode, values, folder, files, dialog, list, tree);
  TPwdPassword* result = edit.Run(record);
  edit.ReportWhatWasNotStored();
  return result;
}

}  // namespace pelorin::shell
