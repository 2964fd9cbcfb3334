/*
 * Fills the main form's handler table with the tree, list and rename handlers. The two handlers
 * that may already be set, for form creation and for messages, are wrapped rather than replaced:
 * the earlier one is moved into the new lambda and still gets called.
 */
#include "shell/commands/install_command_handlers.h"

#include <utility>

#include "gui/controls/control.h"
#include "gui/controls/tree_view.h"
#include "shell/actions/update_actions.h"
#include "shell/commands/database_folder/database_commands.h"
#include "shell/commands/database_folder/delete_records.h"
#include "shell/commands/database_folder/rename_folder.h"
#include "shell/commands/item_clipboard/item_clipboard.h"
#include "shell/databases/tree_workspace.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

void InstallCommandHandlers(MainFormHandlers& h) {
  SetFirstHandler(h.SortByColumn, "SortByColumn", SortByColumn);
  SetFirstHandler(h.TreeBeginLabelEdit, "TreeBeginLabelEdit", TreeBeginLabelEdit);
  SetFirstHandler(h.TreeEndLabelEdit, "TreeEndLabelEdit", TreeEndLabelEdit);
  h.TreeMouseDown = [](TMainForm& mf, const gui::MouseEvent& event) {
    if (event.button != gui::MouseButton::kRight) {
      return;
    }
    // Selecting the node comes before UpdateActions, so the action states are computed for the
    // clicked node, not the previous one.
    if (gui::TreeNode* node = mf.Ui().Tree->NodeAt(event.position)) {
      mf.Ui().Tree->Select(node);
      UpdateActions(mf);
    }
  };
  MainFormHandlers::FormHandler init = std::move(h.InitMainForm);
  h.InitMainForm = [init](TMainForm& mf) {
    if (init) {
      init(mf);
    }
    // The lambda keeps a reference to the form, so the form must outlive every call of
    // UpdateTitle.
    mf.Workspace().UpdateTitle = [&mf] { UpdateWindowTitle(mf); };
  };
  auto message = std::move(h.MainFormMessage);
  h.MainFormMessage = [message](TMainForm& mf, gui::Message& m) {
    if (TreeWorkspace* workspace = CurrentTreeWorkspace()) {
      if (RenameMessage(mf, *workspace, m)) {
        return true;
      }
    }
    // Messages the rename code did not take go to the earlier handler; without one the result is
    // false, meaning not handled.
    return message && message(mf, m);
  };
}

}  // namespace pelorin::shell
