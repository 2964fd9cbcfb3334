#include "shell/databases/open_database.h"

#include <string>

#include "database/file/log_client_link.h"
#include "database/file/pwd_base.h"
#include "gui/application/timer.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "logclient/action_log_client.h"
#include "platform/memory/secure_buffer.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/database_node_caption.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/logon.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/opening/database_password_dialog.h"
#include "shell/opening/opening_logon.h"
#include "shell/opening/password_dialog_layout.h"

namespace pelorin::shell {

namespace {

constexpr int kPasswordTries = 3;

bool opening_database = false;

// True while the opening is reported to the action log, on every path out.
class OpeningReport {
 public:
  OpeningReport() { Set(true); }
  ~OpeningReport() { Set(false); }
  OpeningReport(const OpeningReport&) = delete;
  OpeningReport& operator=(const OpeningReport&) = delete;

 private:
  static void Set(bool value) {
    opening_database = value;
    LogClientSettings().LoggingDatabaseOpen = value;
  }
};

void LoadCustomIcons() {
  if (gui::ShellServices* shell = gui::Services().shell) {
    shell->LoadCustomIcons();
  }
}

// The opened database's node shows it open with its folders; the right side follows.
void ShowOpenedDatabase(TPwdBase& db, gui::TreeView& tree, bool show_expired) {
  gui::TreeNode* node = tree.Selected();
  if (node == nullptr || NodeItem(node) != &db) {
    return;
  }
  node->SetImage(kOpenDatabaseImage);
  node->SetSelectedImage(kOpenDatabaseImage);
  CheckOpenState(db, &tree, false, false);
  if (!AddFolderNodes(tree, *node, show_expired, ExpandFoldersSetting(), 0)) {
    SetDatabaseNodeState(*node, true);
  }
  NotifyTreeSelection(tree);
}

// After a failure that closed the database again (`on_view` asked before it closed): nothing of
// the tree or the record list may still point into its freed items.
void ShowClosedDatabase(TPwdBase& db, gui::TreeView* tree, bool on_view) {
  // Asked of the nodes only: the items they name are gone.
  bool was_selected = false;
  if (gui::TreeNode* node = tree != nullptr ? FindTreeNode(*tree, &db) : nullptr) {
    for (gui::TreeNode* at = tree->Selected(); at != nullptr && !was_selected; at = at->Parent()) {
      was_selected = at == node;
    }
  }
  LetGoOfDatabaseItems(tree, db, on_view);
  if (tree == nullptr) {
    return;
  }
  db.SetReadOnly(false);
  CheckOpenState(db, tree, false, false);
  if (was_selected) {
    NotifyTreeSelection(*tree);
  }
}

// Opens with the password, reports the opening, logs the user on and decides the write access.
// False when the action log or the logon refused (the database is closed again then); engine
// errors and anything else raise.
bool OpenAndLogOn(TPwdBase& db, std::string_view password, gui::TreeView* tree, bool show_expired,
                  bool need_write) {
  OpeningLogon& logon = OpeningLogonCalls();
  BeginBusy();
  db.Open(password);
  LoadCustomIcons();
  bool logged = false;
  {
    const OpeningReport report;
    logged = LogUserAction(db, kLogActionDatabaseOpened);
  }
  ResetBusy();
  if (!logged) {
    db.Close();
    return false;
  }
  bool result = false;
  if (db.AutoLogonWindowsUser()) {
    result = logon.auto_login(db);
  }
  if (!result) {
    if (db.RequireLogon()) {
      result = logon.login_dialog(db, true);
      if (!result) {
        db.Close();
      }
    } else {
      // No logon asked for: the first user of the database, as the engine logged it on.
      result = true;
    }
  }
  if (result && !db.CanModify()) {
    if (need_write) {
      // Another user's rights may allow the change the caller is going to make.
      result = logon.login_dialog(db, true);
      if (!result) {
        db.Close();
      }
    } else {
      db.ReleaseFile();
    }
  }
  if (result && tree != nullptr) {
    ShowOpenedDatabase(db, *tree, show_expired);
  }
  return result;
}

gui::Form* DialogOwner() { return Applet() != nullptr ? Applet()->AppWindow() : nullptr; }

}  // namespace

OpeningLogon& OpeningLogonCalls() {
  static OpeningLogon calls{LoginDialog, AutoLogin};
  return calls;
}

bool OpeningDatabase() { return opening_database; }

bool OpenDatabase(TPwdBase& db, gui::TreeView* tree, bool show_expired, std::string_view password,
                  bool need_write, std::string_view prompt) {
  if (db.IsOpen()) {
    return true;
  }
  if (gui::Timer* timer = MainForm() != nullptr ? MainForm()->Ui().MainTimer : nullptr) {
    timer->SetEnabled(false);
    timer->SetEnabled(true);
  }
  // The caller's password is tried once, without the dialog.
  SecureBuffer given(password);
  int tries = given.empty() ? kPasswordTries : 1;
  // The opening's own file access must not rebuild the tree under the dialog.
  const AutoRefreshHold hold;
  // The dialog is built when it is first needed: a caller's right password needs none.
  std::unique_ptr<TDatabasePasswordDialog> dialog;
  auto password_dialog = [&]() -> TDatabasePasswordDialog& {
    if (dialog == nullptr) {
      dialog = AskDatabasePassword(DialogOwner());
      if (MainForm() == nullptr || MainForm()->Ui().Form == nullptr ||
          !MainForm()->Ui().Form->Visible()) {
        dialog->Form->SetCaption("Pelorin: " + dialog->Form->Caption());
      }
      std::string message = FormatText(dialog->MessageLabel->Text(), {db.Name()});
      if (!prompt.empty()) {
        message += "\r\n";
        message += prompt;
      }
      dialog->MessageLabel->SetText(message);
    }
    return *dialog;
  };

  bool result = false;
  while (tries > 0) {
    SecureBuffer typed;
    if (!given.empty()) {
      typed = std::move(given);
      given.clear();
    } else {
      TDatabasePasswordDialog& d = password_dialog();
      ClearPasswordBox(d.PasswordEdit);
      d.Form->SetActiveControl(d.PasswordEdit);
      if (d.Form->ShowModal() != gui::kModalOk) {
        result = false;
        break;
      }
      typed = SecureBuffer(d.PasswordEdit->Text());
      ClearPasswordBox(d.PasswordEdit);
    }
    try {
      result = OpenAndLogOn(db, typed.view(), tree, show_expired, need_write);
      typed.clear();
      if (result) {
        break;
      }
      // A refused logon or action-log report: the dialog again, without counting a try.
    } catch (...) {
      typed.clear();
      --tries;
      // Whatever failed after the engine opened the database (icons, the report, the logon,
      // the tree): the database must not stay open as its first user.
      if (db.IsOpen()) {
        const bool on_view = DatabaseOnView(db);
        db.Close();
        ShowClosedDatabase(db, tree, on_view);
      }
      ResetBusy();
      ShowError("");
      result = false;
    }
  }
  return result;
}

void CheckOpenState(TPwdBase& db, gui::TreeView* tree, bool show_message, bool recheck) {
  if (db.IsOpen() && recheck) {
    db.SetReadOnly(false);
    if (db.CanModify()) {
      (void)db.AcquireFile();  // read-only (reason 1) when another program holds the file
      if (db.ConcurrentWrite()) {
        // Locked per change instead (through the lock file).
        db.ReleaseFile();
      }
      if (show_message && db.ReadOnly()) {
        MsgBox(FormatText(LoadResString("Database '%s' is opened by someone else in write "
                                        "mode.\rYou can use this database in read only mode."),
                          {db.Name()}),
               MB_ICONWARNING);
      }
    } else {
      db.ReleaseFile();
      db.SetReadOnly(true);
      db.SetReadOnlyReason(kReadOnlyNoRights);
    }
  }
  if (tree == nullptr) {
    return;
  }
  if (gui::TreeNode* node = FindTreeNode(*tree, &db)) {
    node->SetText(DatabaseNodeCaption(db));
  }
}

}  // namespace pelorin::shell
