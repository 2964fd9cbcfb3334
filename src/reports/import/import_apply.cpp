// OK of the "Import options" dialog: the rows go into the target folder of a locked database,
// the settings are kept, a shared database is saved and the main window shows the result.
#include <exception>

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/combo_box.h"
#include "gui/dialogs/message_box.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "reports/import/import_dialog.h"
#include "reports/import/import_records.h"
#include "reports/import/import_settings.h"

namespace pelorin {

namespace {

// The shell's lock of the database for a scope, when it was granted.
class ImportLock {
 public:
  ImportLock(gui::ShellServices& shell, TPwdBase& base)
      : shell_(shell),
        base_(base),
        locked_(shell.LockDatabase(base, gui::kLockWaitSeconds, false)) {}
  ~ImportLock() {
    if (locked_) shell_.UnlockDatabase(base_, false);
  }
  ImportLock(const ImportLock&) = delete;
  ImportLock& operator=(const ImportLock&) = delete;
  bool Locked() const { return locked_; }

 private:
  gui::ShellServices& shell_;
  TPwdBase& base_;
  bool locked_;
};

}  // namespace

void ImportRecords(TImportDialog& d) {
  gui::ShellServices missing;
  gui::ShellServices& shell = gui::Services().shell != nullptr ? *gui::Services().shell : missing;
  // A database that went closed (it could not be read again) takes nothing.
  if (d.Database == nullptr || !d.Database->IsOpen()) return;
  BusyScope busy;
  AutoRefreshHold hold;
  try {
    ImportLock lock(shell, *d.Database);
    if (!lock.Locked()) return;
    // Another program may have saved the database meanwhile: its items were then read again.
    shell.ReloadIfChangedByOthers(*d.Database);
    TPwdFolder* folder = shell.SelectedTreeFolder();
    if (folder == nullptr || folder->GetBase() != d.Database || folder->Guid() != d.FolderGuid) {
      d.Folder = nullptr;
      throw Exception(kFolderDeletedByOther);
    }
    d.Folder = folder;
    std::vector<std::string> columns(
        d.Assignment.begin(),
        d.Assignment.begin() + std::min<size_t>(d.Assignment.size(), d.ShownColumns));
    (void)ImportTableRows(*folder, d.Table, columns, ImportStartLine(d));
    TImportOptions options;
    options.delimiter = d.DelimiterBox->Text();
    options.field_names = columns;
    options.import_line = ImportStartLineToStore(d);
    WriteImportOptions(options);
    shell.SaveIfModified(*d.Database);
    (void)shell.RebuildTreeAndList(true, false, false, false);
    d.Form->SetModalResult(gui::kModalOk);
  } catch (const std::exception&) {
    ResetBusy();
    if (!d.Database->IsOpen()) {
      // Read again, the database could not be opened and was closed with its folders: the
      // import ends here.
      d.Folder = nullptr;
      d.Form->SetModalResult(gui::kModalCancel);
    }
    ShowError("", std::current_exception());
  }
}

}  // namespace pelorin
