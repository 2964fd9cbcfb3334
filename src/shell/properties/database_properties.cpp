/*
 * Runs the modal properties dialog for one database and has the confirmed choice applied. The
 * registered editor services build the view, which is filled from the database, shown and read
 * back. The view must live until the choice is applied, because the choice points into its users
 * list. Automatic refresh is locked for the whole call, the error message included.
 */
#include "shell/properties/database_properties.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "shell/databases/databases_tree.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/properties/properties_dialog_fill.h"

namespace pelorin::shell {

namespace {

// Pairs one lock with one unlock on every way out; a copy would unlock twice, so copying is
// deleted.
class AutoRefreshHold {
 public:
  AutoRefreshHold() { LockAutoRefresh(); }
  ~AutoRefreshHold() { UnlockAutoRefresh(); }
  AutoRefreshHold(const AutoRefreshHold&) = delete;
  AutoRefreshHold& operator=(const AutoRefreshHold&) = delete;
};

}  // namespace

bool DatabaseProperties(TPwdBase& db, int page) {
  AutoRefreshHold hold;
  bool result = false;
  try {
    gui::EditorServices* editors = gui::Services().editors;
    if (editors == nullptr) throw std::runtime_error("The properties dialog is not available.");
    std::unique_ptr<gui::DatabasePropertiesView> view;
    {
      // The inner block ends the busy state before ShowModal waits for the user.
      BusyScope busy;
      view =
          editors->BuildDatabaseProperties(MainForm() != nullptr ? MainForm()->Ui().Form : nullptr);
    }
    const PropertiesView shown = FillPropertiesDialog(*view, db, page);
    result = view->DialogForm().ShowModal() == gui::kModalOk;
    if (result && !shown.read_only) {
      ApplyDatabaseProperties(db, ReadPropertiesChoice(*view), shown.had_password,
                              DefaultPropertiesSteps());
    }
  } catch (...) {
    ResetBusy();
    result = false;
    ShowError("", std::current_exception());
  }
  return result;
}

}  // namespace pelorin::shell
